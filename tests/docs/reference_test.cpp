// docs/reference.md agrees with the factories: every registered type has its
// section under its kind's heading, every parameter name the factory accepts
// has a row in that section's table, and every row names a parameter the
// factory accepts.  The names are asked of the factories themselves
// (tests/support/parameter_probe.h).  A small reference in the test shows
// the reading and both directions of disagreement.  The README's example
// index has a row for every script in examples/ and counts them right.
// The "default" interface's advice on the irradiance cache's dots names the
// settings as the interface has them.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gi/default_interface.h"
#include "scene/scene.h"
#include "tests/support/parameter_probe.h"

using kvtest::RegisteredType;

namespace {

// The kind headings, in order, and the registry's name of each kind.
const char *const kKindHeadings[][2] = {
    {"Cameras", "camera"},     {"Imagers", "imager"}, {"Interfaces", "interface"},
    {"Interiors", "interior"}, {"Lights", "light"},   {"Materials", "material"},
    {"Patterns", "pattern"},   {"Objects", "object"}, {"Trimmers", "trimmer"},
};

struct Reference {
  // kind -> type -> parameter names of its table, in order.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> types;
  std::vector<std::string> problems;
};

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
      if (end != std::string::npos)
        rows->push_back(line.substr(3, end - 3));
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
