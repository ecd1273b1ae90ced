# Two cases run from entries of their own, so that they run everywhere, CI's fresh machine as root
# included, instead of skipping: the comma locale is made for the test (localedef, from Debian's
# locales package) and found through LOCPATH; the unreadable-folder case runs as an unprivileged user
# when ctest runs as root, who reads every folder. Both set ORVEL_TEST_NO_SKIP, so a case that still
# cannot run fails.
set(ORVEL_CORE_OWN_ENTRIES FormatBytes.DecimalPointIgnoresTheLocale DirSize.UnreadableFolderAddsZero)
orvel_add_test_suite(core orvel_core OWN_ENTRIES ${ORVEL_CORE_OWN_ENTRIES})

add_test(NAME FormatBytes.DecimalPointIgnoresTheLocale
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/with_test_locale.sh ${CMAKE_CURRENT_BINARY_DIR}/test-locales
                 $<TARGET_FILE:orvel_core_tests> --gtest_filter=FormatBytes.DecimalPointIgnoresTheLocale)
add_test(NAME DirSize.UnreadableFolderAddsZero
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/as_unprivileged_user.sh
                 $<TARGET_FILE:orvel_core_tests> --gtest_filter=DirSize.UnreadableFolderAddsZero)
# Each passes only when its one case ran and passed: a filter that matches nothing, or a skip,
# would otherwise end with status 0 too.
set_tests_properties(${ORVEL_CORE_OWN_ENTRIES} PROPERTIES LABELS core
                     PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\."
                     FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|\\[  SKIPPED \\]|Sanitizer|runtime error")

# A start of the core in a process of its own that kills itself at a named step, for the tests of a
# start cut short.
add_executable(orvel_startup_child ${CMAKE_CURRENT_LIST_DIR}/startup_child/main.cpp)
target_link_libraries(orvel_startup_child PRIVATE orvel_core)
add_dependencies(orvel_core_tests orvel_startup_child)
target_compile_definitions(orvel_core_tests PRIVATE ORVEL_STARTUP_CHILD="$<TARGET_FILE:orvel_startup_child>")
