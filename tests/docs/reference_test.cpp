// docs/reference.md agrees with the factories: every registered type has its
// section under its kind's heading, every parameter name the factory accepts
// has a row in that section's table, and every row names a parameter the
// factory accepts.  The names are asked of the factories themselves
// (tests/support/parameter_probe.h).  A small reference in the test shows
// the reading and both directions of disagreement.  A float or vector
// parameter's range cell that says "clamped" or "not checked" says what
// the factory does with 1e300 and -1e300.  The README's example index has a
// row for every script in examples/ and counts them right.  The "default"
// interface's advice on the irradiance cache's dots names the settings as
// the interface has them.  The sentences on tiles of a frame give the
// camera's bucket grids, and the README's cost of a camera is what a camera
// holds of the heap.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "camera/pinhole.h"
#include "gi/default_interface.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/heap_in_use.h"
#include "tests/support/parameter_probe.h"
#include "tests/support/reports.h"

using kvtest::RegisteredType;

namespace {

// The kind headings, in order, and the registry's name of each kind.
const char *const kKindHeadings[][2] = {
    {"Cameras", "camera"},     {"Imagers", "imager"}, {"Interfaces", "interface"},
    {"Interiors", "interior"}, {"Lights", "light"},   {"Materials", "material"},
    {"Patterns", "pattern"},   {"Objects", "object"}, {"Trimmers", "trimmer"},
};

// One row of a parameter table: its cells, split at " | ".
struct Row {
  std::string kind, type, name, values, range;
};

struct Reference {
  // kind -> type -> parameter names of its table, in order.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> types;
  std::vector<Row> rows;
  std::vector<std::string> problems;
};

// The cells of a table line "| a | b | c |", without the outer bars.
std::vector<std::string> Cells(const std::string &line) {
  std::vector<std::string> out;
  size_t at = 2;
  while (at <= line.size()) {
    size_t end = line.find(" | ", at);
    if (end == std::string::npos) {
      end = line.size() >= 2 && line.compare(line.size() - 2, 2, " |") == 0 ? line.size() - 2
                                                                            : line.size();
      out.push_back(line.substr(at, end - at));
      break;
    }
    out.push_back(line.substr(at, end - at));
    at = end + 3;
  }
  return out;
}

// A line `### "name"` gives the name; anything else gives "".
std::string TypeHeading(const std::string &line) {
  const std::string start = "### \"";
  if (line.compare(0, start.size(), start) != 0 || line.size() < start.size() + 2 ||
      line.back() != '"')
    return "";
  std::string name = line.substr(start.size(), line.size() - start.size() - 1);
  return name.find('"') == std::string::npos ? name : "";
}

Reference Parse(std::istream &in) {
  Reference r;
  std::string line, kind, type;
  size_t nextKind = 0;
  std::map<std::string, std::vector<std::string>> *kindTypes = nullptr;
  std::vector<std::string> *rows = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.compare(0, 3, "## ") == 0) {
      std::string heading = line.substr(3);
      kind.clear();
      kindTypes = nullptr;
      rows = nullptr;
      for (size_t k = 0; k < sizeof kKindHeadings / sizeof kKindHeadings[0]; k++) {
        if (heading != kKindHeadings[k][0])
          continue;
        kind = kKindHeadings[k][1];
        if (k < nextKind)
          r.problems.push_back("kind heading \"## " + heading + "\" out of order or repeated");
        nextKind = k + 1;
        kindTypes = &r.types[kind];
      }
    } else if (line.compare(0, 4, "### ") == 0) {
      rows = nullptr;
      type = TypeHeading(line);
      if (type.empty() || !kindTypes)
        continue;
      if (kindTypes->count(type))
        r.problems.push_back(kind + " \"" + type + "\" has two sections");
      rows = &(*kindTypes)[type];
    } else if (rows && line.compare(0, 3, "| \"") == 0) {
      size_t end = line.find('"', 3);
      if (end == std::string::npos)
        continue;
      rows->push_back(line.substr(3, end - 3));
      std::vector<std::string> cells = Cells(line);
      if (cells.size() == 5)
        r.rows.push_back({kind, type, rows->back(), cells[1], cells[4]});
      else
        r.problems.push_back(kind + " \"" + type + "\" row \"" + rows->back() + "\" has " +
                             std::to_string(cells.size()) + " cells, not 5");
    }
  }
  return r;
}

