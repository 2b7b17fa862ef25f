// Random scenes of every message and every value kind, recorded through
// both proxies: each form replays to itself, and the two forms replay into
// each other.  Reals are any doubles but NaNs (subnormals, -0, infinities,
// every exponent), names and strings any bytes but NUL: the text form
// carries each of them whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/arg_list.h"
#include "remote/ascii_scene_proxy.h"
#include "remote/ascii_server.h"
#include "remote/binary_scene_proxy.h"
#include "remote/binary_server.h"
#include "tests/remote/memory_streams.h"

namespace {

struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  long Int(long n) { return long(Next() % uint32_t(n)); }
  double Real() {
    uint64_t bits = uint64_t(Next()) << 32 | Next();
    double d;
    std::memcpy(&d, &bits, 8);
    return std::isnan(d) ? (Int(16000) - 8000) / 8.0 : d;
  }
  std::string Word() {
    std::string w;
    for (long i = 0, n = 1 + Int(12); i < n; ++i)
      w += "abcxyz-.0"[Int(9)];
    return w;
  }
  // Any bytes but NUL, including blanks, quotes and backslashes.
  std::string Text() {
    std::string t;
    for (long i = 0, n = Int(20); i < n; ++i)
      t += char(1 + Int(255));
    return t;
  }
};

template <class T>
T Math(Random &r) {
  T v;
  for (double &d : v.m)
    d = r.Real();
  return v;
}

template <class T, class F>
KvArgType ArrayOf(int n, F make) {
  std::vector<T> v;
  for (int i = 0; i < n; ++i)
    v.push_back(make());
  return KvArgType(long(n), v.data());
}

KvArgType Value(Random &r, int depth) {
  long kind = r.Int(KV_ARG_KIND_COUNT);
  if (kind == KV_ARG_LIST && depth >= 3)
    kind = KV_ARG_INT;
  int n = int(r.Int(4));
  auto v2 = [&] { return KvVector2(r.Real(), r.Real()); };
  auto v3 = [&] { return KvVector3(r.Real(), r.Real(), r.Real()); };
  auto v4 = [&] { return KvVector4(r.Real(), r.Real(), r.Real(), r.Real()); };
  switch (kind) {
    case KV_ARG_NONE:
      return KvArgType();
    case KV_ARG_LIST: {
      KvArgList list;
      for (int i = 0; i < n; ++i)
        list.Add(Value(r, depth + 1));
      return KvArgType(list);
    }
    case KV_ARG_INT:
      return KvArgType(long(int32_t(r.Next())));
    case KV_ARG_STRING:
      return KvArgType(r.Text().c_str());
    case KV_ARG_FLOAT:
      return KvArgType(r.Real());
    case KV_ARG_VECTOR2:
      return KvArgType(v2());
    case KV_ARG_VECTOR3:
      return KvArgType(v3());
    case KV_ARG_VECTOR4:
      return KvArgType(v4());
    case KV_ARG_MATRIX2:
      return KvArgType(Math<KvMatrix2>(r));
    case KV_ARG_MATRIX3:
      return KvArgType(Math<KvMatrix3>(r));
    case KV_ARG_MATRIX4:
      return KvArgType(Math<KvMatrix4>(r));
    case KV_ARG_TRANSFORM:
      return KvArgType(Math<KvTransform>(r));
    case KV_ARG_INT_ARRAY:
      return ArrayOf<long>(n, [&] { return long(int32_t(r.Next())); });
    case KV_ARG_FLOAT_ARRAY:
      return ArrayOf<double>(n, [&] { return r.Real(); });
    case KV_ARG_VECTOR2_ARRAY:
      return ArrayOf<KvVector2>(n, v2);
    case KV_ARG_VECTOR3_ARRAY:
      return ArrayOf<KvVector3>(n, v3);
    case KV_ARG_VECTOR4_ARRAY:
      return ArrayOf<KvVector4>(n, v4);
    case KV_ARG_MATRIX2_ARRAY:
      return ArrayOf<KvMatrix2>(n, [&] { return Math<KvMatrix2>(r); });
    case KV_ARG_MATRIX3_ARRAY:
      return ArrayOf<KvMatrix3>(n, [&] { return Math<KvMatrix3>(r); });
    case KV_ARG_MATRIX4_ARRAY:
      return ArrayOf<KvMatrix4>(n, [&] { return Math<KvMatrix4>(r); });
    default:
      return ArrayOf<KvTransform>(n, [&] { return Math<KvTransform>(r); });
  }
}

