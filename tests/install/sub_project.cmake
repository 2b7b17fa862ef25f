# Configures the outer project (OUTER) into WORK, adding this one (INNER)
# with its tests and benchmarks on; nothing is built.  What this project
# makes at configure time must land in its own binary folder (WORK/vadoduriv),
# not the outer project's top.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${OUTER} -B ${WORK} -G ${GENERATOR}
                        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
                        -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
                        -DPython3_EXECUTABLE=${PYTHON} -DINNER=${INNER}
                        -DVADODURIV_TESTS=ON -DVADODURIV_BENCH=ON
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the outer project did not configure:\n${out}\n${err}")
endif()
foreach(made data test-tmp)
  if(NOT IS_DIRECTORY ${WORK}/vadoduriv/${made} OR EXISTS ${WORK}/${made})
    message(FATAL_ERROR "${made} is not in the project's own binary folder")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
