# Imports the installed module and checks that it and the library it loaded
# both come from the install prefix given as the first argument.
import os
import sys

prefix = os.path.realpath(sys.argv[1])
import vadodurivPM

assert os.path.realpath(vadodurivPM.__file__).startswith(prefix + os.sep), vadodurivPM.__file__
with open("/proc/self/maps") as maps:
    libs = {line.split()[-1] for line in maps if "libVadoduriv" in line}
assert libs and all(os.path.realpath(p).startswith(prefix + os.sep) for p in libs), libs
assert str(vadodurivPM.vector3(1, 2, 3)) == "vector3( 1, 2, 3 )"
print("installed module loads from", os.path.dirname(vadodurivPM.__file__))
