// Front end shared by the seven KVT image tools.
#include "tools/frontend.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/lock.h"
#include "foundation/number_text.h"
#include "image/kvt.h"
#include "image/texture.h"
#include "image/tga.h"
#include "scene/scene_functions.h"

const std::string &KvToolOptions::Text(char letter) const {
  static const std::string empty;
  auto it = values.find(letter);
  return it == values.end() ? empty : it->second;
}

double KvToolOptions::Real(char letter, double fallback) const {
  auto it = values.find(letter);
  return it == values.end() ? fallback : KvParseReal(it->second.c_str(), nullptr);
}

long KvToolOptions::Integer(char letter, long fallback) const {
  auto it = values.find(letter);
  return it == values.end() ? fallback : std::strtol(it->second.c_str(), nullptr, 10);
}

namespace {

void PrintLocked(std::FILE *out, const char *format, va_list ap) {
  KvStreamLocker.Lock();
  std::vfprintf(out, format, ap);
  std::fflush(out);
  KvStreamLocker.UnLock();
}

}  // namespace

void KvToolPrint(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  PrintLocked(stderr, format, ap);
  va_end(ap);
}

void KvToolAnswer(const char *format, ...) {
  // Answers are read by programs: their numbers take the same form in
  // every locale.
  KvCNumbers cNumbers;
  va_list ap;
  va_start(ap, format);
  PrintLocked(stdout, format, ap);
  va_end(ap);
}

void KvToolFail(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::fflush(stderr);
}

KvToolTextures::KvToolTextures(const char *in, const char *out)
    : server(new KvTextureServer(10240)), input(nullptr), output(nullptr) {
  try {
    input = new KvTexture(server, in, "r");
  } catch (...) {
    delete server;
    throw;
  }
  output = new KvTexture(server, out, "w");
}

namespace {

// The cache of small images, the tools' size of old.
const long kToolCacheFloorKiB = 10240;

// Bytes of one full row of blocks of a texture (its first).
long BlockRowBytes(const KvTexture &t) {
  long bytes = 0;
  for (long bx = 0; t.blocks && bx < t.blocksAcross; bx++)
    bytes += t.blocks[bx].byteSize;
  return bytes;
}

// The lower of a limit and a quarter of a resource limit, when set.
void CapBy(long &capKiB, int resource) {
  struct rlimit r;
  if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
    const rlim_t quarter = r.rlim_cur / 4 / 1024;
    if (quarter < static_cast<rlim_t>(capKiB))
      capKiB = static_cast<long>(quarter);
  }
}

}  // namespace

long KvToolCacheKiB(const KvTexture &input, const KvTexture &output, long windowRows) {
  const long side = KvTexture::kBlockSide;
  // Rows of blocks that a window of consecutive rows may span.
  long rows = windowRows <= 1 ? 1 : (windowRows - 2) / side + 2;
  if (rows > input.blocksDown)
    rows = input.blocksDown;
  // A few blocks more, so that a pass's change of rows of blocks never
  // pushes out a block still in use.
  const long inRow = BlockRowBytes(input), outRow = BlockRowBytes(output);
  const long spare = input.blocksAcross ? 4 * (inRow / input.blocksAcross) : 0;
  const long spareOut = output.blocksAcross ? 4 * (outRow / output.blocksAcross) : 0;
  const double bytes = double(rows) * inRow + outRow + spare + spareOut;
  const double kib = std::ceil(bytes / 1024.0);
  return kib > kToolCacheFloorKiB ? static_cast<long>(std::fmin(kib, double(LONG_MAX / 1024)))
                                  : kToolCacheFloorKiB;
}

long KvToolCacheCapKiB() {
  long capKiB = LONG_MAX / 1024;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    capKiB = static_cast<long>(double(pages) * double(pageSize) / 4.0 / 1024.0);
  CapBy(capKiB, RLIMIT_AS);
  CapBy(capKiB, RLIMIT_DATA);
  return capKiB > kToolCacheFloorKiB ? capKiB : kToolCacheFloorKiB;
}

