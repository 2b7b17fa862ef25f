// One switch for the renderer's exact shortcuts: the whole set's masks and
// sphere clearances for point-light shadow rays, the camera's miss cull and
// the mesh walk's miss store.  Each shortcut gives the answer the plain path
// would give, only sooner; with the switch off every ray takes the plain
// path, so that a test can compare the two by construction.  Renders leave
// it on; only tests turn it off.
#pragma once

// True (the default) while the shortcuts are in use.
extern bool g_kvShortcutsEnabled;

inline bool KvShortcutsEnabled() { return g_kvShortcutsEnabled; }

// Turns the shortcuts off (false) or back on, for the tests that compare the
// shortcut paths with the plain ones.  Not for renders: a scene prepared with
// one setting should be traced with the same one.
inline void KvSetShortcutsEnabled(bool on) { g_kvShortcutsEnabled = on; }
