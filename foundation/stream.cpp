// Out-of-line parts of the stream interfaces: the destructors and the
// character-by-character word reader of KvIAStream.
#include "foundation/stream.h"

#include <cctype>
#include <climits>

KvOAStream::~KvOAStream() {}
KvIAStream::~KvIAStream() {}
KvOBStream::~KvOBStream() {}
KvIBStream::~KvIBStream() {}

long KvIAStream::ReadWord(std::string &word, size_t maxLength) {
  word.clear();
  char c;
  // Skip white space; a read that fails leaves c at its NUL.
  do {
    c = '\0';
    Read(c);
    if (c == '\0')
      return -1;
  } while (std::isspace((unsigned char)c));
  long length = 0;
  while (c != '\0' && !std::isspace((unsigned char)c)) {
    if (word.size() < maxLength)
      word.push_back(c);
    if (length < LONG_MAX)
      ++length;
    c = '\0';
    Read(c);
  }
  return length;
}
