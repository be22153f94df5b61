# Configures and builds the wasm preset into BINARY_DIR (for the tests of a native build).
#   cmake -DSOURCE_DIR=<repository> -DBINARY_DIR=<dir> -P build-wasm.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --preset wasm -B ${BINARY_DIR}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "configuring the wasm build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --parallel 2 RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the wasm build failed")
endif()
