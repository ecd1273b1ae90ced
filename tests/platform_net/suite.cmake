orvel_add_test_suite(platform_net orvel_platform CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
