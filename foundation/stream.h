// The library's stream interfaces: typed values as formatted text
// (KvOAStream, KvIAStream) and counted runs of raw bytes (KvOBStream,
// KvIBStream).  The value types write and read themselves through them.
#pragma once

#include <string>

class KvOAStream {
 public:
  virtual ~KvOAStream();
  virtual bool HasSeek() const { return false; }
  virtual void Seek(long) {}
  virtual long Tell() { return 0; }
  virtual void Write(char) = 0;
  virtual void Write(unsigned char) = 0;
  virtual void Write(short) = 0;
  virtual void Write(unsigned short) = 0;
  virtual void Write(int) = 0;
  virtual void Write(unsigned int) = 0;
  virtual void Write(long) = 0;
  virtual void Write(unsigned long) = 0;
  virtual void Write(float) = 0;
  virtual void Write(double) = 0;
  virtual void Write(const char *) = 0;
};

// Size of the buffer that Read(char *) fills: at most one less characters
// of a word are stored, followed by a NUL; the rest of a longer word is
// skipped.
constexpr int KV_WORD_BUFFER_SIZE = 256;

class KvIAStream {
 public:
  virtual ~KvIAStream();
  virtual bool HasSeek() const { return false; }
  virtual void Seek(long) {}
  virtual long Tell() { return 0; }
  virtual void Read(char &) = 0;
  virtual void Read(unsigned char &) = 0;
  virtual void Read(short &) = 0;
  virtual void Read(unsigned short &) = 0;
  virtual void Read(int &) = 0;
  virtual void Read(unsigned int &) = 0;
  virtual void Read(long &) = 0;
  virtual void Read(unsigned long &) = 0;
  virtual void Read(float &) = 0;
  virtual void Read(double &) = 0;
  // Reads one white-space-delimited word into a buffer of at least
  // KV_WORD_BUFFER_SIZE bytes.
  virtual void Read(char *) = 0;

  // Reads one white-space-delimited word, skipping white space before it,
  // and returns its full length, or -1 at the end of the input.  At most
  // maxLength characters are kept in word; the rest of a longer word is
  // read and dropped.  The default goes through Read(char &) one character
  // at a time (a NUL counts as the end) and consumes the white space that
  // ends the word; file streams leave it in the stream.
  virtual long ReadWord(std::string &word, size_t maxLength);
};

class KvOBStream {
 public:
  virtual ~KvOBStream();
  virtual bool HasSeek() const { return false; }
  virtual void Seek(long) {}
  virtual long Tell() { return 0; }
  // Writes the given number of bytes from the given address.
  virtual void Write(int, const void *) = 0;
};

class KvIBStream {
 public:
  virtual ~KvIBStream();
  virtual bool HasSeek() const { return false; }
  virtual void Seek(long) {}
  virtual long Tell() { return 0; }
  // Reads the given number of bytes into the given address.
  virtual void Read(int, void *) = 0;
};
