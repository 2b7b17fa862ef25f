// Seed scene streams for the stream fuzz targets: a scene that uses every
// message, written through a scene proxy of either form.
#pragma once

#include "foundation/arg_list.h"
#include "scene/scene_proxy.h"

inline void WriteSeedScene(KvSceneProxy &p) {
  KvArgList nested;
  nested.Add("inner");
  const long ints[] = {1, -2, 3};
  nested.Add(KvArgType(3, ints));
  KvArgList args;
  args.Add("radius");
  args.Add(2.0);
  args.Add("list");
  args.Add(nested);
  args.Add("two words");
  args.Add(KvVector3(1, 2, 3));
  KvTransform t;
  for (int i = 0; i < 16; ++i)
    t.m[i] = i * 0.5;
  p.NewCamera((char *)"pinhole", KvArgList());
  p.NewImager((char *)"saver", KvArgList());
  p.NewInterface((char *)"default", KvArgList());
  p.NewInterior((char *)"fog", KvArgList());
  p.NewLight((char *)"point", KvArgList());
  p.NewMaterial((char *)"matte", args);
  p.NewObject((char *)"sphere", args);
  p.NewPattern((char *)"marble", KvArgList());
  p.NewTexture((char *)"wood.kvt");
  p.NewTrimmer((char *)"nurbs-loop", KvArgList());
  p.ImagerBegin(0), p.ImagerEnd(), p.InteriorBegin(0), p.InteriorEnd();
  p.LightOn(0), p.LightOff(0), p.LightBegin(), p.LightEnd();
  p.MaterialBegin(0), p.MaterialEnd(), p.AddObject(0);
  p.TransformBegin(t), p.TransformEnd(), p.Radiosity();
  p.Render(0, 64, 48, 0, 0, 1, 1);
}
