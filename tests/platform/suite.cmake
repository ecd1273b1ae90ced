# GIO and libsecret for the error domains the credential store classifies.
orvel_add_test_suite(platform orvel_platform PkgConfig::GIO PkgConfig::SECRET)

