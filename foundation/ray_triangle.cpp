// Watertight ray-triangle test.
#include "foundation/ray_triangle.h"
// The test itself is inline in the header; this unit checks that it
// compiles on its own.
