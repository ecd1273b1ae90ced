orvel_add_test_suite(main orvel_core)
