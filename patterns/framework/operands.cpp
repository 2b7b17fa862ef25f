// The handle reader of the two-operand patterns and the warnings of the
// pattern setters.
#include "patterns/framework/operands.h"

#include "scene/scene.h"

bool KvReadOperandPair(KvPatternParams &params, KvOperandPairPattern &pattern) {
  if (params.Kind(1) != KV_ARG_INT || params.Kind(2) != KV_ARG_INT)
    return false;
  KvPattern *a = 0, *b = 0;
  bool good = params.ResolvePattern(params.Value(1).GetInt(), a);
  good = params.ResolvePattern(params.Value(2).GetInt(), b) && good;
  if (good)
    pattern.SetPatterns(a, b);
  params.Take(2);
  return true;
}

void KvPatternWarning(KvScene *scene, const char *message, const char *location) {
  KvError error(message, location, 0);
  (scene ? scene->GetErrorHandler() : KvDefaultErrorHandler)(error);
}
