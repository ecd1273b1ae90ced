# Installs the page's npm packages when they are missing or older than the lock file. `npm ci`
# empties node_modules first, so it runs only when the installed tree is really stale: other builds
# of the same checkout may be using node_modules at that moment. NPM is the npm of the pinned Node in
# .tools/node (scripts/fetch-node.sh), which runs every install script with that Node.
set(lock "${FRONTEND_DIR}/package-lock.json")
set(installed "${FRONTEND_DIR}/node_modules/.package-lock.json")
if(EXISTS "${lock}")
  # IS_NEWER_THAN also holds for equal times, which count as up to date.
  if(EXISTS "${installed}" AND "${installed}" IS_NEWER_THAN "${lock}")
    return()
  endif()
  set(npm_args ci)
else()
  set(npm_args install)
endif()
message(STATUS "npm ${npm_args} in ${FRONTEND_DIR}")
execute_process(COMMAND "${NPM}" ${npm_args} --no-audit --no-fund WORKING_DIRECTORY "${FRONTEND_DIR}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm ${npm_args} failed (${rc})")
endif()
