orvel_add_test_suite(tezli orvel_tezli)

if(ORVEL_FUZZ)
  # The language alone, instrumented: of the platform only its text helpers and its path guard, no file
  # actions.
  get_property(tezli_sources GLOBAL PROPERTY ORVEL_TEZLI_LANGUAGE_SOURCES)
  find_package(ICU REQUIRED COMPONENTS uc)
  add_executable(orvel_tezli_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_tezli.cpp ${tezli_sources}
    ${PROJECT_SOURCE_DIR}/src/platform/text.cpp ${PROJECT_SOURCE_DIR}/src/platform/safe_path.cpp)
  target_include_directories(orvel_tezli_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(orvel_tezli_fuzz PRIVATE nlohmann_json::nlohmann_json fmt::fmt ICU::uc)
  # clang 14 cannot emit its function-type check together with coverage in coroutine frames ("Cannot
  # represent a difference across sections"); that one check, which only guards calls through
  # mistyped function pointers, is left out.
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined)
  target_compile_options(orvel_tezli_fuzz PRIVATE ${fuzz_flags})
  target_link_options(orvel_tezli_fuzz PRIVATE ${fuzz_flags})
endif()
