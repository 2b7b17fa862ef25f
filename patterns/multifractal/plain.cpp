// Factories of the multifractal types with no model of their own.
#include "patterns/multifractal/plain.h"

#include "scene/registry.h"

KV_MULTIFRACTAL_PLAIN_TYPES(KV_PLAIN_PATTERN_FACTORY)
