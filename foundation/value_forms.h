// Text and byte forms of the math values and of KvArgType on the library's
// streams, and the display and reading forms of the math values on the
// standard streams.
//
// The text and standard-stream forms write and read numbers in the C
// locale's form whatever locale the program has set
// (foundation/number_text.h).
// Text: reals in the fewest digits that read back as the same double
// (foundation/number_text.h: "0.1", "1000000.5", "1e+300"), separated by
// single blanks, and read as strtod reads them (so "%g" texts too); a parameter value is its
// kind keyword and a blank, then its payload (counts before lists and
// arrays).  A string with no blank, quote or other white space is written as
// it is; any other string, the empty one included, is written as one quoted
// word with \" \\ and \ooo escapes, so that every string reads back whole.
// Bytes: 4-byte little-endian integers (kinds, ints, counts, lengths) and
// 8-byte doubles, nothing between the fields.  An integer that does not fit
// 32 bits is refused rather than truncated.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "foundation/arg_type.h"
#include "foundation/matrix.h"
#include "foundation/stream.h"
#include "foundation/transform.h"
#include "foundation/vector.h"

// How deep the readers let lists nest, and how many entries one list may
// hold.
constexpr int KV_MAX_LIST_DEPTH = 64;
constexpr long KV_MAX_LIST_COUNT = 1L << 16;

// A real in the text form: the fewest digits that read back as v.
void KvWriteTextReal(KvOAStream &s, double v);
// A string in the text form: as it is when it is one plain word, else
// quoted with escapes (null as the empty string).  KvTextWordValue gives
// the string a word read from the text stands for (a word that starts with
// no quote stands for itself); false for a malformed quoted word.
void KvWriteTextWord(KvOAStream &s, const char *text);
bool KvTextWordValue(const std::string &word, std::string &text);

// The little-endian pieces of every byte form, one Write or Read each: a
// 32-bit integer (the caller checks the range) and an 8-byte double.
void KvWriteInt32Bits(KvOBStream &s, int32_t value);
long KvReadInt32(KvIBStream &s);
void KvWriteDouble(KvOBStream &s, double value);
double KvReadDouble(KvIBStream &s);

KvOAStream &operator<<(KvOAStream &s, KvVector2 v);
KvOAStream &operator<<(KvOAStream &s, KvVector3 v);
KvOAStream &operator<<(KvOAStream &s, KvVector4 v);
KvOAStream &operator<<(KvOAStream &s, KvMatrix2 m);
KvOAStream &operator<<(KvOAStream &s, KvMatrix3 m);
KvOAStream &operator<<(KvOAStream &s, KvMatrix4 m);
KvOAStream &operator<<(KvOAStream &s, KvTransform t);
KvOAStream &operator<<(KvOAStream &s, KvArgType a);

KvIAStream &operator>>(KvIAStream &s, KvVector2 &v);
KvIAStream &operator>>(KvIAStream &s, KvVector3 &v);
KvIAStream &operator>>(KvIAStream &s, KvVector4 &v);
KvIAStream &operator>>(KvIAStream &s, KvMatrix2 &m);
KvIAStream &operator>>(KvIAStream &s, KvMatrix3 &m);
KvIAStream &operator>>(KvIAStream &s, KvMatrix4 &m);
KvIAStream &operator>>(KvIAStream &s, KvTransform &t);
KvIAStream &operator>>(KvIAStream &s, KvArgType &a);

KvOBStream &operator<<(KvOBStream &s, KvVector2 v);
KvOBStream &operator<<(KvOBStream &s, KvVector3 v);
KvOBStream &operator<<(KvOBStream &s, KvVector4 v);
KvOBStream &operator<<(KvOBStream &s, KvMatrix2 m);
KvOBStream &operator<<(KvOBStream &s, KvMatrix3 m);
KvOBStream &operator<<(KvOBStream &s, KvMatrix4 m);
KvOBStream &operator<<(KvOBStream &s, KvTransform t);
KvOBStream &operator<<(KvOBStream &s, KvArgType a);

KvIBStream &operator>>(KvIBStream &s, KvVector2 &v);
KvIBStream &operator>>(KvIBStream &s, KvVector3 &v);
KvIBStream &operator>>(KvIBStream &s, KvVector4 &v);
KvIBStream &operator>>(KvIBStream &s, KvMatrix2 &m);
KvIBStream &operator>>(KvIBStream &s, KvMatrix3 &m);
KvIBStream &operator>>(KvIBStream &s, KvMatrix4 &m);
KvIBStream &operator>>(KvIBStream &s, KvTransform &t);
KvIBStream &operator>>(KvIBStream &s, KvArgType &a);

// Reads one text value as operator>> does, without its warning: false when
// a part of it was malformed or refused, the value then being complete and
// valid, cut at the parts read.  A word that names no kind is a value of
// kind none and reads as true.
bool KvReadTextValue(KvIAStream &s, KvArgType &a);

// What a reader of a peer's values allows, checked from each size before
// the value's bytes are read: the longest string (negative: any), and the
// payload bytes every value read under these limits may take together
// as the byte form carries them (4 per integer, also in an integer
// array, 8 per real of floats, vectors, matrices and their arrays, 1 per
// character of a string).  A value past either is reported at
// `location` and ends the process with status 1.
struct KvValueLimits {
  const char *location;
  long maxString;
  long long bytesTotal;
  long long bytesLeft;
};

// Reads one value as operator>> does, under the limits.
void KvReadLimitedValue(KvIBStream &s, KvArgType &a, KvValueLimits &limits);

std::ostream &operator<<(std::ostream &s, KvVector2 v);
std::ostream &operator<<(std::ostream &s, KvVector3 v);
std::ostream &operator<<(std::ostream &s, KvVector4 v);
std::ostream &operator<<(std::ostream &s, KvMatrix2 m);
std::ostream &operator<<(std::ostream &s, KvMatrix3 m);
std::ostream &operator<<(std::ostream &s, KvMatrix4 m);
std::ostream &operator<<(std::ostream &s, KvTransform t);

std::istream &operator>>(std::istream &s, KvVector2 &v);
std::istream &operator>>(std::istream &s, KvVector3 &v);
std::istream &operator>>(std::istream &s, KvVector4 &v);
std::istream &operator>>(std::istream &s, KvMatrix2 &m);
std::istream &operator>>(std::istream &s, KvMatrix3 &m);
std::istream &operator>>(std::istream &s, KvMatrix4 &m);
std::istream &operator>>(std::istream &s, KvTransform &t);
