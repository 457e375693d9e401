# Runs the Vite build into dist/ and embeds the result. Every build directory shares
# frontend/dist, so the two steps run under one lock: no build empties dist/ while
# another is reading it.

if(NOT EXISTS ${FRONTEND_DIR}/node_modules/.bin/vite)
  message(FATAL_ERROR
    "frontend/node_modules is missing: run `make deps` (scripts/install-deps.sh) to install the "
    "front end's npm packages, then build again.")
endif()

file(LOCK ${FRONTEND_DIR}/node_modules/.varuno-build.lock GUARD PROCESS TIMEOUT 900 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  message(FATAL_ERROR "Could not lock the front-end build: ${locked}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VARUNO_COMMAND_LIST=${COMMAND_LIST} ${NPM} run build
  WORKING_DIRECTORY ${FRONTEND_DIR}
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "The front-end build (npm run build) failed.")
endif()

execute_process(
  COMMAND ${EMBED_ASSETS} ${FRONTEND_DIR}/dist ${OUTPUT}
  RESULT_VARIABLE embedded)
if(NOT embedded EQUAL 0)
  message(FATAL_ERROR "Embedding frontend/dist failed.")
endif()
