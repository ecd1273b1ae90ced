# The content library, with the single-file download other subsystems share.
orvel_add_test_suite(content orvel_content)

if(ORVEL_FUZZ)
  # The modpack readers alone, instrumented: the archive, index and file-list code and the platform
  # pieces they stand on, nothing that reaches the network.
  find_package(BZip2 REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  set(modpack_fuzz_sources
    ${PROJECT_SOURCE_DIR}/src/content/modpack_archive.cpp ${PROJECT_SOURCE_DIR}/src/content/modpack_files.cpp
    ${PROJECT_SOURCE_DIR}/src/content/json_fields.cpp ${PROJECT_SOURCE_DIR}/src/content/file_addresses.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/archive.cpp ${PROJECT_SOURCE_DIR}/src/platform/fs.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/text.cpp ${PROJECT_SOURCE_DIR}/src/platform/json.cpp ${PROJECT_SOURCE_DIR}/src/platform/url.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/safe_path.cpp ${PROJECT_SOURCE_DIR}/src/platform/regular_file.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/verified_file.cpp ${PROJECT_SOURCE_DIR}/src/platform/digest.cpp ${PROJECT_SOURCE_DIR}/src/platform/loaded_library.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/diagnostics.cpp ${PROJECT_SOURCE_DIR}/src/core/loader.cpp)
  add_executable(orvel_modpack_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_modpack.cpp ${modpack_fuzz_sources})
  target_include_directories(orvel_modpack_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvel_modpack_fuzz PRIVATE nlohmann_json::nlohmann_json fmt::fmt LibArchive::LibArchive OpenSSL::Crypto ${CMAKE_DL_LIBS})
  set(modpack_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined)
  target_compile_options(orvel_modpack_fuzz PRIVATE ${modpack_fuzz_flags})
  target_link_options(orvel_modpack_fuzz PRIVATE ${modpack_fuzz_flags})

  # Its first inputs, written by a plain program of our own.
  add_executable(orvel_modpack_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz/write_seeds.cpp ${PROJECT_SOURCE_DIR}/tests/support/zip_builder.cpp)
  target_include_directories(orvel_modpack_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(orvel_modpack_fuzz_seeds PRIVATE ZLIB::ZLIB BZip2::BZip2 PkgConfig::ZSTD LibArchive::LibArchive)
endif()
