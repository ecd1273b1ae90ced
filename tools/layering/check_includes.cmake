# Refuses an #include "<folder>/..." in src/ that crosses from one folder of src/ to another along an
# edge the rules file does not allow; inside a folder whose subfolders the rules name (such as
# "install/stages -> install/versions"), an include from one subfolder into another or into the
# folder's own top along an edge they do not allow (the top reaches all of its subfolders); and,
# outside app/ and platform/, a back door around the diagnostics sink and the environment: the
# process's standard error (stderr, std::cerr, standard_error()) and a read of the process
# environment of its own (getenv, app_folders::process_env).
#
#   cmake -DSOURCE_DIR=<src> -DRULES=<allowed_includes.txt> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT RULES)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src> -DRULES=<rules file> -P check_includes.cmake")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(allowed "")
set(layered "")
file(STRINGS "${RULES}" rule_lines)
foreach(line IN LISTS rule_lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Za-z0-9_./]+)[ \t]*->[ \t]*([A-Za-z0-9_/]+|\\*)$")
    message(FATAL_ERROR "${RULES}: not a \"from -> to\" line: ${line}")
  endif()
  set(rule_from "${CMAKE_MATCH_1}")
  set(rule_to "${CMAKE_MATCH_2}")
  list(APPEND allowed "${rule_from}->${rule_to}")
  # A folder whose subfolders a rule names is layered inside too.
  if(rule_to MATCHES "^([^/]+)/")
    list(APPEND layered "${CMAKE_MATCH_1}")
  endif()
endforeach()

# The unit a path of src/ belongs to: its folder, or in a folder layered inside, its subfolder
# ("install/stages") or the folder's top ("install") for a file directly in it.
function(unit_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  set(unit "${top}")
  if(top IN_LIST layered AND path MATCHES "^[^/]+/([^/]+)/")
    set(unit "${top}/${CMAKE_MATCH_1}")
  endif()
  set(${out} "${unit}" PARENT_SCOPE)
endfunction()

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
    if(NOT to IN_LIST folders)
      continue()
    endif()
    if(to STREQUAL from)
      if(NOT from IN_LIST layered)
        continue()
      endif()
      unit_of("${source}" from_unit)
      unit_of("${header}" to_unit)
      if(from_unit STREQUAL to_unit OR from_unit STREQUAL from OR "${from_unit}->${to_unit}" IN_LIST allowed
         OR "${source}->${to_unit}" IN_LIST allowed)
        continue()
      endif()
      message(NOTICE "src/${source} includes \"${header}\": ${from_unit} -> ${to_unit} is not an allowed edge")
      math(EXPR violations "${violations} + 1")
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

# Only the executable's wiring and the platform layer reach the process's standard error and
# environment; everything else says what it has to say to the sink it is handed and takes its folders
# and variables from what start-up hands it. A member call such as `places.getenv("HOME")` reads an
# environment handed in and is no back door.
set(back_doors "stderr[ \t]*[,);]" "std::cerr" "standard_error[ \t]*\\(" "(^|[^.>A-Za-z0-9_])getenv[ \t]*\\(" "process_env")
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
