orvel_add_test_suite(auth orvel_auth)
