# The include layering of src/ against tools/layering/allowed_includes.txt, and the same check on a
# small tree that breaks it on purpose, so a check that stopped seeing what it refuses would fail too.
set(ORVEL_LAYERING_CHECK ${PROJECT_SOURCE_DIR}/tools/layering/check_includes.cmake)
set(ORVEL_LAYERING_RULES ${PROJECT_SOURCE_DIR}/tools/layering/allowed_includes.txt)
add_test(NAME include_layering
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src -DRULES=${ORVEL_LAYERING_RULES} -P ${ORVEL_LAYERING_CHECK})
add_test(NAME include_layering_refuses_crossings
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/violating_src -DRULES=${ORVEL_LAYERING_RULES}
          -P ${ORVEL_LAYERING_CHECK})
# Exactly these four crossings: the platform reaching a subsystem, a subsystem reaching one it may
# not, the core reaching a subsystem, and inside the installation a stage reaching up to the loaders;
# and these six back doors: a HOME read and the process environment's lookup in the core, standard
# error in a subsystem three ways, another variable read in a subsystem; and the rules this tree has
# no include for (the updater's downloads among them). The
# allowed edges (the loaders down to the stages, the installation's top to both), the composition in
# app/, the platform's own streams, a HOME read from an environment handed in and a "stderr" inside a
# text stay quiet.
set_tests_properties(include_layering_refuses_crossings PROPERTIES PASS_REGULAR_EXPRESSION
  "src/core/composer.cpp includes \"install/catalogue.h\": core -> install[^\n]*\nsrc/install/stages/progress.h includes \"install/loaders/loader_stage.h\": install/stages -> install/loaders[^\n]*\nsrc/music/player.cpp includes \"install/catalogue.h\": music -> install[^\n]*\nsrc/platform/bad.h includes \"install/catalogue.h\": platform -> install[^\n]*\nsrc/core/composer.cpp reaches around the sink or the context: const char\\* home = std::getenv[^\n]*\nsrc/core/composer.cpp reaches around[^\n]*process_env[^\n]*\nsrc/install/catalogue.h reaches around[^\n]*standard_error[^\n]*\nsrc/music/player.cpp reaches around[^\n]*fprintf\\(stderr[^\n]*\nsrc/music/player.cpp reaches around[^\n]*std::cerr[^\n]*\nsrc/music/player.cpp reaches around[^\n]*getenv\\(\"CURSEFORGE_API_KEY[^\n]*\n.*\"updater -> download\" is used by no include.*4 include\\(s\\) cross.*6[ \n]+line\\(s\\) reach around.*[0-9]+[ \n]+rule\\(s\\)[ \n]+used[ \n]+by[ \n]+no[ \n]+include")
set_tests_properties(include_layering include_layering_refuses_crossings PROPERTIES LABELS layering)
