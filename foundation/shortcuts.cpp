// The switch of the renderer's exact shortcuts (see shortcuts.h).
#include "foundation/shortcuts.h"

bool g_kvShortcutsEnabled = true;