void KvToolTextures::FitCache(long windowRows) {
  long kib = KvToolCacheKiB(*input, *output, windowRows);
  const long cap = KvToolCacheCapKiB();
  if (kib > cap)
    kib = cap;
  server->budget = kib * 1024;
}

KvToolTextures::~KvToolTextures() {
  delete input;
  delete output;
  delete server;
}

static void PrintBanner(const char *banner) {
  KvToolFail("%s", banner);
  KvToolFail("libVadoduriv %s by %s\n\n", KvGetVersion(), KvGetAuthor());
}

// Refuses an argument, with the usage line.
static int NotValid(const KvToolDefinition &tool, const char *argument) {
  KvToolFail("%s parameter is not valid\n", argument);
  KvToolPrint("%s", tool.usage);
  return 1;
}

// Why the value of an option listed among the tool's integers or reals is
// not one, or null when it is: the whole text must be the number, within
// range (a real also finite).
static const char *NotANumber(const KvToolDefinition &tool, char letter, const std::string &value) {
  const bool integer = std::strchr(tool.integers, letter) != nullptr;
  if (!integer && !std::strchr(tool.reals, letter))
    return nullptr;
  const char *text = value.c_str();
  char *end = nullptr;
  errno = 0;
  bool finite = true;
  if (integer)
    std::strtol(text, &end, 10);
  else
    finite = std::isfinite(KvParseReal(text, &end));
  if (end == text || *end != '\0')
    return integer ? "is not an integer" : "is not a number";
  if (!finite)
    return "is not a finite number";
  if (errno == ERANGE)
    return "is out of range";
  return nullptr;
}

// True when both names exist and are one file.
static bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int KvToolMain(const KvToolDefinition &tool, int argc, char **argv, KvToolWorker worker) {
  KvToolOptions options;
  for (int n = 1; n < argc; n++) {
    const char *arg = argv[n];
    if (std::strlen(arg) < 2 || (arg[0] != '-' && arg[0] != '+'))
      return NotValid(tool, arg);
    char letter = arg[1];
    if (letter == 'h') {
      PrintBanner(tool.helpBanner);
      for (const char *text : tool.help)
        KvToolPrint("%s", text);
      return 0;
    }
    if (!std::strchr(tool.options, letter))
      return NotValid(tool, arg);
    // The value follows the letter, or is the next argument.
    std::string shown = arg;
    if (arg[2] != '\0') {
      options.values[letter] = arg + 2;
    } else if (n + 1 < argc) {
      options.values[letter] = argv[++n];
      shown = shown + " " + argv[n];
    } else {
      return NotValid(tool, arg);
    }
    // A number option's text is refused rather than read as 0.
    if (const char *why = NotANumber(tool, letter, options.values[letter])) {
      KvToolFail("%s parameter is not valid: \"%s\" %s\n", shown.c_str(),
                 options.values[letter].c_str(), why);
      KvToolPrint("%s", tool.usage);
      return 1;
    }
  }

  PrintBanner(tool.banner);
  bool missing = false;
  for (const char *r = tool.required; *r; r++)
    missing = missing || !options.Has(*r);
  if (missing) {
    KvToolPrint("%s", tool.usage);
    // A bare call asks for the usage; a call that lacks a file is an error.
    return argc > 1 ? 1 : 0;
  }

  const std::string &input = options.Text('i');
  if (options.Has('o') && SameFile(input, options.Text('o'))) {
    KvToolFail("\"%s\" cannot be both the input and the output\n", input.c_str());
    return 1;
  }
  try {
    return worker(options) ? 0 : 1;
  } catch (const KvNotTextureFormat &) {
    // Only the input is ever read as a KVT file.
    if (KvIsTGAFile(input.c_str()))
      KvToolFail("\"%s\" is a TGA file, not a KVT image\n", input.c_str());
    else
      KvToolFail("unable to load \"%s\"\n", input.c_str());
  } catch (const std::bad_alloc &) {
    KvToolFail("not enough memory for \"%s\"\n", input.c_str());
  }
  return 1;
}
