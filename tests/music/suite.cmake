# The music library and its stream answers, against temporary folders.
orvel_add_test_suite(music orvel_music)