// Whether making the element with the name alone reports it as unknown.
bool ReportsUnknown(KvScene &scene, const RegisteredType &t, const std::string &name) {
  KvArgList list;
  list.Add(KvArgType(name.c_str()));
  kvtest::ProbeReports().clear();
  kvtest::MakeElement(scene, t.kind, t.type, list);
  for (const std::string &r : kvtest::ProbeReports())
    if (r == "unknown parameter " + name + "\n" || r == "unknown parameter " + name)
      return true;
  return false;
}

// Whether the type's factory takes the name: making the element with it
// does not report it as unknown, while a name no factory knows is.  A
// factory that reports no name (one that reads nothing of its list) takes
// none.
bool Accepts(KvScene &scene, const RegisteredType &t, const std::string &name) {
  return ReportsUnknown(scene, t, kvtest::ProbeName()) && !ReportsUnknown(scene, t, name);
}

// Every disagreement between the reference and the registered factories.
std::vector<std::string> Disagreements(const Reference &ref,
                                       const std::vector<RegisteredType> &types) {
  std::vector<std::string> out = ref.problems;
  kvtest::ProbeScene probe;
  std::set<std::pair<std::string, std::string>> registered;
  for (const RegisteredType &t : types) {
    std::string what = std::string(t.kindName) + " \"" + t.type + "\"";
    registered.insert({t.kindName, t.type});
    auto kind = ref.types.find(t.kindName);
    if (kind == ref.types.end() || !kind->second.count(t.type)) {
      out.push_back(what + " has no section");
      continue;
    }
    const std::vector<std::string> &rows = kind->second.at(t.type);
    std::vector<std::string> names =
        t.built ? kvtest::ProbeNames(probe.scene, t) : std::vector<std::string>();
    for (const std::string &n : names)
      if (std::find(rows.begin(), rows.end(), n) == rows.end())
        out.push_back(what + " accepts \"" + n + "\", which its table lacks");
    for (const std::string &n : rows)
      if (std::find(names.begin(), names.end(), n) == names.end() &&
          (!t.built || !Accepts(probe.scene, t, n)))
        out.push_back(what + " does not accept \"" + n + "\", which its table lists");
  }
  for (const auto &kind : ref.types)
    for (const auto &type : kind.second)
      if (!registered.count({kind.first, type.first}))
        out.push_back(kind.first + " \"" + type.first + "\" has a section but is not registered");
  return out;
}

// Registered types for the small reference: a point light, the pattern
// that ignores every name, and a sphere.
std::vector<RegisteredType> SmallRegistry() {
  std::vector<RegisteredType> out;
  for (const RegisteredType &t : kvtest::RegisteredTypes())
    if ((std::string(t.kindName) == "object" && std::string(t.type) == "sphere") ||
        (std::string(t.kindName) == "light" && std::string(t.type) == "point") ||
        (std::string(t.kindName) == "pattern" && std::string(t.type) == "identity"))
      out.push_back(t);
  return out;
}

const char *const kSmallReference = R"(# Reference
Free text before the kinds; "### \"x\"" in prose is no heading.

## Lights
Lights light the scene.

### "point"
An omnidirectional light.

| parameter | values | default | meaning and units | range and outside it |
|---|---|---|---|---|
| "color" | vector3 | (1, 1, 1) | colour | any |
| "position" | vector3 | (0, 0, 0) | where it is | finite |
| "decay" | float | 0 | fall-off exponent | finite |
| "shadows" | int | 1 | casts shadows | low 8 bits |

Surprises:
- | "not-a-row" is not read: it does not start the line.

## Patterns

### "identity"
Passes everything through; no parameters.

