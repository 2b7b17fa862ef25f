# Runs a libFuzzer build of a fuzz target briefly under CTest: the target's
# built-in seeds (written by its driver build) and its corpus, then a fixed
# number of inputs libFuzzer makes from them, from a fixed random seed.  No
# time limit: the run ends when the inputs are done.
#   -DDRIVER=<target> -DFUZZER=<target>_libfuzzer -DCORPUS=<dir> -DWORK=<dir> -DRUNS=<n>
foreach(name DRIVER FUZZER CORPUS WORK RUNS)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "run_libfuzzer.cmake needs -D${name}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/new ${WORK}/run)
execute_process(COMMAND ${DRIVER} --seeds ${WORK}/seeds RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DRIVER} --seeds ended with ${status}")
endif()
set(dirs ${WORK}/new ${WORK}/seeds)
if(IS_DIRECTORY ${CORPUS})
  list(APPEND dirs ${CORPUS})
endif()
# Leaks are not followed, as in scripts/fuzz: the frames a fault skips when
# the run goes back to the fuzzer leave a little.
execute_process(COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -timeout=0 -detect_leaks=0 -rss_limit_mb=4096
                        -artifact_prefix=${WORK}/ -print_final_stats=1 ${dirs}
                WORKING_DIRECTORY ${WORK}/run
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} ended with ${status}; the input is in ${WORK}")
endif()
