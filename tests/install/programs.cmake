# Installs the build into WORK/prefix, moves the installed tree to
# WORK/moved, and starts every program of its binary folder there with
# nothing of the build tree on the library path: each must find the library
# through its own run path and end at once with its usage or banner.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install into ${WORK}/prefix failed")
endif()
file(RENAME ${WORK}/prefix ${WORK}/moved)
set(bin ${WORK}/moved/${BINDIR})

# program | arguments | what its output holds (every one ends with status 0)
set(cases
  "vadoduriv-banner||version "
  "vadodurivd|-h|usage: vadodurivd"
  "kvtinfo||kvtinfo -i<input>"
  "kvtpick||kvtpick -i<input>"
  "kvttotga||kvttotga -i<input>"
  "tgatokvt||tgatokvt -i<input>"
  "kvtfilter||kvtfilter -i<input>"
  "kvtsmooth||kvtsmooth -i<input>"
  "kvtdof||kvtdof -i<input>")

file(GLOB installed RELATIVE ${bin} ${bin}/*)
set(failures)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 program)
  list(GET fields 1 args)
  list(GET fields 2 expected)
  list(REMOVE_ITEM installed ${program})
  if(NOT EXISTS ${bin}/${program})
    list(APPEND failures "${program} is not installed")
    continue()
  endif()
  separate_arguments(args)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${bin}/${program} ${args}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "${expected}" at)
  if(NOT rc EQUAL 0 OR at LESS 0)
    list(APPEND failures "${program} ended with ${rc}, printing:\n${out}${err}")
  endif()
endforeach()
if(installed)
  list(APPEND failures "installed programs this test does not start: ${installed}")
endif()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK})
