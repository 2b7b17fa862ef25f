// Every numeric parameter of every registered type, made with each extreme
// value in a tiny scene rendered at 8 x 8 pixels in a child process.  The
// parameters and their value forms are asked of the factories themselves
// (tests/support/parameter_probe.h).  Each child must end by itself within
// the bound, never by a signal, and either render finite pixels (colour,
// alpha and depth, as every stage of the chain left them; status 0) without
// the camera having to write a NaN sample as 0 or clamp one beyond single
// precision (an infinite one included), or end on the library's level-1
// report (status 1).  So a value a family's formulas
// cannot carry must be refused or clamped (with its warning) by the family
// itself, not left to the camera's last guard.  A failing row names the
// kind, type, parameter, form, entry and value.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "image/imager.h"
#include "image/texture.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/parameter_probe.h"

using kvtest::ElementKind;
using kvtest::RegisteredType;

namespace {

// Parameters known to be harmless at every value, left out to save time:
// (kind, type, name).
struct Harmless {
  const char *kind, *type, *name;
};
const Harmless kHarmless[] = {
    // The stage's one number is its inner imager's handle, checked against
    // the scene's imagers when it is made.
    {"imager", "pipe", "imager"},
};

bool IsHarmless(const RegisteredType &t, const std::string &name) {
  for (const Harmless &h : kHarmless)
    if (std::string(h.kind) == t.kindName && std::string(h.type) == t.type && name == h.name)
      return true;
  return false;
}

// Plain values of a type in place of the ordinary ones, for every run of
// the type (the parameter's own runs put the extreme in one entry and keep
// these in the others): the camera looks at the scene's ball from outside
// (the ordinary vectors put eye and aim at one point, a view every render
// refuses), traces its eye rays (the z-buffer path is met by the runs of
// "zbuffer" itself) and has its planes fixed from 0, so that an extreme far
// plane sets the depth range alone; the glitter stage counts glints in
// full.
struct PlainValues {
  const char *kind, *type, *name;
  std::vector<KvArgType> values;
};
const PlainValues kPlainValues[] = {
    {"imager", "glitter", "clamping", {KvArgType(0L)}},
    {"camera", "pinhole", "eye", {KvArgType(KvVector3(0, -5, 1))}},
    {"camera", "pinhole", "aim", {KvArgType(KvVector3(0, 0, 0))}},
    {"camera", "pinhole", "zbuffer", {KvArgType(0L)}},
    {"camera", "pinhole", "clipping", {KvArgType(0L), KvArgType(0.0), KvArgType(0.5)}},
};

// Parameters whose values also reach a path of their type that the plain
// values leave off: each of their runs is made again with another parameter
// set to open it.  The pixels' shape sizes the z-buffer path's dicing.
struct SecondPath {
  const char *kind, *type, *name;
  const char *other;
  KvArgType value;
};
const SecondPath kSecondPaths[] = {
    {"camera", "pinhole", "aspect", "zbuffer", KvArgType(1L)},
};

const PlainValues *PlainValuesOf(const RegisteredType &t, const std::string &name,
                                 const std::string &form) {
  for (const PlainValues &p : kPlainValues)
    if (std::string(p.kind) == t.kindName && std::string(p.type) == t.type && name == p.name &&
        p.values.size() == form.size())
      return &p;
  return nullptr;
}

const double kFloats[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 0.0, -1.0, 1e9, 2147483647.0,
                          // Finite, but past what most formulas carry: their
                          // squares, products and reciprocals overflow.
                          1e-300, -1e-300, 5e-324, 1e300, -1e300, 3.4e38, -2147483648.0};
const long kInts[] = {0, -1, 1000000000L, 2147483647L, -2147483648L, -1000000000L, -2};
// Vector components alone also take values just past where squares
// overflow though products with small numbers do not: far positions.
const double kVectorFloats[] = {1e155, -1e155};

typedef std::vector<std::pair<std::string, std::string>> Parameters;

// One run: the type's other parameters at their plain values, and the
// parameter's form with one entry (one component of a vector) made extreme.
struct Case {
  const RegisteredType *type;
  const Parameters *plain;
  std::string name, form;
  size_t entry;
  int component;
  double value;
  const SecondPath *second = nullptr;

  std::string Row() const {
    std::ostringstream s;
    s << type->kindName << " \"" << type->type << "\" \"" << name << "\" form " << form << " entry "
      << entry + 1;
    if (form[entry] == 'V' || form[entry] == 'W')
      s << " component "
        << "xyz"[component];
    s << " = " << value;
    if (second)
      s << " with \"" << second->other << "\" set";
    return s.str();
  }

