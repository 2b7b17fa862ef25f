// KvASCIIServer: reads a text scene stream and replays it on a new scene of
// its own (execute flag non-zero), reads it through without replaying
// (flag zero), or replays it on a caller's scene proxy.
#pragma once

#include "foundation/stream.h"

class KvSceneProxy;

void KvASCIIServer(KvIAStream *stream, unsigned char execute);
void KvASCIIServer(KvIAStream *stream, KvSceneProxy *target);