## Objects

### "sphere"
A sphere at the origin.

| parameter | values | default | meaning and units | range and outside it |
|---|---|---|---|---|
| "radius" | float | 1.0 | radius | > 0 |
| "region" | 2 vector2 | (0, 0) (1, 1) | part of the surface | [0, 1] |
| "texture" | 4 vector2 | corners | texture corners | any |
)";

std::vector<std::string> Check(const std::string &text) {
  std::istringstream in(text);
  return Disagreements(Parse(in), SmallRegistry());
}

// The scripts in the folder: every .py file but the shared helpers
// (*_util.py), sorted.
std::vector<std::string> ExampleScripts(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      auto endsWith = [&](const std::string &tail) {
        return name.size() >= tail.size() &&
               name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
      };
      if (endsWith(".py") && !endsWith("_util.py"))
        out.push_back(name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every disagreement between the README's example index and the scripts: a
// script without its row (a line "| `name.py` | ..."), a row without its
// script, and a count ("`examples/`: N complete scripts") that is not
// theirs.
std::vector<std::string> ExampleIndexProblems(const std::string &readme,
                                              const std::vector<std::string> &scripts) {
  std::vector<std::string> out, rows;
  std::istringstream in(readme);
  std::string line;
  const std::string countLead = "`examples/`: ";
  long count = -1;
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "| `") == 0) {
      size_t end = line.find('`', 3);
      if (end != std::string::npos && line.compare(end, 3, "` |") == 0)
        rows.push_back(line.substr(3, end - 3));
    }
    size_t lead = line.find(countLead);
    if (lead != std::string::npos && line.find(" complete scripts", lead) != std::string::npos)
      count = std::atol(line.c_str() + lead + countLead.size());
  }
  for (const std::string &s : scripts)
    if (std::find(rows.begin(), rows.end(), s) == rows.end())
      out.push_back("examples/" + s + " has no row in the example index");
  for (const std::string &r : rows)
    if (r.size() > 3 && r.compare(r.size() - 3, 3, ".py") == 0 &&
        std::find(scripts.begin(), scripts.end(), r) == scripts.end())
      out.push_back("the example index has a row for " + r + ", which examples/ lacks");
  if (count != static_cast<long>(scripts.size()))
    out.push_back("the README counts " + std::to_string(count) + " scripts; examples/ has " +
                  std::to_string(scripts.size()));
  return out;
}

// The range cells against the factories: a float or vector parameter whose
// row says "clamped" warns `value V of "<name>" parameter clamped to U` when
// given 1e300 or -1e300 (every number of its values, each component of a
// vector, at once), and one whose row says "not checked" (and nothing of a
// clamp) warns at neither.

// What a type needs to be made at all; the parameter under test follows.
struct Needs {
  const char *kind, *type;
  std::vector<std::pair<const char *, std::vector<KvArgType>>> list;
};

const std::vector<Needs> &TypeNeeds() {
  static const KvVector3 grid[16] = {
      {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 1}, {2, 1, 1}, {3, 1, 0},
      {0, 2, 0}, {1, 2, 1}, {2, 2, 1}, {3, 2, 0}, {0, 3, 0}, {1, 3, 0}, {2, 3, 0}, {3, 3, 0}};
  static const KvVector3 loop[3] = {{0, 0, 1}, {1, 0, 1}, {0, 0, 1}};
  static const double knots[4] = {0, 0, 1, 1}, loopKnots[5] = {0, 0, 0, 1, 1}, from[1] = {0},
                      to[1] = {1};
  static const long loopSize[1] = {3}, loopDegree[1] = {1};
  static const std::vector<Needs> needs = {
      {"object", "bspline", {{"size", {4L, 4L}}, {"points", {KvArgType(16, grid)}}}},
      {"object",
       "nurbs",
       {{"size", {2L, 2L}},
        {"degree", {1L, 1L}},
        {"points", {KvArgType(4, grid)}},
        {"knots", {KvArgType(4, knots), KvArgType(4, knots)}}}},
      {"trimmer",
       "nurbs-loop",
       {{"curves", {1L}},
        {"size", {KvArgType(1, loopSize)}},
        {"degree", {KvArgType(1, loopDegree)}},
        {"points", {KvArgType(3, loop)}},
        {"knots", {KvArgType(5, loopKnots)}},
        {"min", {KvArgType(1, from)}},
        {"max", {KvArgType(1, to)}}}},
  };
  return needs;
}

