// The global stream lock and the thread entry points, which start nothing.
#include "foundation/lock.h"

KvMutex KvStreamLocker;

long KvThreadCreate(long *, void *(*)(void *), void **) { return 1; }

long KvThreadJoin(long, void **) { return 1; }
