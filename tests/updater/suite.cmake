# Self-update: the check, preparing a package, the plan, and the helper script run for real against
# temporary install folders.
orvel_add_test_suite(updater orvel_updater)
orvel_use_request_child(orvel_updater_tests)  # the check command through a child process
