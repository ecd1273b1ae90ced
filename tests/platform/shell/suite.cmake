# The shell's pure parts (page table, origins, policy, configuration, page scripts, the main-loop
# queue) and the media server's request handling; nothing here opens a window.
orvel_add_test_suite(shell orvel_shell orvel_embedded_assets orvel_embed_assets_lib)