// An int entry of a parameter's form that must differ from the plain 1 for
// its numbers to be read.
struct IntEntry {
  const char *kind, *type, *name;
  long value;
};
const IntEntry kIntEntries[] = {
    // 0 fixes the planes at the two distances; 1 keeps automatic planes,
    // which ignore them.
    {"camera", "pinhole", "clipping", 0},
};

// Rows whose "clamped" is of an int of the parameter, not of its numbers,
// which are taken as they are.
struct RowName {
  const char *kind, *type, *name;
};
const RowName kIntClamps[] = {
    // The count of caches and their entries; the tolerances are not checked.
    {"interface", "default", "caching"},
    // The photons of one estimate (its second int); the radii are not checked.
    {"interface", "default", "photon-clustering"},
};

KvArgList NeedsOf(const RegisteredType &t, const std::string &skip) {
  KvArgList list;
  for (const Needs &n : TypeNeeds())
    if (std::string(n.kind) == t.kindName && std::string(n.type) == t.type)
      for (const auto &p : n.list) {
        if (skip == p.first)
          continue;
        list.Add(KvArgType(p.first));
        for (const KvArgType &v : p.second)
          list.Add(v);
      }
  return list;
}

bool SaysClamped(const std::string &range) { return range.find("clamped") != std::string::npos; }

// Whether a values cell names floats or vectors outside arrays and matrices.
bool ValuesSayNumbers(const std::string &values) {
  return values.find("array") == std::string::npos && values.find("matrix") == std::string::npos &&
         (values.find("float") != std::string::npos || values.find("vector") != std::string::npos ||
          values.find("colour") != std::string::npos);
}

// The value forms of the parameter with a float or vector entry.
std::vector<std::string> NumberForms(KvScene &scene, const RegisteredType &t,
                                     const std::string &name) {
  std::vector<std::string> out;
  for (const std::string &f : kvtest::ProbeForms(scene, t, name))
    if (f.find_first_of("FVW") != std::string::npos)
      out.push_back(f);
  return out;
}

struct Outcome {
  bool made, warned;
  std::string said;  // every report, for a failing row
};

// The element made from its needs and the parameter in the form, every
// number of it `big`.
Outcome MakeWith(KvScene &scene, const RegisteredType &t, const std::string &name,
                 const std::string &form, double big) {
  KvArgType intEntry = kvtest::PlainValue('I');
  for (const IntEntry &e : kIntEntries)
    if (std::string(e.kind) == t.kindName && std::string(e.type) == t.type && name == e.name)
      intEntry = KvArgType(e.value);
  KvArgList list = NeedsOf(t, name);
  list.Add(KvArgType(name.c_str()));
  for (char c : form)
    list.Add(c == 'F'   ? KvArgType(big)
             : c == 'V' ? KvArgType(KvVector3(big, big, big))
             : c == 'W' ? KvArgType(KvVector2(big, big))
             : c == 'I' ? intEntry
                        : kvtest::PlainValue(c));
  kvtest::ProbeReports().clear();
  Outcome o{kvtest::MakeElement(scene, t.kind, t.type, list) >= 0, false, ""};
  for (const std::string &r : kvtest::ProbeReports()) {
    o.warned = o.warned || r.find("of \"" + name + "\" parameter clamped to") != std::string::npos;
    o.said += " [" + r + "]";
  }
  return o;
}

