orvel_add_test_suite(launch orvel_launch)
# The window-list test draws its own windows on a private Xvfb display.
target_link_libraries(orvel_launch_tests PRIVATE ${X11_LIBRARIES})
target_include_directories(orvel_launch_tests PRIVATE ${X11_INCLUDE_DIR})

# The stand-in game of the end-to-end launch tests, built from our own Java source with the
# machine's JDK. Without one the tests that need it skip themselves.
find_package(Java 11 COMPONENTS Development)
if(Java_JAVAC_EXECUTABLE AND Java_JAR_EXECUTABLE)
  set(ORVEL_FIXTURE_GAME_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/launch/fixture_game/FixtureGame.java)
  set(ORVEL_FIXTURE_GAME_CLASSES ${CMAKE_CURRENT_BINARY_DIR}/launch-fixture-game/classes)
  set(ORVEL_FIXTURE_GAME_JAR ${CMAKE_CURRENT_BINARY_DIR}/launch-fixture-game/fixture-game.jar)
  add_custom_command(
    OUTPUT ${ORVEL_FIXTURE_GAME_JAR}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVEL_FIXTURE_GAME_CLASSES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVEL_FIXTURE_GAME_CLASSES}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 11 -d ${ORVEL_FIXTURE_GAME_CLASSES} ${ORVEL_FIXTURE_GAME_SOURCE}
    COMMAND ${Java_JAR_EXECUTABLE} cf ${ORVEL_FIXTURE_GAME_JAR} -C ${ORVEL_FIXTURE_GAME_CLASSES} .
    DEPENDS ${ORVEL_FIXTURE_GAME_SOURCE}
    COMMENT "Building the fixture game jar"
    VERBATIM)
  add_custom_target(orvel_launch_fixture_game DEPENDS ${ORVEL_FIXTURE_GAME_JAR})
  add_dependencies(orvel_launch_tests orvel_launch_fixture_game)
  target_compile_definitions(orvel_launch_tests PRIVATE ORVEL_FIXTURE_GAME_JAR="${ORVEL_FIXTURE_GAME_JAR}")
endif()
