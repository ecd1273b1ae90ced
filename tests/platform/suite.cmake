orvel_add_test_suite(platform orvel_platform)

# The archive fixtures in tests/support (zip_builder) compress with zlib, bzip2 and zstd and write tar
# archives with libarchive; every suite that builds fixtures links them through the support library.
find_package(BZip2 REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
target_link_libraries(orvel_test_support PUBLIC ZLIB::ZLIB BZip2::BZip2 PkgConfig::ZSTD LibArchive::LibArchive)
