// The cellular pattern types registered by name with no model of their own
// (base pass-through; every parameter is refused): "blob", "bubbles",
// "check", "crackle", "crackle-uv", "golfball".
#ifndef VADODURIV_PATTERNS_CELLULAR_PLAIN_H
#define VADODURIV_PATTERNS_CELLULAR_PLAIN_H

#include "patterns/framework/plain_pattern.h"

#define KV_CELLULAR_PLAIN_TYPES(X) X(Blob) X(Bubbles) X(Check) X(Crackle) X(CrackleUV) X(Golf)

KV_CELLULAR_PLAIN_TYPES(KV_PLAIN_PATTERN_CLASSES)

#endif