  // The plain value of entry k of the parameter n in form f.
  KvArgType Plain(const std::string &n, const std::string &f, size_t k) const {
    const PlainValues *values = PlainValuesOf(*type, n, f);
    return values ? values->values[k] : kvtest::PlainValue(f[k]);
  }

  KvArgType Extreme() const {
    switch (form[entry]) {
      case 'F':
        return KvArgType(value);
      case 'I':
        return KvArgType(static_cast<long>(value));
      case 'V': {
        KvVector3 v = Plain(name, form, entry).GetVector3();
        (component == 0 ? v.x : component == 1 ? v.y : v.z) = value;
        return KvArgType(v);
      }
      default: {
        KvVector2 v = Plain(name, form, entry).GetVector2();
        (component == 0 ? v.x : v.y) = value;
        return KvArgType(v);
      }
    }
  }

  // The parameter with its plain values, and the extreme at `at` (-1: none).
  void Add(KvArgList &list, const std::string &n, const std::string &f, long at) const {
    list.Add(KvArgType(n.c_str()));
    if (second && n == second->other && f.size() == 1) {
      list.Add(second->value);
      return;
    }
    for (size_t k = 0; k < f.size(); k++)
      list.Add(static_cast<long>(k) == at ? Extreme() : Plain(n, f, k));
  }

  KvArgList List() const {
    KvArgList list;
    for (const auto &p : *plain)
      if (p.first != name)
        Add(list, p.first, p.second, -1);
    Add(list, name, form, static_cast<long>(entry));
    return list;
  }
};

std::vector<Case> MakeCases(const std::vector<RegisteredType> &types, std::deque<Parameters> &plain,
                            const std::string &only) {
  std::vector<Case> cases;
  kvtest::ProbeScene probe;
  for (const RegisteredType &t : types) {
    if (!t.built ||
        (std::string(t.kindName) + " \"" + t.type + "\"").find(only) == std::string::npos)
      continue;
    Parameters params;
    std::vector<std::pair<std::string, std::vector<std::string>>> forms;
    for (const std::string &name : kvtest::ProbeNames(probe.scene, t)) {
      forms.push_back({name, kvtest::ProbeForms(probe.scene, t, name)});
      // Plain values of a form with numbers rather than handles, where the
      // parameter takes both (a colour before a colour pattern).
      const std::vector<std::string> &f = forms.back().second;
      if (!f.empty())
        params.push_back({name, f.back()});
    }
    plain.push_back(kvtest::PlainParameters(probe.scene, t, params));
    for (const auto &f : forms) {
      if (IsHarmless(t, f.first))
        continue;
      for (const std::string &form : f.second) {
        for (size_t e = 0; e < form.size(); e++) {
          int components = form[e] == 'V' ? 3 : form[e] == 'W' ? 2 : 1;
          for (int c = 0; c < components; c++) {
            if (form[e] == 'I') {
              for (long v : kInts)
                cases.push_back({&t, &plain.back(), f.first, form, e, c, static_cast<double>(v)});
            } else {
              for (double v : kFloats)
                cases.push_back({&t, &plain.back(), f.first, form, e, c, v});
              for (const SecondPath &second : kSecondPaths)
                if (std::string(second.kind) == t.kindName && std::string(second.type) == t.type &&
                    f.first == second.name)
                  for (double v : kFloats)
                    cases.push_back({&t, &plain.back(), f.first, form, e, c, v, &second});
              if (form[e] == 'V')
                for (double v : kVectorFloats)
                  cases.push_back({&t, &plain.back(), f.first, form, e, c, v});
            }
          }
        }
      }
    }
  }
  return cases;
}

// The outermost stage of the image chain: hands everything to the stage
// under test, if any, and then checks the colour, alpha and depth of every
// pixel of the finished image.
class FinitePixels : public KvChainImager {
 public:
  explicit FinitePixels(KvScene *scene) : KvChainImager(scene) {}
  void ImageBegin(long w, long h, KvImagerData *data) override {
    width = w;
    height = h;
    KvChainImager::ImageBegin(w, h, data);
  }
  void ImageEnd(KvTexture *image, KvImagerData *data) override {
    KvChainImager::ImageEnd(image, data);
    ended = true;
    for (long y = 0; y < height && image; y++)
      for (long x = 0; x < width; x++) {
        KvVector3 c;
        double a = 0.0, z = 0.0;
        image->GetCPixel(x, y, c);
        if (image->alphaFlag)
          image->GetAPixel(x, y, a);
        if (image->depthFlag)
          image->GetZPixel(x, y, z);
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) ||
            !std::isfinite(a) || !std::isfinite(z))
          finite = false;
      }
  }
  long width = 0, height = 0;
  bool ended = false, finite = true;
};

