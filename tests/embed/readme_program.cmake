# Extracts the program between the README's embed-program markers, installs
# the build into a scratch prefix, compiles the program against it with the
# README's command and runs it with the two variables set as shown, then
# once more without ZADERIZAZEZUD, which must end it at its first scene.
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "<!-- embed-program: begin -->\n```cpp\n" begin)
string(FIND "${readme}" "```\n<!-- embed-program: end -->" end)
if(begin LESS 0 OR end LESS begin)
  message(FATAL_ERROR "README.md has no program between the embed-program markers")
endif()
math(EXPR begin "${begin} + 37")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${readme}" ${begin} ${length} program)
# The README's commands, with its prefix; the test installs into its own.
foreach(line
    "cmake --install build --prefix /opt/vadoduriv"
    "g++ -std=c++17 -I/opt/vadoduriv/include/vadoduriv ball.cpp -o ball"
    "-L/opt/vadoduriv/lib -lVadoduriv -Wl,-rpath,/opt/vadoduriv/lib"
    "ZADERIZAZEZUD=/opt/vadoduriv/share/vadoduriv DUZOZARUVIDEV=/tmp ./ball"
    "wrote ball.tga; 1 fault reported (sphere 1)")
  string(FIND "${readme}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md no longer says: ${line}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)
file(WRITE ${WORK}/ball.cpp "${program}")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install into ${prefix} failed")
endif()
execute_process(COMMAND ${CXX} -std=c++17 ${FLAGS} -I${prefix}/include/vadoduriv ball.cpp -o ball
                        -L${prefix}/lib -lVadoduriv -Wl,-rpath,${prefix}/lib
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the README's program did not compile:\n${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
                        ZADERIZAZEZUD=${prefix}/share/vadoduriv DUZOZARUVIDEV=${WORK} ./ball
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "wrote ball.tga; 1 fault reported (sphere 1)\n")
  message(FATAL_ERROR "the README's program ended with ${rc}, printing:\n${out}\n${err}")
endif()
string(FIND "${err}" "refused in KvSphereFactory::Create(): wrong type for \"radius\" parameter" at)
if(at LESS 0)
  message(FATAL_ERROR "the handler did not print the refused radius:\n${err}")
endif()
file(SIZE ${WORK}/ball.tga size)
if(size LESS 230418)
  message(FATAL_ERROR "ball.tga holds ${size} bytes, less than 320 x 240 pixels")
endif()

# Without ZADERIZAZEZUD, and no noise.dat in the working directory, the first
# scene ends the program.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=ZADERIZAZEZUD
                        DUZOZARUVIDEV=${WORK} ./ball
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(FIND "${err}" "unable to open \"noise.dat\"" at)
if(NOT rc EQUAL 1 OR at LESS 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "without ZADERIZAZEZUD the program ended with ${rc}:\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
