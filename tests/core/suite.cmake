orvel_add_test_suite(core orvel_core)
