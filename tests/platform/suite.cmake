# GIO and libsecret for the error domains the credential store classifies; curl and OpenSSL for the
# HTTP client's and the loopback TLS server's tests.
orvel_add_test_suite(platform orvel_platform PkgConfig::GIO PkgConfig::SECRET CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
include(${CMAKE_CURRENT_LIST_DIR}/shell/suite.cmake)
