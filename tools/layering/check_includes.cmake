# Refuses an #include "<folder>/..." in src/ that crosses from one folder of src/ to another along an
# edge the rules file does not allow, and, outside app/ and platform/, a back door around the
# diagnostics sink and the data folder: the process's standard error (stderr, std::cerr,
# standard_error()) and a HOME read of its own.
#
#   cmake -DSOURCE_DIR=<src> -DRULES=<allowed_includes.txt> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT RULES)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src> -DRULES=<rules file> -P check_includes.cmake")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(allowed "")
file(STRINGS "${RULES}" rule_lines)
foreach(line IN LISTS rule_lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Za-z0-9_./]+)[ \t]*->[ \t]*([A-Za-z0-9_]+|\\*)$")
    message(FATAL_ERROR "${RULES}: not a \"from -> to\" line: ${line}")
  endif()
  list(APPEND allowed "${CMAKE_MATCH_1}->${CMAKE_MATCH_2}")
endforeach()

file(GLOB folders RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES true "${SOURCE_DIR}/*")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.cpp.in")
list(SORT sources)
set(violations 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" from "${source}")
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${include}")
    if(NOT header MATCHES "^([^/]+)/")
      continue()  # a header beside the file
    endif()
    set(to "${CMAKE_MATCH_1}")
    if(to STREQUAL from OR NOT to IN_LIST folders)
      continue()
    endif()
    if("${from}->${to}" IN_LIST allowed OR "${from}->*" IN_LIST allowed OR "${source}->${to}" IN_LIST allowed
       OR "${source}->*" IN_LIST allowed)
      continue()
    endif()
    message(NOTICE "src/${source} includes \"${header}\": ${from} -> ${to} is not an allowed edge")
    math(EXPR violations "${violations} + 1")
  endforeach()
endforeach()

# Only the executable's wiring and the platform layer reach the process's standard error and HOME;
# everything else says what it has to say to the sink it is handed and takes its folders from the
# context. A member call such as `env.getenv("HOME")` reads an environment handed in and is no back door.
set(back_doors "stderr[ \t]*[,);]" "std::cerr" "standard_error[ \t]*\\(" "(^|[^.>A-Za-z0-9_])getenv[ \t]*\\([ \t]*\"HOME\"")
set(back_door_uses 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" from "${source}")
  if(from STREQUAL "app" OR from STREQUAL "platform")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" lines)
  foreach(line IN LISTS lines)
    foreach(pattern IN LISTS back_doors)
      if(line MATCHES "${pattern}")
        string(STRIP "${line}" shown)
        message(NOTICE "src/${source} reaches around the sink or the context: ${shown}")
        math(EXPR back_door_uses "${back_door_uses} + 1")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0 OR back_door_uses GREATER 0)
  message(FATAL_ERROR "${violations} include(s) cross the layering; allow an edge in ${RULES} only where the system needs it; ${back_door_uses} line(s) reach around the sink or the context")
endif()
message(STATUS "includes follow ${RULES}")
