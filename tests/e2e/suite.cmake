# The end-to-end run: the real launcher window under Xvfb, driven through WebKitWebDriver. It needs
# the executable, which exists only once the shell and the embedded page are built, and a page built
# from this tree (with ORVEL_BUILD_FRONTEND off the executable embeds whatever frontend/dist holds).
if(ORVEL_BUILD_FRONTEND)
  add_test(NAME e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:orvel-launcher>)
  # Each scenario file starts its own window; keep them away from the other suites' CPU peaks.
  set_tests_properties(e2e PROPERTIES LABELS e2e TIMEOUT 900 RUN_SERIAL TRUE)
  # A benchmark's window run, shortened, beside an earlier run's screenshots and logs. Its one window
  # takes seconds; the limit is for a machine so loaded that the driver's session is slow to come.
  add_test(NAME e2e_bench_output COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bench-output.sh ${CMAKE_BINARY_DIR}
                                         $<TARGET_FILE:orvel-launcher>)
  set_tests_properties(e2e_bench_output PROPERTIES LABELS e2e TIMEOUT 600 RUN_SERIAL TRUE)

  # The launch scenario starts the stand-in game jar the launch tests build from our own Java source.
  # That target is defined by a suite read after this one, so the hand-over waits for the end of the
  # folder: with a JDK the jar is built with everything else and its path handed to the run; without
  # one the scenario skips itself and says why.
  function(orvel_e2e_fixture_game)
    if(TARGET orvel_launch_fixture_game)
      add_custom_target(orvel_e2e_fixtures ALL)
      add_dependencies(orvel_e2e_fixtures orvel_launch_fixture_game)
      set_property(TEST e2e APPEND PROPERTY ENVIRONMENT "ORVEL_E2E_FIXTURE_GAME=${ORVEL_FIXTURE_GAME_JAR}")
    endif()
  endfunction()
  cmake_language(DEFER CALL orvel_e2e_fixture_game)
endif()
