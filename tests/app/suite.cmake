# The executable's wiring: the command table as every subsystem's registration composes it.
orvel_add_test_suite(app orvel_all_commands)