// A random scene whose handle messages name elements it created.
void RandomScene(KvSceneProxy &p, uint32_t seed) {
  Random r{seed};
  long created[10] = {0};
  for (long m = 0, n = 5 + r.Int(40); m < n; ++m) {
    long code = 2 + r.Int(25);
    long kind = KvSceneMessageKind(code);
    KvArgList args;
    for (long i = 0, c = r.Int(6); i < c; ++i)
      args.Add(Value(r, 0));
    std::string word = r.Int(2) ? r.Word() : r.Text();
    char *name = &word[0];
    if (KvSceneMessageFormOf(code) == KV_FORM_HANDLE && created[kind] == 0)
      code = KV_MSG_LIGHT_BEGIN;
    if (code == KV_MSG_RENDER && created[KV_KIND_CAMERA] == 0)
      code = KV_MSG_RADIOSITY;
    long h = kind >= 0 ? r.Int(created[kind] ? created[kind] : 1) : 0;
    switch (code) {
      case KV_MSG_NEW_CAMERA:
        p.NewCamera(name, args);
        break;
      case KV_MSG_NEW_IMAGER:
        p.NewImager(name, args);
        break;
      case KV_MSG_NEW_INTERFACE:
        p.NewInterface(name, args);
        break;
      case KV_MSG_NEW_INTERIOR:
        p.NewInterior(name, args);
        break;
      case KV_MSG_NEW_LIGHT:
        p.NewLight(name, args);
        break;
      case KV_MSG_NEW_MATERIAL:
        p.NewMaterial(name, args);
        break;
      case KV_MSG_NEW_OBJECT:
        p.NewObject(name, args);
        break;
      case KV_MSG_NEW_PATTERN:
        p.NewPattern(name, args);
        break;
      case KV_MSG_NEW_TEXTURE:
        p.NewTexture(name);
        break;
      case KV_MSG_NEW_TRIMMER:
        p.NewTrimmer(name, args);
        break;
      case KV_MSG_IMAGER_BEGIN:
        p.ImagerBegin(h);
        break;
      case KV_MSG_IMAGER_END:
        p.ImagerEnd();
        break;
      case KV_MSG_INTERIOR_BEGIN:
        p.InteriorBegin(h);
        break;
      case KV_MSG_INTERIOR_END:
        p.InteriorEnd();
        break;
      case KV_MSG_LIGHT_ON:
        p.LightOn(h);
        break;
      case KV_MSG_LIGHT_OFF:
        p.LightOff(h);
        break;
      case KV_MSG_LIGHT_BEGIN:
        p.LightBegin();
        break;
      case KV_MSG_LIGHT_END:
        p.LightEnd();
        break;
      case KV_MSG_MATERIAL_BEGIN:
        p.MaterialBegin(h);
        break;
      case KV_MSG_MATERIAL_END:
        p.MaterialEnd();
        break;
      case KV_MSG_ADD_OBJECT:
        p.AddObject(h);
        break;
      case KV_MSG_TRANSFORM_BEGIN:
        p.TransformBegin(Math<KvTransform>(r));
        break;
      case KV_MSG_TRANSFORM_END:
        p.TransformEnd();
        break;
      case KV_MSG_RADIOSITY:
        p.Radiosity();
        break;
      case KV_MSG_RENDER:
        p.Render(h, r.Int(4000), r.Int(4000), r.Real(), r.Real(), r.Real(), r.Real());
        break;
    }
    if (code >= KV_MSG_NEW_CAMERA && code <= KV_MSG_NEW_TRIMMER)
      ++created[kind];
  }
}

TEST(SceneStreamRoundTrip, BothFormsReplayToThemselvesAndToEachOther) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    BytesOB bytes;
    StringOA text;
    {
      KvBinarySceneProxy b(&bytes);
      RandomScene(b, seed);
      KvASCIISceneProxy t(&text);
      RandomScene(t, seed);
    }
    BytesOB bytesAgain, bytesFromText;
    StringOA textAgain, textFromBytes;
    {
      KvBinarySceneProxy b1(&bytesAgain), b2(&bytesFromText);
      KvASCIISceneProxy t1(&textAgain), t2(&textFromBytes);
      BytesIB in1(bytes.bytes), in2(bytes.bytes);
      StringIA in3(text.text), in4(text.text);
      KvBinaryServer(&in1, &b1);
      KvBinaryServer(&in2, &t2);
      KvASCIIServer(&in3, &t1);
      KvASCIIServer(&in4, &b2);
    }
    ASSERT_EQ(bytesAgain.bytes, bytes.bytes);
    ASSERT_EQ(textAgain.text, text.text);
    ASSERT_EQ(textFromBytes.text, text.text);
    ASSERT_EQ(bytesFromText.bytes, bytes.bytes);
  }
}

}  // namespace
