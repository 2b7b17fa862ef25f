# Installs the build into PREFIX and runs CHECK with the installed module on
# PYTHONPATH (and nothing of the build tree).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install into ${PREFIX} failed")
endif()
file(GLOB_RECURSE found ${PREFIX}/vadodurivPM*.so)
list(LENGTH found n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one installed module, found: ${found}")
endif()
get_filename_component(dir ${found} DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PYTHONPATH=${dir}
                        ${PYTHON} ${CHECK} ${PREFIX}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed module did not import from ${dir}")
endif()
file(REMOVE_RECURSE ${PREFIX})
