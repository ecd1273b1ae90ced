orvel_add_test_suite(install orvel_install FOLDERS versions stages)
include(${CMAKE_CURRENT_LIST_DIR}/loaders/suite.cmake)
