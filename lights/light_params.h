// KvLightParameterWalk: the walk every light factory makes over its list of
// name and value entries.  A factory asks Next() for each name, tests it with
// Is() and reads the value with one typed form; a form whose entries are
// missing or of another kind reports "wrong type for \"<name>\" parameter"
// and the walk resumes at the entry right after the name.  Every report is a
// level-1 KvError with the factory's location, handed to the scene's
// installed error handler; no entry past the list is ever read.
#ifndef VADODURIV_LIGHTS_LIGHT_PARAMS_H
#define VADODURIV_LIGHTS_LIGHT_PARAMS_H

#include <string>

#include "foundation/error.h"
#include "foundation/vector.h"

class KvArgList;
class KvLight;
class KvPattern;
class KvScene;

// The bound of every coordinate of a light's positions in the scene (after
// the light's transform).  The light loops, shadow rays and photons square
// the distance from the light to the points they light; for points and
// lights within the bound those squares, and sums of a few, stay far inside
// the doubles, while a light at 1e155 would make them overflow and light
// nothing.
constexpr double KV_LIGHT_REACH = 1e150;

class KvLightParameterWalk {
 public:
  // Fetches the scene's error handler; construct the walk before the light.
  KvLightParameterWalk(KvScene *scene, const KvArgList &args, const char *location);
  // True when the list held a number that is not finite: each was reported
  // and the factory builds nothing.
  bool Refused() const { return refused_; }

  // Moves to the next name.  Entries in name position that are not strings
  // are reported as "wrong type for parameter id" and skipped.  False at the
  // end of the list.
  bool Next();
  // Whole-string, case-sensitive comparison with the current name.
  bool Is(const char *name) const;
  const char *Name() const { return name_; }

  // Value forms.  Each returns true and moves past its entries when they
  // exist and have the kinds; otherwise it reports the wrong type and
  // returns false, leaving the output untouched.
  bool Vector(KvVector3 &out);                           // one vector3
  // One vector3 of non-zero length (a direction); a vector whose length is
  // 0 is consumed and reported as "bad value for \"<name>\" parameter", and
  // one whose squared length overflows is divided by its largest component.
  bool NonZeroVector(KvVector3 &out);
  bool Vectors(KvVector3 *out, long count);              // `count` vector3 in a row
  bool Position(const KvLight *light, KvVector3 &out);   // point in the light's frame
  bool Direction(const KvLight *light, KvVector3 &out);  // direction in the light's frame
  bool Float(double &out);                               // one float
  bool Floats(double &a, double &b);                     // two floats ("wrong types for")
  bool Int(long &out);                                   // one int
  bool Byte(unsigned char &out);                         // one int, its low 8 bits
  bool Switch(unsigned char &out);                       // one int, 1 when not 0
  // A vector3 colour, each component kept within the largest factor
  // (foundation/factor_ceiling.h) with the clamp warning: the light a
  // surface receives is its colour times the surface's own factors.
  bool Color(KvVector3 &out);
  // A colour as above, or an int pattern handle (a handle outside the
  // scene's patterns is reported and not applied).
  bool ColorOrPattern(KvVector3 &color, KvPattern *&pattern);
  // True when every coordinate of the `count` points, in the scene's frame,
  // lies within KV_LIGHT_REACH in magnitude; otherwise reports
  // "position (x, y, z) has a coordinate beyond 1e+150" for the first point
  // that does not, and the factory makes no light.
  bool WithinReach(const KvVector3 *points, long count);
  // WithinReach for the four corners of a window or patch light.
  template <class Light>
  bool CornersWithinReach(const Light *light) {
    const KvVector3 corners[4] = {light->GetCorner(0), light->GetCorner(1), light->GetCorner(2),
                                  light->GetCorner(3)};
    return WithinReach(corners, 4);
  }
  // File name and mode: int (its low byte) or "save" (2) / "load" (1).
  bool File(std::string &file, unsigned char &mode);

  // Building blocks for the forms of a single factory.
  bool Has(long offset, long kind) const;   // entry at name + offset exists and has kind
  const char *StringAt(long offset) const;  // "" for an empty text
  void Take(long values);                   // moves past the name and `values` entries
  void WrongType();  // "wrong type for \"<name>\" parameter", resumes after the name
  void Unknown();    // "unknown parameter <name>\n", resumes after the name
  void Report(const std::string &message);  // any message, at the factory's location
  // A count that sizes work kept within [lo, hi]; one outside is reported
  // as a level-0 warning naming the parameter and the value used.
  long ClampCount(long value, long lo, long hi);

 private:
  bool refused_ = false;
  KvScene *scene_;
  const KvArgList &args_;
  const char *location_;
  KvErrorHandler handler_;
  long size_;
  long index_;  // the current name's entry
  long next_;   // where the walk goes on; equals index_ until the name is consumed
  const char *name_;
};

// Reads the current name of a light factory's walk when it is "decay" (float)
// or "shadows" (int, its low 8 bits), through the light's setter; false, with
// nothing read, for any other name.
template <class Light>
bool KvReadDecayParameter(KvLightParameterWalk &walk, Light *light) {
  if (!walk.Is("decay"))
    return false;
  double d;
  if (walk.Float(d))
    light->SetDecay(d);
  return true;
}

template <class Light>
bool KvReadShadowsParameter(KvLightParameterWalk &walk, Light *light) {
  if (!walk.Is("shadows"))
    return false;
  unsigned char s;
  if (walk.Byte(s))
    light->SetShadows(s);
  return true;
}

#endif
