orvel_add_test_suite(auth orvel_auth)

# A sign-out in a process of its own, whose keyring can be away while the test's is there.
add_executable(orvel_sign_out_child ${CMAKE_CURRENT_LIST_DIR}/sign_out_child/main.cpp)
target_include_directories(orvel_sign_out_child PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvel_sign_out_child PRIVATE orvel_auth)
add_dependencies(orvel_auth_tests orvel_sign_out_child)
target_compile_definitions(orvel_auth_tests PRIVATE ORVEL_SIGN_OUT_CHILD="$<TARGET_FILE:orvel_sign_out_child>")
