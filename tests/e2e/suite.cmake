# The end-to-end run: the real launcher window under Xvfb, driven through WebKitWebDriver. It needs
# the executable, which exists only once the shell and the embedded page are built, and a page built
# from this tree (with ORVEL_BUILD_FRONTEND off the executable embeds whatever frontend/dist holds).
if(TARGET orvel-launcher AND ORVEL_BUILD_FRONTEND)
  add_test(NAME e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:orvel-launcher>)
  # Each spec file starts its own window; keep them away from the other suites' CPU peaks.
  set_tests_properties(e2e PROPERTIES LABELS e2e TIMEOUT 900 RUN_SERIAL TRUE)
endif()
