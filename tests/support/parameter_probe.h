// What each registered type's factory accepts, asked of the factory itself:
// the parameter names it tests (through KvParameterIs, while a probe is
// installed, on a list whose one name it does not know) and, for each name,
// the value forms that it takes (a form fits when the factory reads the
// values and goes on with the entry after them without a word about the
// parameter's type).
#pragma once

#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"

namespace kvtest {

// The element kinds in the order the scene registers their factories.
enum class ElementKind {
  camera,
  imager,
  interface,
  interior,
  light,
  material,
  pattern,
  object,
  trimmer
};

struct RegisteredType {
  ElementKind kind;
  const char *kindName;
  const char *type;
  const char *factoryClass;
  bool built;  // false for a placeholder that reports "not available"
};

template <class Base>
void AddTypes(std::vector<RegisteredType> &out, ElementKind kind, const char *kindName,
              const KvFactoryEntry<Base> *entries, long count) {
  for (long i = 0; i < count; i++)
    out.push_back(
        {kind, kindName, entries[i].type, entries[i].factoryClass, entries[i].make != nullptr});
}

// Every registered type, walked from the registry's own tables.
inline std::vector<RegisteredType> RegisteredTypes() {
  std::vector<RegisteredType> t;
  AddTypes(t, ElementKind::camera, "camera", KvCameraRegistry, KvCameraRegistryCount);
  AddTypes(t, ElementKind::imager, "imager", KvImagerRegistry, KvImagerRegistryCount);
  AddTypes(t, ElementKind::interface, "interface", KvInterfaceRegistry, KvInterfaceRegistryCount);
  AddTypes(t, ElementKind::interior, "interior", KvInteriorRegistry, KvInteriorRegistryCount);
  AddTypes(t, ElementKind::light, "light", KvLightRegistry, KvLightRegistryCount);
  AddTypes(t, ElementKind::material, "material", KvMaterialRegistry, KvMaterialRegistryCount);
  AddTypes(t, ElementKind::pattern, "pattern", KvPatternRegistry, KvPatternRegistryCount);
  AddTypes(t, ElementKind::object, "object", KvObjectRegistry, KvObjectRegistryCount);
  AddTypes(t, ElementKind::trimmer, "trimmer", KvTrimmerRegistry, KvTrimmerRegistryCount);
  return t;
}

// Makes an element of the type with the list; its handle, or -1.
inline long MakeElement(KvScene &scene, ElementKind kind, const char *type, const KvArgList &args) {
  switch (kind) {
    case ElementKind::camera:
      return scene.NewCamera(type, args);
    case ElementKind::imager:
      return scene.NewImager(type, args);
    case ElementKind::interface:
      return scene.NewInterface(type, args);
    case ElementKind::interior:
      return scene.NewInterior(type, args);
    case ElementKind::light:
      return scene.NewLight(type, args);
    case ElementKind::material:
      return scene.NewMaterial(type, args);
    case ElementKind::pattern:
      return scene.NewPattern(type, args);
    case ElementKind::object:
      return scene.NewObject(type, args);
    case ElementKind::trimmer:
      return scene.NewTrimmer(type, args);
  }
  return -1;
}

// A name no factory accepts.
inline const char *ProbeName() { return "\x01probe"; }

// The reports of the factory being probed.
inline std::vector<std::string> &ProbeReports() {
  static std::vector<std::string> reports;
  return reports;
}
inline long &ProbeFaults() {
  static long faults;
  return faults;
}
inline void ProbeRecord(const KvError &e) {
  ProbeReports().push_back(e.GetString());
  ProbeFaults() += e.GetLevel() == 1;
}

// Two elements of each kind a parameter may name by handle, so that the
// handles 0 and 1 of those kinds name elements made before the one probed.
inline void AddHandleTargets(KvScene &scene) {
  KvArgList none;
  KvArgList loop;
  loop.Add(KvArgType("curves"));
  loop.Add(KvArgType(0L));
  for (int k = 0; k < 2; k++) {
    scene.NewPattern("identity", none);
    scene.NewMaterial("diffuse", none);
    scene.NewInterior("standard", none);
    scene.NewObject("sphere", none);
    scene.NewImager("film", none);
    scene.NewTrimmer("nurbs-loop", loop);
  }
}

// A scene for probing: a recording handler and the handle targets.
struct ProbeScene {
  KvScene scene{1024};
  ProbeScene() {
    scene.SetErrorHandler(ProbeRecord);
    AddHandleTargets(scene);
  }
  ~ProbeScene() { KvDeleteCameras(&scene); }
};

// The names the type's factory accepts, in the order it tests them.
inline std::vector<std::string> ProbeNames(KvScene &scene, const RegisteredType &t) {
  KvArgList list;
  list.Add(KvArgType(ProbeName()));
  KvParameterProbe probe;
  ProbeReports().clear();
  MakeElement(scene, t.kind, t.type, list);
  return probe.Names();
}

// A value form: one letter per entry.  F a float, I an int, V a vector3,
// W a vector2.
struct ValueForm {
  const char *letters;
};

// The forms tried, the longer after the shorter they extend.
inline const std::vector<ValueForm> &TriedForms() {
  static const std::vector<ValueForm> forms = {
      {"F"},   {"FF"},   {"FFF"}, {"FFFF"}, {"FFFFFF"}, {"FFFFFFFF"}, {"I"},   {"II"},
      {"III"}, {"IIII"}, {"V"},   {"VV"},   {"VVV"},    {"VVVV"},     {"W"},   {"WW"},
      {"WWW"}, {"WWWW"}, {"FI"},  {"FIF"},  {"IF"},     {"IFF"},      {"IIF"}, {"IIFF"},
      {"IV"},  {"IVV"},  {"FV"},  {"FVV"},  {"VF"},     {"FII"},      {"VI"},  {"FFI"},
  };
  return forms;
}

// The ordinary value of an entry of the letter, used where no extreme is
// put: small, positive, and a handle of an element made before.
inline KvArgType PlainValue(char letter) {
  switch (letter) {
    case 'F':
      return KvArgType(0.5);
    case 'I':
      return KvArgType(1L);
    case 'V':
      return KvArgType(KvVector3(0.5, 0.25, 0.75));
    default:
      return KvArgType(KvVector2(0.5, 0.25));
  }
}

// Whether the reports of making an element with [name, form values, probe
// name] show that the factory read the values as the parameter's: nothing
// was read as a name that is not one, nothing said the parameter's values
// have the wrong type, and the walk went on at the probe name.
inline bool FormFits(const std::vector<std::string> &reports, const std::string &name) {
  bool reached = false;
  std::string quoted = "\"" + name + "\"";
  for (const std::string &r : reports) {
    if (r.find("parameter id") != std::string::npos)
      return false;
    if (r.find("wrong") != std::string::npos && r.find(quoted) != std::string::npos)
      return false;
    if (r.find("unknown parameter") != std::string::npos) {
      if (r.find(ProbeName()) == std::string::npos)
        return false;
      reached = true;
    }
  }
  return reached;
}

// The forms of the parameter's values that the factory takes, leaving out a
// form that is the start of a longer one taken as well (an optional value
// after the first).
inline std::vector<std::string> ProbeForms(KvScene &scene, const RegisteredType &t,
                                           const std::string &name) {
  std::vector<std::string> fits;
  for (const ValueForm &f : TriedForms()) {
    KvArgList list;
    list.Add(KvArgType(name.c_str()));
    for (const char *c = f.letters; *c; c++)
      list.Add(PlainValue(*c));
    list.Add(KvArgType(ProbeName()));
    ProbeReports().clear();
    MakeElement(scene, t.kind, t.type, list);
    if (FormFits(ProbeReports(), name))
      fits.push_back(f.letters);
  }
  std::vector<std::string> longest;
  for (const std::string &f : fits) {
    bool extended = false;
    for (const std::string &g : fits)
      extended = extended || (g.size() > f.size() && g.compare(0, f.size(), f) == 0);
    if (!extended)
      longest.push_back(f);
  }
  return longest;
}

// Adds the parameter with its values in the form: the plain values, or the
// one given at entry `entry` (-1 for none).
inline void AddParameter(KvArgList &list, const std::string &name, const std::string &form,
                         long entry = -1, const KvArgType &value = KvArgType()) {
  list.Add(KvArgType(name.c_str()));
  for (size_t k = 0; k < form.size(); k++)
    list.Add(static_cast<long>(k) == entry ? value : PlainValue(form[k]));
}

// Of the given (name, form) parameters, those that can all be given at
// their plain values together: a parameter that makes the factory report
// more faults than the ones before it did (a size without its points, say)
// is left out.
inline std::vector<std::pair<std::string, std::string>> PlainParameters(
    KvScene &scene, const RegisteredType &t,
    const std::vector<std::pair<std::string, std::string>> &params) {
  std::vector<std::pair<std::string, std::string>> kept;
  KvArgList list;
  auto faults = [&](const KvArgList &l) {
    ProbeReports().clear();
    ProbeFaults() = 0;
    MakeElement(scene, t.kind, t.type, l);
    return ProbeFaults();
  };
  long base = faults(list);
  for (const auto &p : params) {
    KvArgList tried = list;
    AddParameter(tried, p.first, p.second);
    long f = faults(tried);
    if (f <= base) {
      list = tried;
      base = f;
      kept.push_back(p);
    }
  }
  return kept;
}

}  // namespace kvtest
