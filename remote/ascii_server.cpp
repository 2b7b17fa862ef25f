// KvASCIIServer: reads a text scene stream word by word and replays it.
// Every word is read with a bound, numbers must parse whole and fit 32 bits
// (in parameter lists too), and the end of the input before End is a fault,
// so a damaged stream stops the server instead of replaying stale values.
#include "remote/ascii_server.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/error.h"
#include "foundation/hash_table.h"
#include "foundation/number_text.h"
#include "foundation/value_forms.h"
#include "remote/scene_messages.h"

namespace {

const char *const kLocation = "KvASCIIServer";

// Longest word kept: a quoted name or string value of KV_STREAM_NAME_MAX
// bytes, every byte escaped (\ooo).
constexpr size_t kWordMax = 4 * size_t(KV_STREAM_NAME_MAX) + 2;

// Forwards to the caller's stream with every word bounded, and remembers
// whether the input ended or a word was too long.
class BoundedText : public KvIAStream {
 public:
  explicit BoundedText(KvIAStream &s) : in(s) { last.reserve(kLastWordMax); }

  void Read(char &v) override { in.Read(v); }
  void Read(unsigned char &v) override { in.Read(v); }
  void Read(short &v) override { in.Read(v); }
  void Read(unsigned short &v) override { in.Read(v); }
  void Read(int &v) override { in.Read(v); }
  void Read(unsigned int &v) override { in.Read(v); }
  void Read(long &v) override { in.Read(v); }
  void Read(unsigned long &v) override { in.Read(v); }
  void Read(float &v) override { in.Read(v); }
  void Read(double &v) override { in.Read(v); }
  void Read(char *v) override {
    std::string word;
    if (ReadWord(word, KV_WORD_BUFFER_SIZE - 1) < 0 || !v)
      return;
    word.copy(v, word.size());
    v[word.size()] = '\0';
  }
  long ReadWord(std::string &word, size_t maxLength) override {
    long n = in.ReadWord(word, maxLength < kWordMax ? maxLength : kWordMax);
    if (n < 0)
      ended = true;
    if (n > long(kWordMax))
      overlong = true;
    last.assign(word, 0, kLastWordMax);
    return n;
  }

  // The start of the word read last, for reports.
  static constexpr size_t kLastWordMax = 64;
  std::string last;
  bool ended = false;
  bool overlong = false;

 private:
  KvIAStream &in;
};

class TextReader : public KvSceneMessageReader {
 public:
  explicit TextReader(KvIAStream &s) : in(s), keywords(100) {
    for (long code = 0; code < KV_MSG_COUNT; ++code)
      keywords.AddSymbol(KvSceneMessageName(code), code);
  }

  const char *Location() const override { return kLocation; }

  long ReadCode() override {
    long n = in.ReadWord(word, size_t(KV_STREAM_NAME_MAX));
    if (n < 0) {
      // An empty stream has no Begin; a started one ended early.
      if (!started)
        return -1;
      KvStreamFault(kLocation, "unexpected end of stream before End");
    }
    started = true;
    if (n > KV_STREAM_NAME_MAX)
      return -1;
    KvHashSymbol *symbol = keywords.GetSymbol(word.c_str());
    return symbol ? symbol->GetValue() : -1;
  }

  [[noreturn]] void Unrecognized(long) override {
    // The message buffer holds 256 characters; a longer word is cut.
    char message[256];
    std::snprintf(message, sizeof message, "unrecognized message: %s", word.c_str());
    KvStreamFault(kLocation, message);
  }

  void ReadBody(KvSceneMessage &m) override {
    switch (KvSceneMessageFormOf(m.code)) {
      case KV_FORM_CREATION: {
        ReadName(m.name);
        long count = ReadLong();
        if (count < 0 || count > KV_STREAM_ARG_COUNT_MAX)
          KvStreamFault(kLocation, KvFormatMessage("invalid argument count %ld", count));
        // The list grows as values arrive, so a count the stream cannot back
        // costs nothing.
        m.args.Reset();
        for (long i = 0; i < count; ++i) {
          bool whole = KvReadTextValue(in, value);
          CheckInput();
          if (!whole)
            RefuseValue(m.args, i);
          KvCheckStreamValue(value, kLocation);
          m.args.Add(value);
        }
        break;
      }
      case KV_FORM_TEXTURE:
        ReadName(m.name);
        break;
      case KV_FORM_HANDLE:
        m.handle = ReadLong();
        break;
      case KV_FORM_TRANSFORM:
        for (int i = 0; i < 16; ++i)
          m.transform.m[i] = ReadDouble();
        break;
      case KV_FORM_RENDER:
        m.handle = ReadLong();
        m.width = ReadLong();
        m.height = ReadLong();
        for (double &w : m.window)
          w = ReadDouble();
        break;
      case KV_FORM_NONE:
        break;
    }
  }

 private:
  void CheckInput() {
    if (in.ended)
      KvStreamFault(kLocation, "unexpected end of stream before End");
    if (in.overlong)
      KvStreamFault(kLocation, KvFormatMessage("word longer than %zu characters", kWordMax));
  }

  // Refuses the list whose entry i is malformed (a number that does not
  // fit 32 bits or does not parse whole, a broken quoted string), naming
  // the parameter: the nearest string entry before it, or else its place.
  [[noreturn]] void RefuseValue(const KvArgList &args, long i) {
    for (long k = i - 1; k >= 0; --k) {
      const KvArgType &entry = args.Get(k);
      if (entry.type == KV_ARG_STRING && entry.GetString())
        KvStreamFault(kLocation, KvFormatMessage("malformed value \"%s\" for \"%s\" parameter",
                                                 in.last.c_str(), entry.GetString()));
    }
    KvStreamFault(kLocation, KvFormatMessage("malformed value \"%s\" at %ld in the parameter list",
                                             in.last.c_str(), i));
  }

  // A name is written as a string value is; a word that starts with a
  // quote but is no well-formed quoted word stands for itself, as names
  // were once written.
  void ReadName(char *name) {
    in.ReadWord(word, kWordMax);
    CheckInput();
    if (!KvTextWordValue(word, text))
      text = word;
    if (text.size() > size_t(KV_STREAM_NAME_MAX))
      KvStreamFault(kLocation, KvFormatMessage("name of %zu bytes is longer than %ld", text.size(),
                                               KV_STREAM_NAME_MAX));
    std::memcpy(name, text.c_str(), text.size() + 1);
  }

  // The next word, which must be a number.
  const char *NextNumber() {
    in.ReadWord(word, kWordMax);
    CheckInput();
    return word.c_str();
  }

  [[noreturn]] void Malformed() {
    KvStreamFault(kLocation, KvFormatMessage("malformed number \"%.64s\"", word.c_str()));
  }

  long ReadLong() {
    const char *text = NextNumber();
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
      Malformed();
    return v;
  }

  double ReadDouble() {
    const char *text = NextNumber();
    char *end = nullptr;
    double v = KvParseReal(text, &end);
    if (end == text || *end != '\0')
      Malformed();
    return v;
  }

  BoundedText in;
  KvHashTable keywords;
  std::string word, text;
  KvArgType value;
  bool started = false;
};

}  // namespace

void KvASCIIServer(KvIAStream *stream, unsigned char execute) {
  KvServeSceneStreamWith<TextReader>(kLocation, stream, nullptr, execute);
}

void KvASCIIServer(KvIAStream *stream, KvSceneProxy *target) {
  KvServeSceneStreamWith<TextReader>(kLocation, stream, target, 0);
}
