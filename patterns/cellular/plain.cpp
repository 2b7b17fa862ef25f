// Factories of the cellular types with no model of their own.
#include "patterns/cellular/plain.h"

#include "scene/registry.h"

KV_CELLULAR_PLAIN_TYPES(KV_PLAIN_PATTERN_FACTORY)