// Prints each report; a level-1 report ends the child with status 1.
void ChildHandler(const KvError &e) {
  std::fprintf(stderr, "%s: %s: %s\n", e.GetLevel() == 1 ? "fault" : "warning", e.GetLocation(),
               e.GetString());
  std::fflush(stderr);
  if (e.GetLevel() == 1)
    _exit(1);
}

// The scene every child starts from, made before the children are forked:
// a camera looking at the origin through the checking stage, and (unless the
// type under test is a light) a point light and a material made under it.
struct BaseScene {
  KvScene scene{4096};
  FinitePixels *check;
  long camera, material = -1, glass = -1, glint = -1;

  explicit BaseScene(bool lit) {
    scene.SetErrorHandler(kvtest::ProbeRecord);
    kvtest::AddHandleTargets(scene);
    scene.SetErrorHandler(ChildHandler);
    check = new FinitePixels(&scene);
    camera = NewCamera("pinhole", KvArgList());
    if (!lit)
      return;
    KvArgList light;
    light.Add(KvArgType("position"));
    light.Add(KvArgType(KvVector3(-3, -5, 5)));
    light.Add(KvArgType("color"));
    light.Add(KvArgType(KvVector3(40, 40, 40)));
    scene.LightOn(scene.NewLight("point", light));
    Materials();
  }
  ~BaseScene() { KvDeleteCameras(&scene); }

  // A camera made with eye and aim, then the list given, that feeds the
  // checking stage.
  long NewCamera(const char *type, const KvArgList &more) {
    KvArgList list;
    list.Add(KvArgType("eye"));
    list.Add(KvArgType(KvVector3(0, -5, 1)));
    list.Add(KvArgType("aim"));
    list.Add(KvArgType(KvVector3(0, 0, 0)));
    for (long i = 0; i < more.GetSize(); i++)
      list.Add(more.Get(i));
    long h = scene.NewCamera(type, list);
    if (h >= 0)
      scene.GetCamera(h)->imager = check;
    return h;
  }
  void Materials() {
    material = scene.NewMaterial("diffuse", KvArgList());
    glass = scene.NewMaterial("transparent", KvArgList());
    // Bright enough that its glints pass the plain glitter threshold.
    KvArgList bright;
    bright.Add(KvArgType("kc"));
    bright.Add(KvArgType(KvVector3(3, 3, 3)));
    bright.Add(KvArgType("glitter"));
    bright.Add(KvArgType(1L));
    glint = scene.NewMaterial("standard", bright);
  }
  // A unit sphere at the origin with the material, in the rendered scene.
  void Sphere(long withMaterial) {
    scene.MaterialBegin(withMaterial);
    scene.AddObject(scene.NewObject("sphere", KvArgList()));
    scene.MaterialEnd();
  }
};

// The child's work: make the element, render, and end with the status.
[[noreturn]] void RunChild(BaseScene &b, const Case &c) {
  KvScene &s = b.scene;
  KvArgList list = c.List();
  long camera = b.camera;
  const char *type = c.type->type;
  switch (c.type->kind) {
    case ElementKind::camera:
      camera = b.NewCamera(type, list);
      b.Sphere(b.material);
      break;
    case ElementKind::imager: {
      long h = s.NewImager(type, list);
      if (h >= 0)
        b.check->SetImager(s.GetImager(h));
      b.Sphere(b.glint);
      break;
    }
    case ElementKind::interface:
    case ElementKind::trimmer:
      kvtest::MakeElement(s, c.type->kind, type, list);
      b.Sphere(b.material);
      break;
    case ElementKind::interior: {
      long h = s.NewInterior(type, list);
      if (h >= 0)
        s.InteriorBegin(h);
      b.Sphere(b.glass);
      if (h >= 0)
        s.InteriorEnd();
      break;
    }
    case ElementKind::light: {
      long h = s.NewLight(type, list);
      if (h >= 0)
        s.LightOn(h);
      b.Materials();
      b.Sphere(b.material);
      break;
    }
    case ElementKind::material: {
      long h = s.NewMaterial(type, list);
      b.Sphere(h >= 0 ? h : b.material);
      break;
    }
    case ElementKind::pattern: {
      long h = s.NewPattern(type, list);
      KvArgList m;
      if (h >= 0) {
        m.Add(KvArgType("kc"));
        m.Add(KvArgType(h));
      }
      b.Sphere(s.NewMaterial("standard", m));
      break;
    }
    case ElementKind::object: {
      s.MaterialBegin(b.material);
      long h = s.NewObject(type, list);
      if (h >= 0)
        s.AddObject(h);
      s.MaterialEnd();
      break;
    }
  }
  s.Render(camera, 8, 8, 0, 0, 1, 1);
  std::fflush(nullptr);
  _exit(!b.check->ended ? 4 : b.check->finite ? 0 : 3);
}

