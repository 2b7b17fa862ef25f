// Stream implementations over buffered standard file I/O:
// KvFileIOAStream (text, both directions) and KvFileIOBStream (bytes, both
// directions).  Each owns the open file and closes it when destroyed.
// A file opened by name with a mode that makes or cuts it ("w", "wb", "w+",
// "wb+") is an output under way (foundation/output_guard.h) until its
// stream is destroyed: a fault that ends the process before then (a scene
// stream writer refusing a value) removes it, so that no file cut short is
// left.  A file opened to read, update or append ("r", "r+", "a" ...) is
// never removed, nor is one that is not a regular file (a pipe, a device).
#pragma once

#include <cstdio>

#include "foundation/output_guard.h"
#include "foundation/stream.h"

class KvFileIOAStream : public KvIAStream, public KvOAStream {
 public:
  // Opens the named file with fopen and the given mode ("r", "w", ...).
  KvFileIOAStream(char const *name, char const *mode);
  ~KvFileIOAStream() override;

  bool HasSeek() const override { return true; }
  void Seek(long position) override;
  long Tell() override;

  void Write(char) override;
  void Write(unsigned char) override;
  void Write(short) override;
  void Write(unsigned short) override;
  void Write(int) override;
  void Write(unsigned int) override;
  void Write(long) override;
  void Write(unsigned long) override;
  void Write(float) override;
  void Write(double) override;
  void Write(const char *) override;

  void Read(char &) override;
  void Read(unsigned char &) override;
  void Read(short &) override;
  void Read(unsigned short &) override;
  void Read(int &) override;
  void Read(unsigned int &) override;
  void Read(long &) override;
  void Read(unsigned long &) override;
  void Read(float &) override;
  void Read(double &) override;
  void Read(char *) override;
  long ReadWord(std::string &word, size_t maxLength) override;

 private:
  KvFileIOAStream(const KvFileIOAStream &) = delete;
  KvFileIOAStream &operator=(const KvFileIOAStream &) = delete;
  FILE *file;
  KvOutputGuard output;
};

class KvFileIOBStream : public KvIBStream, public KvOBStream {
 public:
  // Opens the named file with fopen and the given mode ("rb", "wb", ...).
  KvFileIOBStream(char const *name, char const *mode);
  // Takes over an open descriptor (closed with the stream), which is never
  // removed; the name is only for the report when it cannot be used.
  KvFileIOBStream(int fd, char const *mode, char const *name);
  ~KvFileIOBStream() override;

  bool HasSeek() const override { return true; }
  void Seek(long position) override;
  long Tell() override;

  void Write(int count, const void *data) override;
  void Read(int count, void *data) override;

 private:
  KvFileIOBStream(const KvFileIOBStream &) = delete;
  KvFileIOBStream &operator=(const KvFileIOBStream &) = delete;
  FILE *file;
  KvOutputGuard output;
};
