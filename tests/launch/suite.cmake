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

# The reader of recorded game arguments: jopt-simple and Gson, as the game of 1.7 and 1.8 and legacy
# Forge's launchwrapper parse them (Debian's libjoptsimple-java and libgoogle-gson-java), built once.
find_file(ORVEL_GSON_JAR gson.jar PATHS /usr/share/java NO_DEFAULT_PATH)
find_file(ORVEL_JOPT_JAR joptsimple.jar PATHS /usr/share/java NO_DEFAULT_PATH)
if(Java_JAVAC_EXECUTABLE AND Java_JAR_EXECUTABLE AND ORVEL_GSON_JAR AND ORVEL_JOPT_JAR)
  set(ORVEL_ARGS_CHECK_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/launch/args_check/GameArguments.java)
  set(ORVEL_ARGS_CHECK_CLASSES ${CMAKE_CURRENT_BINARY_DIR}/launch-args-check/classes)
  set(ORVEL_ARGS_CHECK_JAR ${CMAKE_CURRENT_BINARY_DIR}/launch-args-check/game-arguments.jar)
  add_custom_command(
    OUTPUT ${ORVEL_ARGS_CHECK_JAR}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVEL_ARGS_CHECK_CLASSES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVEL_ARGS_CHECK_CLASSES}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 8 -nowarn -cp ${ORVEL_GSON_JAR}:${ORVEL_JOPT_JAR} -d ${ORVEL_ARGS_CHECK_CLASSES}
            ${ORVEL_ARGS_CHECK_SOURCE}
    COMMAND ${Java_JAR_EXECUTABLE} cf ${ORVEL_ARGS_CHECK_JAR} -C ${ORVEL_ARGS_CHECK_CLASSES} .
    DEPENDS ${ORVEL_ARGS_CHECK_SOURCE}
    COMMENT "Building the game-arguments reader"
    VERBATIM)
  add_custom_target(orvel_launch_args_check DEPENDS ${ORVEL_ARGS_CHECK_JAR})
  add_dependencies(orvel_launch_tests orvel_launch_args_check)
  target_compile_definitions(orvel_launch_tests PRIVATE
    ORVEL_ARGS_CHECK_CLASSPATH="${ORVEL_ARGS_CHECK_JAR}:${ORVEL_GSON_JAR}:${ORVEL_JOPT_JAR}")
endif()
