// Shared front end of the KVT image tools: option parsing, the banner and
// help texts, locked output and the run of a tool's worker.
#ifndef VADODURIV_TOOLS_FRONTEND_H
#define VADODURIV_TOOLS_FRONTEND_H

#include <map>
#include <string>
#include <vector>

// What one tool accepts and prints.
struct KvToolDefinition {
  const char *banner;      // printed before every run
  const char *helpBanner;  // first line of the help
  const char *usage;
  std::vector<const char *> help;  // help texts after the banner and notice
  const char *options;             // letters that take a value
  const char *required;            // letters that must be given
  const char *integers = "";       // letters whose value must be an integer
  const char *reals = "";          // letters whose value must be a finite number
};

// The values given on one command line, by option letter.
class KvToolOptions {
 public:
  bool Has(char letter) const { return values.count(letter) != 0; }
  const std::string &Text(char letter) const;
  // strtod / strtol (base 10) of the value.  The front end has refused a
  // value of a letter listed in the tool's integers or reals that is not
  // wholly such a number.
  double Real(char letter, double fallback) const;
  long Integer(char letter, long fallback) const;

  std::map<char, std::string> values;
};

// The worker of a tool: does the job, reports its own failures, and
// answers whether it succeeded.
typedef bool (*KvToolWorker)(const KvToolOptions &options);

// Parses the command line, prints the banner, help or usage, runs the
// worker and returns the process's exit status.
int KvToolMain(const KvToolDefinition &tool, int argc, char **argv, KvToolWorker worker);

// Prints one text to stderr under the stream lock and flushes it.
void KvToolPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same on stdout, for a tool's answer that a pipe should get.
void KvToolAnswer(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Prints one text straight to stderr (messages of failures).
void KvToolFail(const char *format, ...) __attribute__((format(printf, 1, 2)));

class KvTexture;
class KvTextureServer;

// The filters' textures: a server of 10240 KiB, the input opened for
// reading and the output for writing.  Releasing them writes the output.
class KvToolTextures {
 public:
  KvToolTextures(const char *input, const char *output);
  ~KvToolTextures();

  // Sizes the cache, once the output's format is set, for passes that read
  // a window of `windowRows` consecutive rows of the input around the row
  // they write: KvToolCacheKiB under the memory cap.
  void FitCache(long windowRows);

  KvTextureServer *server;
  KvTexture *input;
  KvTexture *output;
};

// The cache, in KiB, that holds at once the rows of blocks of the input
// that a window of `windowRows` consecutive rows spans and one row of blocks
// of the output, so that a pass in row order pages every block in once
// whatever the image's width; never below the 10240 KiB of small images.
long KvToolCacheKiB(const KvTexture &input, const KvTexture &output, long windowRows);

// The most cache a tool takes, in KiB: a quarter of the physical memory and
// of the process's address-space and data limits, at least 10240 KiB.
long KvToolCacheCapKiB();

#endif
