orvel_add_test_suite(plugins orvel_plugins)

if(ORVEL_FUZZ)
  # The archive reader and unpacking alone, instrumented, over the few platform files they use.
  get_property(archive_sources GLOBAL PROPERTY ORVEL_PLUGIN_ARCHIVE_SOURCES)
  add_executable(orvel_plugin_archive_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_plugin_archive.cpp ${archive_sources}
    ${PROJECT_SOURCE_DIR}/src/plugins/unpacked_folder.cpp ${PROJECT_SOURCE_DIR}/src/platform/archive.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/digest.cpp ${PROJECT_SOURCE_DIR}/src/platform/loaded_library.cpp ${PROJECT_SOURCE_DIR}/src/platform/fs.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/safe_path.cpp ${PROJECT_SOURCE_DIR}/src/platform/regular_file.cpp ${PROJECT_SOURCE_DIR}/src/platform/text.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/verified_file.cpp ${PROJECT_SOURCE_DIR}/src/platform/diagnostics.cpp)
  target_include_directories(orvel_plugin_archive_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvel_plugin_archive_fuzz PRIVATE nlohmann_json::nlohmann_json fmt::fmt LibArchive::LibArchive OpenSSL::Crypto ${CMAKE_DL_LIBS})
  set(archive_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_compile_options(orvel_plugin_archive_fuzz PRIVATE ${archive_fuzz_flags})
  target_link_options(orvel_plugin_archive_fuzz PRIVATE ${archive_fuzz_flags})
endif()