// What of the parameter disagrees with its row, or "": a form that is not
// made where the row refuses nothing, or a warning at 1e300 or -1e300 in
// any of its forms where the row says "not checked", or in none where it
// says "clamped".
std::string RangeDisagreement(KvScene &scene, const RegisteredType &t, const Row &row,
                              const std::vector<std::string> &forms) {
  std::string what = row.kind + " \"" + row.type + "\" \"" + row.name + "\"";
  bool warned = false;
  std::string said;
  for (const std::string &form : forms)
    for (double big : {1e300, -1e300}) {
      Outcome o = MakeWith(scene, t, row.name, form, big);
      if (!o.made && row.range.find("refused") == std::string::npos)
        return what + " form " + form + " not made at " + (big > 0 ? "1e300" : "-1e300") +
               ", though its row refuses nothing:" + o.said;
      warned = warned || o.warned;
      said += o.said;
    }
  if (warned != SaysClamped(row.range))
    return what +
           (warned ? " clamped at 1e300 or -1e300, though its row says not checked:"
                   : " clamped at neither 1e300 nor -1e300, though its row says clamped:") +
           said;
  return "";
}

// Every row of a float or vector parameter whose range cell says
// "clamped" or "not checked" that the factory contradicts, every such row
// whose float or vector forms the probe does not find, and every type with
// such rows that cannot be made from its needs (a placeholder included).
std::vector<std::string> RangeDisagreements(const Reference &ref) {
  std::vector<std::string> out;
  kvtest::ProbeScene probe;
  std::vector<RegisteredType> types = kvtest::RegisteredTypes();
  std::map<std::string, bool> made;
  for (const Row &row : ref.rows) {
    if (!SaysClamped(row.range) && row.range.find("not checked") == std::string::npos)
      continue;
    auto t = std::find_if(types.begin(), types.end(), [&](const RegisteredType &r) {
      return row.kind == r.kindName && row.type == r.type;
    });
    if (t == types.end())
      continue;
    bool intClamp = false;
    for (const RowName &u : kIntClamps)
      intClamp = intClamp || (row.kind == u.kind && row.type == u.type && row.name == u.name);
    if (intClamp)
      continue;
    std::string what = row.kind + " \"" + row.type + "\"";
    if (!made.count(what)) {
      kvtest::ProbeReports().clear();
      kvtest::ProbeFaults() = 0;
      made[what] = kvtest::MakeElement(probe.scene, t->kind, t->type, NeedsOf(*t, "")) >= 0 &&
                   kvtest::ProbeFaults() == 0;
      if (!made[what]) {
        out.push_back(what + " cannot be made from its needs:");
        for (const std::string &r : kvtest::ProbeReports())
          out.back() += " [" + r + "]";
      }
    }
    if (!made[what])
      continue;
    std::vector<std::string> forms = NumberForms(probe.scene, *t, row.name);
    if (forms.empty()) {
      if (ValuesSayNumbers(row.values))
        out.push_back(what + " \"" + row.name + "\" takes no float or vector form of its row");
      continue;
    }
    std::string d = RangeDisagreement(probe.scene, *t, row, forms);
    if (!d.empty())
      out.push_back(d);
  }
  return out;
}

// The bullet of the type's section that begins with `lead`, its lines
// joined by blanks; empty when there is none.
std::string SectionBullet(std::istream &in, const std::string &heading, const std::string &lead) {
  std::string line, bullet;
  bool inSection = false, inBullet = false;
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "## ") == 0 || line.compare(0, 4, "### ") == 0) {
      if (inBullet)
        break;
      inSection = line == heading;
      continue;
    }
    if (inBullet && (line.empty() || line.compare(0, 2, "- ") == 0))
      break;
    if (inSection && line.compare(0, lead.size(), lead) == 0)
      inBullet = true;
    if (inBullet)
      bullet += (bullet.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
  }
  return bullet;
}

// The numbers that follow the quoted name ("name" 0.05) in the text.
std::vector<double> ValuesAfter(const std::string &text, const std::string &name) {
  std::vector<double> out;
  const std::string key = "\"" + name + "\" ";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const char *start = text.c_str() + at + key.size();
    char *end = nullptr;
    double v = std::strtod(start, &end);
    if (end != start)
      out.push_back(v);
  }
  return out;
}

