// KvFileIOAStream and KvFileIOBStream: text and byte streams over stdio.
// Text values are written with printf formats (reals in the "%g" form of
// KvFormatReal, six significant digits) and read back with the matching
// scanf formats, numbers in the C locale whatever the program's; byte
// runs pass through fwrite and fread unchanged.  Open, seek and short
// byte transfers are faults that end the process.
#include "foundation/file_stream.h"

#include <cctype>
#include <climits>
#include <string>

#include "foundation/error.h"
#include "foundation/number_text.h"

namespace {

void Fault(const std::string &message, const char *location) {
  KvReportError(message.c_str(), location, 1);
}

void WriteReal(FILE *file, double v) {
  char text[KV_REAL_TEXT_SIZE];
  std::fwrite(text, 1, KvFormatReal(v, text), file);
}

FILE *OpenOrFault(char const *name, char const *mode, const char *location) {
  FILE *f = (name && mode) ? std::fopen(name, mode) : nullptr;
  if (!f)
    Fault(std::string("error opening ") + (name ? name : "(no name)"), location);
  return f;
}

// A file opened with a "w" mode was made or cut: what it held is gone, and
// until the stream ends it holds only part of what is written.
void BeginOutput(KvOutputGuard &output, FILE *file, char const *name, char const *mode) {
  if (file && mode && mode[0] == 'w')
    output.Begin(name, fileno(file));
}

}  // namespace

KvFileIOAStream::KvFileIOAStream(char const *name, char const *mode)
    : file(OpenOrFault(name, mode, "KvFileIOAStream")) {
  BeginOutput(output, file, name, mode);
}

KvFileIOAStream::~KvFileIOAStream() {
  output.Keep();
  if (file)
    std::fclose(file);
}

void KvFileIOAStream::Seek(long position) {
  if (std::fseek(file, position, SEEK_SET) != 0)
    Fault("seeking error", "KvFileIOAStream::Seek");
}

long KvFileIOAStream::Tell() { return std::ftell(file); }

void KvFileIOAStream::Write(char v) { std::fprintf(file, "%c", v); }
void KvFileIOAStream::Write(unsigned char v) { std::fprintf(file, "%c", v); }
void KvFileIOAStream::Write(short v) { std::fprintf(file, "%hd", v); }
void KvFileIOAStream::Write(unsigned short v) { std::fprintf(file, "%hu", v); }
void KvFileIOAStream::Write(int v) { std::fprintf(file, "%d", v); }
void KvFileIOAStream::Write(unsigned int v) { std::fprintf(file, "%u", v); }
void KvFileIOAStream::Write(long v) { std::fprintf(file, "%ld", v); }
void KvFileIOAStream::Write(unsigned long v) { std::fprintf(file, "%lu", v); }
void KvFileIOAStream::Write(float v) { WriteReal(file, double(v)); }
void KvFileIOAStream::Write(double v) { WriteReal(file, v); }
void KvFileIOAStream::Write(const char *v) {
  if (v)
    std::fputs(v, file);
}

void KvFileIOAStream::Read(char &v) {
  int c = std::fgetc(file);
  if (c != EOF)
    v = char(c);
}
void KvFileIOAStream::Read(unsigned char &v) {
  int c = std::fgetc(file);
  if (c != EOF)
    v = (unsigned char)c;
}
void KvFileIOAStream::Read(short &v) { (void)std::fscanf(file, "%hd", &v); }
void KvFileIOAStream::Read(unsigned short &v) { (void)std::fscanf(file, "%hu", &v); }
void KvFileIOAStream::Read(int &v) { (void)std::fscanf(file, "%d", &v); }
void KvFileIOAStream::Read(unsigned int &v) { (void)std::fscanf(file, "%u", &v); }
void KvFileIOAStream::Read(long &v) { (void)std::fscanf(file, "%ld", &v); }
void KvFileIOAStream::Read(unsigned long &v) { (void)std::fscanf(file, "%lu", &v); }
void KvFileIOAStream::Read(float &v) {
  KvCNumbers c;
  (void)std::fscanf(file, "%g", &v);
}
void KvFileIOAStream::Read(double &v) {
  KvCNumbers c;
  (void)std::fscanf(file, "%lg", &v);
}

// One word of at most KV_WORD_BUFFER_SIZE - 1 characters; the rest of a
// longer word is skipped so that it is not taken for the next word.  At the
// end of the input the buffer is left unchanged.
void KvFileIOAStream::Read(char *v) {
  std::string word;
  if (ReadWord(word, KV_WORD_BUFFER_SIZE - 1) < 0 || !v)
    return;
  word.copy(v, word.size());
  v[word.size()] = '\0';
}

long KvFileIOAStream::ReadWord(std::string &word, size_t maxLength) {
  word.clear();
  int c;
  do {
    c = std::getc(file);
  } while (c != EOF && std::isspace(c));
  if (c == EOF)
    return -1;
  long length = 0;
  while (c != EOF && !std::isspace(c)) {
    if (word.size() < maxLength)
      word.push_back(char(c));
    if (length < LONG_MAX)
      ++length;
    c = std::getc(file);
  }
  // Leave the white space that ended the word in the stream, as scanf does.
  if (c != EOF)
    std::ungetc(c, file);
  return length;
}

KvFileIOBStream::KvFileIOBStream(char const *name, char const *mode)
    : file(OpenOrFault(name, mode, "KvFileIOBStream")) {
  BeginOutput(output, file, name, mode);
}

KvFileIOBStream::KvFileIOBStream(int fd, char const *mode, char const *name)
    : file(fd >= 0 && mode ? fdopen(fd, mode) : nullptr) {
  if (!file)
    Fault(std::string("error opening ") + (name ? name : "(no name)"), "KvFileIOBStream");
}

KvFileIOBStream::~KvFileIOBStream() {
  output.Keep();
  if (file)
    std::fclose(file);
}

void KvFileIOBStream::Seek(long position) {
  if (std::fseek(file, position, SEEK_SET) != 0)
    Fault("seeking error", "KvFileIOBStream::Seek");
}

long KvFileIOBStream::Tell() { return std::ftell(file); }

void KvFileIOBStream::Write(int count, const void *data) {
  if (count == 0)
    return;
  if (count < 0 || !data || std::fwrite(data, 1, size_t(count), file) != size_t(count))
    Fault("writing error", "KvFileIOBStream::Write");
}

void KvFileIOBStream::Read(int count, void *data) {
  if (count == 0)
    return;
  if (count < 0 || !data || std::fread(data, 1, size_t(count), file) != size_t(count))
    Fault("reading error", "KvFileIOBStream::Read");
}
