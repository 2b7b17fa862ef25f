# vadoduriv_python_install_dir(<python> <prefix> <libdir> <var>) sets <var>
# to the folder, relative to <prefix>, that receives the vadodurivPM module
# installed for the interpreter <python>: the interpreter's own package
# folder below the prefix's library folders where it has one, so that the
# module imports with no PYTHONPATH (on Debian lib/python3/dist-packages for
# /usr, lib/python3.X/dist-packages for /usr/local), else
# <libdir>/python3.X/site-packages, which has to be put on PYTHONPATH.  The
# package folder of another prefix nested in this one (/usr/local in /usr)
# is never taken: a package for one prefix puts nothing in another's tree.
function(vadoduriv_python_install_dir python prefix libdir var)
  execute_process(
    COMMAND ${python} -c [=[
import os, site, sys
prefix, libdir = os.path.realpath(sys.argv[1]), sys.argv[2]
found = [os.path.relpath(os.path.realpath(s), prefix) for s in site.getsitepackages()
         if os.path.realpath(s).startswith(prefix.rstrip(os.sep) + os.sep)]
found = [d for d in found if d.split(os.sep)[0].startswith('lib')]
print(found[0] if found else '%s/python%d.%d/site-packages' % ((libdir,) + sys.version_info[:2]))
]=] ${prefix} ${libdir}
    OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT dir)
    message(FATAL_ERROR "${python} could not name its package folder for ${prefix}")
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()
