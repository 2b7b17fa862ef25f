// Shared implementation of the grid accelerators and their cluster trees:
// the builds (accel/build_support.h, accel/cluster_tree_impl.h,
// accel/grid_distribute.h, accel/grid_build.h), and the entries of a ray's
// queries (accel/grid_walk.h).  The walks they lead to are in
// accel/table_walk.h (the hierarchy) and accel/whole_set_impl.h (a root
// table's whole set).  Included only by the sources that instantiate the
// two twins.
#pragma once

#include "accel/build_support.h"
#include "accel/cluster_tree_impl.h"
#include "accel/grid_distribute.h"
#include "accel/grid_build.h"
#include "accel/grid_walk.h"
