# The content library: the single-file download other subsystems share.
orvel_add_test_suite(content orvel_content)
