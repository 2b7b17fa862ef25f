// In-memory text and byte streams shared by the tests and fuzz targets,
// formatting like the file streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/number_text.h"
#include "foundation/stream.h"

struct StringOA : KvOAStream {
  std::string text;
  template <class T>
  void Put(const char *format, T v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    text += b;
  }
  void Write(char c) override { text += c; }
  void Write(unsigned char c) override { text += char(c); }
  void Write(short v) override { Put("%hd", v); }
  void Write(unsigned short v) override { Put("%hu", v); }
  void Write(int v) override { Put("%d", v); }
  void Write(unsigned int v) override { Put("%u", v); }
  void Write(long v) override { Put("%ld", v); }
  void Write(unsigned long v) override { Put("%lu", v); }
  void Write(float v) override { Write(double(v)); }
  void Write(double v) override {
    char b[KV_REAL_TEXT_SIZE];
    text.append(b, KvFormatReal(v, b));
  }
  void Write(const char *s) override { text += s ? s : ""; }
};

// Text input over memory; words are read through the default ReadWord.
struct StringIA : KvIAStream {
  std::string text;
  size_t pos = 0;
  explicit StringIA(std::string t) : text(std::move(t)) {}
  void Read(char &c) override {
    if (pos < text.size())
      c = text[pos++];
  }
  void Read(unsigned char &) override {}
  void Read(short &) override {}
  void Read(unsigned short &) override {}
  void Read(int &) override {}
  void Read(unsigned int &) override {}
  void Read(long &) override {}
  void Read(unsigned long &) override {}
  void Read(float &) override {}
  void Read(double &) override {}
  void Read(char *) override {}
};

struct BytesOB : KvOBStream {
  std::vector<uint8_t> bytes;
  std::vector<int> writes;  // size of every Write call
  void Write(int n, const void *data) override {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    bytes.insert(bytes.end(), p, p + n);
    writes.push_back(n);
  }
};

// Byte input over memory; a short read is a fault, "reading error", as in
// the file stream.
struct BytesIB : KvIBStream {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  explicit BytesIB(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  void Read(int n, void *out) override {
    if (n < 0 || size_t(n) > bytes.size() - pos)
      KvReportError("reading error", "BytesIB::Read", 1);
    std::memcpy(out, bytes.data() + pos, size_t(n));
    pos += size_t(n);
  }
};
