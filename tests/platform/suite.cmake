# GIO and libsecret for the error domains the credential store classifies; curl and OpenSSL for the
# HTTP client's and the loopback TLS server's tests.
orvel_add_test_suite(platform orvel_platform PkgConfig::GIO PkgConfig::SECRET CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
include(${CMAKE_CURRENT_LIST_DIR}/shell/suite.cmake)

# The executable that makes a request for the tests of requests made by a child process (the launcher
# is that executable in production); suites that test through it get its path.
add_executable(orvel_request_child ${CMAKE_CURRENT_LIST_DIR}/request_child/main.cpp)
target_link_libraries(orvel_request_child PRIVATE orvel_platform)
function(orvel_use_request_child suite)
  add_dependencies(${suite} orvel_request_child)
  target_compile_definitions(${suite} PRIVATE ORVEL_REQUEST_CHILD="$<TARGET_FILE:orvel_request_child>")
endfunction()
orvel_use_request_child(orvel_platform_tests)
