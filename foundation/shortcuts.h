// One switch for the renderer's exact shortcuts: the whole set's masks and
// sphere clearances for point-light shadow rays, the whole set's own answers
// (accel/whole_set_impl.h), the camera's miss cull and the mesh walk's
// listings (objects/meshes/mesh_walk.cpp; the triangles' miss caches are
// kept either way).  Each shortcut gives the answer the plain path
// would give, only sooner; with the switch off every ray takes the plain
// path, so that a test can compare the two by construction.  The whole set
// and the mesh walk's listings read it where they are made (the set with a
// root table, the listings with a mesh's first ray through its table), so a
// ray pays nothing for it.  Renders leave it on; only tests turn it off.
#pragma once

// True (the default) while the shortcuts are in use.
extern bool g_kvShortcutsEnabled;

inline bool KvShortcutsEnabled() { return g_kvShortcutsEnabled; }

// Turns the shortcuts off (false) or back on, for the tests that compare the
// shortcut paths with the plain ones.  Not for renders: a scene prepared with
// one setting should be traced with the same one.
inline void KvSetShortcutsEnabled(bool on) { g_kvShortcutsEnabled = on; }