struct Running {
  const Case *c;
  timespec start;
  int output;  // the child's stderr, kept for a failing row
};

double Since(const timespec &t) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - t.tv_sec) + (now.tv_nsec - t.tv_nsec) * 1e-9;
}

// What a child printed: its last report, the first finding of a
// sanitizer, if any, and whether the camera reported a NaN sample or one
// beyond single precision.
struct ChildOutput {
  std::string report, sanitizer;
  bool nonFiniteSample = false, largeSample = false;
};

ChildOutput ReadOutput(int fd) {
  std::string text;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(fd);
  // The scene's handler prints "fault: <location>: <message>", the library's
  // default handler "Error (KvFault):", the location and the message on
  // lines of their own; the render's progress lines are passed over.
  ChildOutput out;
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string &l = lines[i];
    if (l.rfind("fault: ", 0) == 0 || l.rfind("warning: ", 0) == 0)
      out.report = l;
    else if (l == "Error (KvFault):" && i + 2 < lines.size())
      out.report = "fault: " + lines[i + 1] + ": " + lines[i + 2];
    else if (l == "Error (KvWarning):" && i + 2 < lines.size())
      out.report = "warning: " + lines[i + 1] + ": " + lines[i + 2];
    if (l.find("non-finite sample") != std::string::npos)
      out.nonFiniteSample = true;
    if (l.find("sample beyond single precision") != std::string::npos)
      out.largeSample = true;
    if (out.sanitizer.empty() && (l.find("runtime error:") != std::string::npos ||
                                  l.find("ERROR: AddressSanitizer") != std::string::npos))
      out.sanitizer = l;
  }
  return out;
}

int Scratch() {
  char name[] = "extreme_XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0)
    unlink(name);
  return fd;
}

long Setting(const char *variable, long fallback) {
  const char *v = std::getenv(variable);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}
std::string Setting(const char *variable, const char *fallback) {
  const char *v = std::getenv(variable);
  return v ? v : fallback;
}

}  // namespace

