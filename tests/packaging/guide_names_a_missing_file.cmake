# A zip whose guide names norvak.html without holding it, checked as a player's zip is:
# the check must refuse it.
#
#   cmake -DWORK_DIR=<dir to use> -DCHECK=<run_packaged_program.cmake> -P guide_names_a_missing_file.cmake
set(folder norvak-0.0.0-win32)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/${folder}")
file(WRITE "${WORK_DIR}/${folder}/norvak.exe" "MZ")
file(WRITE "${WORK_DIR}/${folder}/README.txt" "No console? Open norvak.html from the same folder.\r\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${WORK_DIR}/${folder}.zip" --format=zip "${folder}"
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot make the zip")
endif()
set(ZIP "${WORK_DIR}/${folder}.zip")
set(WORK_DIR "${WORK_DIR}/unpacked")
include(${CHECK})
