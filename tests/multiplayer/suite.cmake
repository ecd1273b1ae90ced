# The room tests drive a stand-in daemon of our own, built here from fake_daemon/ (it serves the tool's
# local interface through the loopback test server); the end-to-end run packs it as a release archive.
add_executable(orvel_fake_room_daemon ${CMAKE_CURRENT_SOURCE_DIR}/multiplayer/fake_daemon/fake_room_daemon.cpp)
target_link_libraries(orvel_fake_room_daemon PRIVATE orvel_test_support)

orvel_add_test_suite(multiplayer orvel_multiplayer)
add_dependencies(orvel_multiplayer_tests orvel_fake_room_daemon)
target_compile_definitions(orvel_multiplayer_tests PRIVATE
  ORVEL_FAKE_ROOM_DAEMON="$<TARGET_FILE:orvel_fake_room_daemon>")
