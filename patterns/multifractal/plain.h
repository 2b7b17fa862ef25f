// The multifractal pattern types registered by name with no model of their
// own (base pass-through; every parameter is refused): "multifractal",
// "multifractal-3d", "multifractal-RGB", "moon", "oldwood", "smoke",
// "threads".
#ifndef VADODURIV_PATTERNS_MULTIFRACTAL_PLAIN_H
#define VADODURIV_PATTERNS_MULTIFRACTAL_PLAIN_H

#include "patterns/framework/plain_pattern.h"

#define KV_MULTIFRACTAL_PLAIN_TYPES(X) X(MF) X(MF3d) X(MFRGB) X(Moon) X(OldWood) X(Smoke) X(Threads)

KV_MULTIFRACTAL_PLAIN_TYPES(KV_PLAIN_PATTERN_CLASSES)

#endif
