orvel_add_test_suite(loaders orvel_install orvel_content)

# Java programs the Forge and NeoForge tests pack into installer archives of their own, built here
# once: the stand-in installer (the archive's Main-Class, which refuses a client install as the real
# builds do) and the stand-in processor jar with the helper jar on its class path. Without a JDK the
# tests that need them skip.
find_package(Java 11 COMPONENTS Development)
if(Java_JAVAC_EXECUTABLE AND Java_JAR_EXECUTABLE)
  set(ORVEL_LOADER_JAVA_DIR ${CMAKE_CURRENT_BINARY_DIR}/loader-java)
  set(ORVEL_FAKE_INSTALLER_CLASS ${ORVEL_LOADER_JAVA_DIR}/installer/FakeInstaller.class)
  set(ORVEL_FAKE_PROCESSOR_JAR ${ORVEL_LOADER_JAVA_DIR}/processor.jar)
  set(ORVEL_FAKE_PROCESSOR_SUPPORT_JAR ${ORVEL_LOADER_JAVA_DIR}/processor-support.jar)
  set(processor_sources
    ${CMAKE_CURRENT_LIST_DIR}/fake_processor/fake/tools/ConsoleTool.java
    ${CMAKE_CURRENT_LIST_DIR}/fake_processor/fake/support/Checks.java)
  add_custom_command(
    OUTPUT ${ORVEL_FAKE_INSTALLER_CLASS}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 11 -d ${ORVEL_LOADER_JAVA_DIR}/installer ${CMAKE_CURRENT_LIST_DIR}/FakeInstaller.java
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/FakeInstaller.java
    COMMENT "Compiling the stand-in loader installer"
    VERBATIM)
  add_custom_command(
    OUTPUT ${ORVEL_FAKE_PROCESSOR_JAR} ${ORVEL_FAKE_PROCESSOR_SUPPORT_JAR}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVEL_LOADER_JAVA_DIR}/classes
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVEL_LOADER_JAVA_DIR}/classes
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 11 -d ${ORVEL_LOADER_JAVA_DIR}/classes ${processor_sources}
    COMMAND ${Java_JAR_EXECUTABLE} cfe ${ORVEL_FAKE_PROCESSOR_JAR} fake.tools.ConsoleTool -C ${ORVEL_LOADER_JAVA_DIR}/classes fake/tools
    COMMAND ${Java_JAR_EXECUTABLE} cf ${ORVEL_FAKE_PROCESSOR_SUPPORT_JAR} -C ${ORVEL_LOADER_JAVA_DIR}/classes fake/support
    DEPENDS ${processor_sources}
    COMMENT "Building the stand-in processor jars"
    VERBATIM)
  add_custom_target(orvel_loader_java DEPENDS ${ORVEL_FAKE_INSTALLER_CLASS} ${ORVEL_FAKE_PROCESSOR_JAR})
  add_dependencies(orvel_loaders_tests orvel_loader_java)
  target_compile_definitions(orvel_loaders_tests PRIVATE
    ORVEL_FAKE_INSTALLER_CLASS="${ORVEL_FAKE_INSTALLER_CLASS}"
    ORVEL_FAKE_PROCESSOR_JAR="${ORVEL_FAKE_PROCESSOR_JAR}"
    ORVEL_FAKE_PROCESSOR_SUPPORT_JAR="${ORVEL_FAKE_PROCESSOR_SUPPORT_JAR}")
endif()
