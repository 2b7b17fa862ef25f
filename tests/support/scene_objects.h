// Makes an object by its type name, moved by a transform when one is
// given, and adds it to the scene: the step the accelerator tests build
// their sets with.
#pragma once

#include "foundation/arg_list.h"
#include "foundation/transform.h"
#include "scene/scene.h"

// The object's handle, or a negative one when the scene refused it.
inline long AddMovedObject(KvScene &scene, const char *type, const KvArgList &args,
                           const KvTransform *move) {
  if (move)
    scene.TransformBegin(*move);
  const long h = scene.NewObject(type, args);
  if (move)
    scene.TransformEnd();
  if (h >= 0)
    scene.AddObject(h);
  return h;
}
