orvel_add_test_suite(loaders orvel_install orvel_content)

# The stand-in installer the Forge and NeoForge tests run under the machine's Java; the tests pack
# it into installer jars of their own at run time. Without javac they skip.
find_program(ORVEL_JAVAC javac)
set(ORVEL_FAKE_INSTALLER_DIR ${CMAKE_CURRENT_BINARY_DIR}/fake_installer)
if(ORVEL_JAVAC)
  add_custom_command(
    OUTPUT ${ORVEL_FAKE_INSTALLER_DIR}/FakeInstaller.class
    COMMAND ${ORVEL_JAVAC} --release 17 -d ${ORVEL_FAKE_INSTALLER_DIR} ${CMAKE_CURRENT_LIST_DIR}/FakeInstaller.java
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/FakeInstaller.java
    COMMENT "Compiling the fake loader installer")
  add_custom_target(orvel_fake_installer DEPENDS ${ORVEL_FAKE_INSTALLER_DIR}/FakeInstaller.class)
  add_dependencies(orvel_loaders_tests orvel_fake_installer)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/support/fake_loader_services.cpp PROPERTIES
    COMPILE_DEFINITIONS ORVEL_FAKE_INSTALLER_CLASS="${ORVEL_FAKE_INSTALLER_DIR}/FakeInstaller.class")
endif()
