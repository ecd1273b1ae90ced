# The include layering of src/ against tools/layering/allowed_includes.txt, and the same check on a
# small tree that breaks it three ways, so a check that stopped seeing includes would fail too.
set(ORVEL_LAYERING_CHECK ${PROJECT_SOURCE_DIR}/tools/layering/check_includes.cmake)
set(ORVEL_LAYERING_RULES ${PROJECT_SOURCE_DIR}/tools/layering/allowed_includes.txt)
add_test(NAME include_layering
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src -DRULES=${ORVEL_LAYERING_RULES} -P ${ORVEL_LAYERING_CHECK})
add_test(NAME include_layering_refuses_crossings
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/violating_src -DRULES=${ORVEL_LAYERING_RULES}
          -P ${ORVEL_LAYERING_CHECK})
# Exactly these three: the platform reaching a subsystem, a subsystem reaching one it may not, and
# the core reaching a subsystem; the allowed edges and the composition in app/ stay quiet.
set_tests_properties(include_layering_refuses_crossings PROPERTIES PASS_REGULAR_EXPRESSION
  "src/core/composer.cpp includes \"install/catalogue.h\": core -> install[^\n]*\nsrc/music/player.cpp includes \"install/catalogue.h\": music -> install[^\n]*\nsrc/platform/bad.h includes \"install/catalogue.h\": platform -> install[^\n]*\n.*3 include\\(s\\) cross")
set_tests_properties(include_layering include_layering_refuses_crossings PROPERTIES LABELS layering)
