# Runs the training renders on the instrumented twin of the library, which
# leaves its counts in the profile folder for the library's own compile (see
# CMakeLists.txt beside this file).  Run with cmake -P and these definitions:
#   TRAINER  the training program     DATA   the build's data folder
#   PROFILE  the profile folder       STAMP  the file touched when done
foreach(name TRAINER DATA PROFILE STAMP)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "train.cmake: ${name} is not set")
  endif()
endforeach()

# Counts left by an earlier run would be added to this one's.
file(GLOB_RECURSE old "${PROFILE}/*.gcda")
if(old)
  file(REMOVE ${old})
endif()
set(work "${PROFILE}/work")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "ZADERIZAZEZUD=${DATA}" "${TRAINER}" "${work}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${work}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The training renders failed (${status}):\n${out}${err}")
endif()
file(GLOB_RECURSE counts "${PROFILE}/*.gcda")
if(NOT counts)
  message(FATAL_ERROR "The training renders left no counts in ${PROFILE}")
endif()
file(TOUCH "${STAMP}")
