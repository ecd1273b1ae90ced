orvel_add_test_suite(platform orvel_platform)