// The number that ends just before `suffix` in the text (commas and a
// point allowed), or -1.
double NumberBefore(const std::string &text, const std::string &suffix) {
  size_t end = text.find(suffix);
  if (end == std::string::npos)
    return -1;
  size_t start = end;
  while (start > 0 && (std::isdigit(static_cast<unsigned char>(text[start - 1])) ||
                       text[start - 1] == '.' || text[start - 1] == ','))
    --start;
  std::string digits;
  for (size_t i = start; i < end; i++)
    if (text[i] != ',')
      digits += text[i];
  return digits.empty() ? -1 : std::atof(digits.c_str());
}

// The text of a file of the source tree.
std::string SourceFile(const std::string &name) {
  std::ifstream in(std::string(VADODURIV_TEST_SOURCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A "pinhole" camera of an empty scene after a 256 x 192 render of the
// window, with its buckets as it laid them.
struct WindowRender {
  KvScene scene{1024};
  KvPinholeCamera *camera;
  WindowRender(const KvArgList &args, long x0, long y0, long x1, long y1) {
    camera = static_cast<KvPinholeCamera *>(scene.GetCamera(scene.NewCamera("pinhole", args)));
    testing::internal::CaptureStderr();
    scene.Render(0, 256, 192, x0, y0, x1, y1);
    testing::internal::GetCapturedStderr();
  }
  ~WindowRender() { KvDeleteCameras(&scene); }
};

}  // namespace

TEST(Reference, SmallReferenceAgreesAndEachDisagreementIsFound) {
  std::istringstream in(kSmallReference);
  Reference ref = Parse(in);
  EXPECT_EQ((std::vector<std::string>{"color", "position", "decay", "shadows"}),
            ref.types["light"]["point"]);
  EXPECT_EQ((std::vector<std::string>{"radius", "region", "texture"}),
            ref.types["object"]["sphere"]);
  EXPECT_TRUE(Check(kSmallReference).empty());

  std::string text = kSmallReference;
  auto replaced = [&](const std::string &from, const std::string &to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // A parameter the factory accepts is missing from the table.
  EXPECT_EQ(std::vector<std::string>{"light \"point\" accepts \"decay\", which its table lacks"},
            Check(replaced("| \"decay\" | float", "| decay | float")));
  // A row names a parameter the factory does not accept.
  EXPECT_EQ(
      std::vector<std::string>{"object \"sphere\" does not accept \"hole\", which its table lists"},
      Check(replaced("| \"texture\" |", "| \"hole\" | float | 0 | none | any |\n| \"texture\" |")));
  // A type without its section, and a section under the wrong kind.
  EXPECT_EQ((std::vector<std::string>{"object \"sphere\" has no section",
                                      "pattern \"sphere\" has a section but is not registered"}),
            Check(replaced("## Objects\n", "")));
  // A row of a type whose factory ignores every name: it takes none.
  EXPECT_EQ(
      std::vector<std::string>{
          "pattern \"identity\" does not accept \"scale\", which its table lists"},
      Check(replaced("no parameters.\n",
                     "no parameters.\n\n| \"scale\" | float | 1.0 | none | any |\n")));
  // Kind headings out of order.
  std::vector<std::string> swapped = Check(replaced("## Lights", "## Trimmers"));
  EXPECT_NE(swapped.end(), std::find(swapped.begin(), swapped.end(),
                                     "kind heading \"## Patterns\" out of order or repeated"));
}

TEST(Reference, EveryRegisteredTypeAndParameterIsInDocsReference) {
  std::string path = std::string(VADODURIV_TEST_SOURCE_DIR) + "/docs/reference.md";
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path << " is missing: the reference of every type and parameter";
  for (const std::string &d : Disagreements(Parse(in), kvtest::RegisteredTypes()))
    ADD_FAILURE() << d;
}

TEST(Reference, ExampleIndexProblemsAreFound) {
  const std::string readme =
      "- `examples/`: 2 complete scripts, indexed below.\n\n"
      "| script | what it shows | types |\n|---|---|---|\n"
      "| `room.py` | a room | \"sphere\" |\n| `knot.py` | a knot | \"mesh\" |\n";
  EXPECT_TRUE(ExampleIndexProblems(readme, {"knot.py", "room.py"}).empty());
  EXPECT_EQ((std::vector<std::string>{"examples/dust.py has no row in the example index",
                                      "the README counts 2 scripts; examples/ has 3"}),
            ExampleIndexProblems(readme, {"dust.py", "knot.py", "room.py"}));
  EXPECT_EQ(
      (std::vector<std::string>{"the example index has a row for knot.py, which examples/ lacks",
                                "the README counts 2 scripts; examples/ has 1"}),
      ExampleIndexProblems(readme, {"room.py"}));
}

TEST(Reference, EveryExampleScriptHasItsRowInTheReadme) {
  std::string path = std::string(VADODURIV_TEST_SOURCE_DIR) + "/README.md";
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path << " is missing";
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> scripts =
      ExampleScripts(std::string(VADODURIV_TEST_SOURCE_DIR) + "/examples");
  ASSERT_FALSE(scripts.empty());
  for (const std::string &d : ExampleIndexProblems(text.str(), scripts))
    ADD_FAILURE() << d;
}

TEST(Reference, RangeCellsThatMisstateAClampAreFound) {
  const std::string head =
      "## Lights\n\n### \"point\"\n\n| parameter | values | default | meaning | range |\n"
      "|---|---|---|---|---|\n";
  struct Case {
    const char *row;
    std::vector<std::string> found;
  } cases[] = {
      {"| \"color\" | vector3 | (1, 1, 1) | colour | beyond 1e9 clamped |", {}},
      {"| \"color\" | vector3 | (1, 1, 1) | colour | not checked |",
       {"light \"point\" \"color\" clamped at 1e300 or -1e300, though its row says not checked"}},
      {"| \"decay\" | float | 0 | fall-off | not checked |", {}},
      {"| \"decay\" | float | 0 | fall-off | clamped |",
       {"light \"point\" \"decay\" clamped at neither 1e300 nor -1e300, though its row says "
        "clamped"}},
      // Neither word: the row is not the test's.
      {"| \"decay\" | float | 0 | fall-off | finite |", {}},
      // A row that gives numbers to a parameter that takes none.
      {"| \"shadows\" | float | 1 | casts shadows | not checked |",
       {"light \"point\" \"shadows\" takes no float or vector form of its row"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    std::istringstream in(head + c.row + "\n");
    std::vector<std::string> found = RangeDisagreements(Parse(in));
    for (std::string &f : found)
      f = f.substr(0, f.find(':'));
    EXPECT_EQ(c.found, found);
  }
}

TEST(Reference, RangeCellsSayWhereFactoriesClampAHugeValue) {
  std::string path = std::string(VADODURIV_TEST_SOURCE_DIR) + "/docs/reference.md";
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path << " is missing";
  for (const std::string &d : RangeDisagreements(Parse(in)))
    ADD_FAILURE() << d;
}

TEST(Reference, IrradianceCacheDotsAdviceNamesTheDefaults) {
  std::ifstream in(std::string(VADODURIV_TEST_SOURCE_DIR) + "/docs/reference.md");
  std::string advice =
      SectionBullet(in, "### \"default\"", "- At the default \"radiosity-samples\" ");
  ASSERT_FALSE(advice.empty()) << "the \"default\" interface says nothing of the cache's dots";
  EXPECT_NE(std::string::npos, advice.find("dots"));
  KvScene scene(1024);
  const KvDefaultInterface *d = KvGetDefaultInterface(&scene);
  // The default first, then the larger counts that clear the dots.
  std::vector<double> samples = ValuesAfter(advice, "radiosity-samples");
  ASSERT_GE(samples.size(), 2u) << advice;
  EXPECT_EQ(double(d->radiositySamples), samples[0]);
  for (size_t i = 1; i < samples.size(); i++) {
    EXPECT_GT(samples[i], samples[i - 1]);
    EXPECT_LE(samples[i], 4096.0);
  }
  // A threshold and a reuse distance below the defaults.
  std::vector<double> thresholds = ValuesAfter(advice, "radiosity-threshold");
  std::vector<double> distances = ValuesAfter(advice, "radiosity-reuse-distance");
  EXPECT_FALSE(thresholds.empty() || distances.empty()) << advice;
  for (double t : thresholds)
    EXPECT_LT(t, d->radiosityThreshold);
  for (double r : distances)
    EXPECT_LT(r, d->reuseDistance);
}

// Both texts on tiles of a frame give the grids the camera lays its buckets
// on, the least side that keeps them, and the cache saved once.
TEST(Reference, TileSentencesGiveTheCamerasBucketGrids) {
  struct Text {
    const char *file, *heading, *lead;
  } texts[] = {
      {"README.md", "### Writing a client", "- **Tiles of a frame**"},
      {"docs/reference.md", "### \"pinhole\"", "- A window keeps the whole frame's pixels"},
  };
  for (const Text &t : texts) {
    SCOPED_TRACE(t.file);
    std::istringstream in(SourceFile(t.file));
    std::string said = SectionBullet(in, t.heading, t.lead);
    ASSERT_FALSE(said.empty()) << "no sentence on tiles of a frame";
    const double grid = NumberBefore(said, "-pixel grid");
    const double least = NumberBefore(said, " pixels wide and tall");
    const double zbuffer = NumberBefore(said, " pixels at the defaults");
    ASSERT_GT(grid, 0);
    ASSERT_GT(least, grid);
    // A window of the least side, on the grid, has the frame's buckets; a
    // pixel less, and they are smaller.
    const long g = static_cast<long>(grid), l = static_cast<long>(least);
    WindowRender fits(KvArgList(), g, g, g + l, g + l);
    EXPECT_EQ(g, fits.camera->rectWidth);
    EXPECT_EQ(g, fits.camera->rectHeight);
    WindowRender narrow(KvArgList(), g, g, g + l - 1, g + l);
    EXPECT_LT(narrow.camera->rectWidth, g);
    WindowRender zbuffered(kvtest::List({"zbuffer", 1L}), 0, 0, 1, 1);
    EXPECT_EQ(zbuffer, double(zbuffered.camera->bucketSide));
    for (const char *word : {"\"radiosity-file\"", "\"save\"", "\"load\""})
      EXPECT_NE(std::string::npos, said.find(word)) << word;
  }
}

// The README's cost of a camera is what one holds of the heap in a scene
// that renders through it, whatever the image size.
TEST(Reference, CameraCostInTheReadmeIsWhatACameraHolds) {
  std::istringstream in(SourceFile("README.md"));
  std::string said = SectionBullet(in, "## Using the library from C++", "- **Who frees what.**");
  const double kb = NumberBefore(said, " KB of heap");
  ASSERT_GT(kb, 0) << said;
  testing::internal::CaptureStderr();
  KvLocalSceneProxy proxy(1024);
  proxy.AddObject(proxy.NewObject(const_cast<char *>("sphere"), kvtest::List({"radius", 1.0})));
  auto frames = [&](int count, long width) {
    for (int i = 0; i < count; i++)
      proxy.Render(proxy.NewCamera(const_cast<char *>("pinhole"),
                                   kvtest::List({"eye", KvVector3(0.01 * i, -5, 1)})),
                   width, width * 3 / 4, 0.0, 0.0, 1.0, 1.0);
  };
  frames(10, 8);
  for (long width : {8L, 96L}) {
    const int count = 100;
    const size_t before = kvtest::HeapInUse();
    frames(count, width);
    const double perCamera = (double(kvtest::HeapInUse()) - double(before)) / count;
    EXPECT_NEAR(kb * 1024, perCamera, kb * 1024 / 3) << "bytes a camera holds at width " << width;
  }
  testing::internal::GetCapturedStderr();
}