TEST(ExtremeValues, EveryParameterEndsBoundedWithFinitePixelsOrAReport) {
  std::vector<RegisteredType> types = kvtest::RegisteredTypes();
  std::deque<Parameters> plain;
  std::vector<Case> cases = MakeCases(types, plain, Setting("VADODURIV_EXTREME_ONLY", ""));
  ASSERT_FALSE(cases.empty());
  // Under a sanitizer, where each child costs several times as much, every
  // n-th case: a parameter's values are neighbours in the list, so each
  // parameter still meets a share of them, and the share moves with n.
#if defined(__SANITIZE_ADDRESS__)
  const long stride = Setting("VADODURIV_EXTREME_STRIDE", 3);
#else
  const long stride = Setting("VADODURIV_EXTREME_STRIDE", 1);
#endif
  if (stride > 1) {
    std::vector<Case> sample;
    for (size_t i = 0; i < cases.size(); i += static_cast<size_t>(stride))
      sample.push_back(cases[i]);
    cases.swap(sample);
  }
  const long jobs = Setting("VADODURIV_EXTREME_JOBS", sysconf(_SC_NPROCESSORS_ONLN));
  // The hang guard, in processor time, which a busy machine does not
  // stretch: a child takes milliseconds, under a sanitizer well under a
  // second; the largest work a ceiling allows (the soft lights' six depth
  // maps at their largest) takes seconds, under a sanitizer up to about half
  // a minute.  A child past it is ended by the kernel (SIGXCPU).  A child
  // that waits instead of working is ended by a far wider bound on the
  // clock.
#if defined(__SANITIZE_ADDRESS__)
  const long guard = 90;
#else
  const long guard = 25;
#endif
  const long cpuBound = Setting("VADODURIV_EXTREME_BOUND", guard);
  const double bound = 20.0 * static_cast<double>(cpuBound);

  // Made once: the noise tables and everything a first render loads.
  {
    BaseScene warm(true);
    warm.Sphere(warm.material);
    warm.scene.Render(warm.camera, 8, 8, 0, 0, 1, 1);
  }
  BaseScene lit(true), dark(false);

  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &child, &before);

  std::map<pid_t, Running> running;
  std::vector<std::string> failures;
  size_t next = 0;
  while (next < cases.size() || !running.empty()) {
    while (next < cases.size() && static_cast<long>(running.size()) < jobs) {
      const Case &c = cases[next++];
      int output = Scratch();
      std::fflush(nullptr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (output >= 0)
          dup2(output, 2);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
          dup2(null, 1);
#if !defined(__SANITIZE_ADDRESS__)
        // A count that sizes an allocation fails the allocation rather
        // than the machine.
        rlimit memory = {4UL << 30, 4UL << 30};
        setrlimit(RLIMIT_AS, &memory);
#endif
        rlimit cpu = {static_cast<rlim_t>(cpuBound), static_cast<rlim_t>(cpuBound + 5)};
        setrlimit(RLIMIT_CPU, &cpu);
        RunChild(c.type->kind == ElementKind::light ? dark : lit, c);
      }
      Running r{&c, {}, output};
      clock_gettime(CLOCK_MONOTONIC, &r.start);
      running[pid] = r;
    }
    // Collect every child that has ended.
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      auto it = running.find(pid);
      if (it == running.end())
        continue;
      const Case &c = *it->second.c;
      ChildOutput output = ReadOutput(it->second.output);
      const std::string &report = output.report;
      std::string what;
      if (!output.sanitizer.empty())
        what = "sanitizer finding: " + output.sanitizer;
      else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        what = "did not end within " + std::to_string(cpuBound) + " s of processor time";
      else if (WIFSIGNALED(status))
        what = "ended by signal " + std::to_string(WTERMSIG(status));
      else if (WEXITSTATUS(status) == 3)
        what = "rendered a pixel whose colour, alpha or depth is not finite";
      else if (WEXITSTATUS(status) == 0 && output.nonFiniteSample)
        what = "left a sample that is not finite to the camera";
      else if (WEXITSTATUS(status) == 0 && output.largeSample)
        what = "left a sample beyond single precision to the camera";
      else if (WEXITSTATUS(status) == 4)
        what = "ended the render without an image";
      else if (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)
        what = "ended with status " + std::to_string(WEXITSTATUS(status));
      else if (WEXITSTATUS(status) == 1 && report.rfind("fault: ", 0) != 0)
        what = "ended with status 1 without a report";
      if (!what.empty())
        failures.push_back(c.Row() + ": " + what + (report.empty() ? "" : " [" + report + "]"));
      running.erase(it);
    }
    // Children past the bound are hangs.
    double wait = bound;
    for (auto &p : running) {
      double left = bound - Since(p.second.start);
      if (left <= 0) {
        kill(p.first, SIGKILL);
        waitpid(p.first, &status, 0);
        std::string report = ReadOutput(p.second.output).report;
        failures.push_back(p.second.c->Row() + ": did not end within " +
                           std::to_string(static_cast<long>(bound)) + " s" +
                           (report.empty() ? "" : " [" + report + "]"));
        running.erase(p.first);
        wait = 0;
        break;
      }
      if (left < wait)
        wait = left;
    }
    if (wait > 0 && !running.empty() &&
        (next >= cases.size() || static_cast<long>(running.size()) >= jobs)) {
      timespec t = {static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
      sigtimedwait(&child, nullptr, &t);
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  for (const std::string &f : failures)
    ADD_FAILURE() << f;
  std::cout << cases.size() << " runs, " << failures.size() << " failing\n";
}

// Prints every type's parameter names and their value forms, as the
// factories answer them (run with --gtest_also_run_disabled_tests).
TEST(ExtremeValues, DISABLED_ListParameters) {
  kvtest::ProbeScene probe;
  for (const RegisteredType &t : kvtest::RegisteredTypes()) {
    std::cout << t.kindName << " \"" << t.type << "\"" << (t.built ? "" : " (not available)")
              << "\n";
    if (!t.built)
      continue;
    for (const std::string &name : kvtest::ProbeNames(probe.scene, t)) {
      std::cout << "  \"" << name << "\"";
      for (const std::string &f : kvtest::ProbeForms(probe.scene, t, name))
        std::cout << " " << f;
      std::cout << "\n";
    }
  }
}
