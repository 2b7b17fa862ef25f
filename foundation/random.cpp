// The rand() scale constants and the direction tables.
#include "foundation/random.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const double _KvRandom_Const = 1.0 / 2147483647.0;
const double _KvRandom_Const_0 = 1.0 / 2147483648.0;
const double _KvRandom_Const_1 = 1.0 / 2147483648.0;

double RV_U_SIN_TABLE[65536];
double RV_U_COS_TABLE[65536];
double RV_V_SIN_TABLE[65536];
double RV_V_COS_TABLE[65536];
unsigned char RV_INIT = 0;

void KvRVectorInit() {
  if (RV_INIT)
    return;
  const double twoPi = 6.283185307179586, pi = 3.141592653589793, halfPi = 1.5707963267948966;
  for (int i = 0; i < 65536; i++) {
    double u = i * twoPi / 65535;
    volatile double v = i * pi / 65535 - halfPi;
    RV_U_SIN_TABLE[i] = std::sin(u);
    RV_U_COS_TABLE[i] = std::cos(u);
    RV_V_SIN_TABLE[i] = std::sin(v);
    RV_V_COS_TABLE[i] = std::cos(v);
  }
  RV_INIT = 1;
}

// The C library keeps its generator's table behind a word that tells its
// kind and where its rear cursor stands (5 * rear + kind); the front cursor
// runs a fixed distance ahead of the rear.  Kinds 1 to 4 are additive
// feedback tables of 7, 15, 31 and 63 words; kind 0, a linear congruence,
// and anything not read as one of these, is drawn by calls.
KvRandRun::KvRandRun() : table(nullptr), held(nullptr), type(0), degree(0), front(0), rear(0) {
#if defined(__GLIBC__)
  static const int kDegree[5] = {0, 7, 15, 31, 63};
  static const int kSeparation[5] = {0, 3, 1, 3, 1};
  spare[0] = 0;  // a kind-0 state for rand() to hold while the table is out
  spare[1] = 1;
  held = setstate(reinterpret_cast<char *>(spare));
  if (!held)
    return;
  int32_t word;
  std::memcpy(&word, held, sizeof word);
  const int kind = word % 5, at = word / 5;
  // A table the caller handed to initstate() at an odd address is left to
  // rand() as well.
  const bool aligned = reinterpret_cast<uintptr_t>(held) % alignof(int32_t) == 0;
  if (!aligned || word < 0 || kind < 1 || at >= kDegree[kind]) {
    setstate(held);
    held = nullptr;
    return;
  }
  type = kind;
  degree = kDegree[kind];
  rear = at;
  front = (at + kSeparation[kind]) % degree;
  table = reinterpret_cast<int32_t *>(held) + 1;
#endif
}

KvRandRun::~KvRandRun() {
#if defined(__GLIBC__)
  if (!held)
    return;
  const int32_t word = 5 * rear + type;
  std::memcpy(held, &word, sizeof word);
  setstate(held);
#endif
}

int32_t KvRandRun::NextByCall() { return static_cast<int32_t>(std::rand()); }

namespace {

// Fill of the tables whose front runs three words ahead of the rear (the
// default table of 31 words, and the one of 7): draw m is the sum of the
// draws m - d and m - 3, so three follow at a time from words already
// known.  The d words of the table (oldest first) and the new draws are
// laid out in one row, l[k] = t[(f + k) % d]; draw i is l[d + i] =
// l[i] + l[d - 3 + i], the sum the table forms at its front f + i (mod d)
// from the word at its rear.  Afterwards the table holds the last d words
// of the row in the places the steps would have left them.
void FillThreeAhead(uint32_t *t, int d, int f, int32_t *out, long n) {
  constexpr long kChunk = 256;
  uint32_t l[63 + kChunk + 1];
  while (n > 0) {
    const long m = n < kChunk ? n : kChunk;
    std::memcpy(l, t + f, sizeof(uint32_t) * (d - f));
    std::memcpy(l + (d - f), t, sizeof(uint32_t) * f);
    long i = 0;
#if defined(__SSE2__)
    // Three draws a step in four lanes; the fourth lane's word lands where
    // the next step writes its first, and its draw where the next step
    // writes its first draw (hence i + 4 <= m).
    for (; i + 4 <= m; i += 3) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(l + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(l + d - 3 + i));
      const __m128i v = _mm_add_epi32(a, b);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(l + d + i), v);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_srli_epi32(v, 1));
    }
#endif
    for (; i < m; i++) {
      const uint32_t v = l[i] + l[d - 3 + i];
      l[d + i] = v;
      out[i] = static_cast<int32_t>(v >> 1);
    }
    // Word l[k] (k from m to m + d - 1) stands at (f + k) % d.
    const int g = static_cast<int>((f + m) % d);
    std::memcpy(t + g, l + m, sizeof(uint32_t) * (d - g));
    std::memcpy(t, l + m + (d - g), sizeof(uint32_t) * g);
    f = g;
    out += m;
    n -= m;
  }
}

}  // namespace

void KvRandRun::Fill(int32_t *out, long n) {
  if (!table) {
    for (long i = 0; i < n; i++)
      out[i] = NextByCall();
    return;
  }
  if ((front - rear + degree) % degree == 3 && n >= 16) {
    FillThreeAhead(reinterpret_cast<uint32_t *>(table), degree, front, out, n);
    front = static_cast<int>((front + n) % degree);
    rear = static_cast<int>((rear + n) % degree);
    return;
  }
  // Both cursors step by one and wrap at the table's end: the draws are
  // taken in stretches over which neither wraps, without a test per draw.
  uint32_t *t = reinterpret_cast<uint32_t *>(table);
  int f = front, r = rear;
  const int d = degree;
  for (long i = 0; i < n;) {
    long run = d - (f > r ? f : r);
    if (run > n - i)
      run = n - i;
    uint32_t *tf = t + f;
    const uint32_t *tr = t + r;
    for (long k = 0; k < run; k++) {
      uint32_t v = tf[k] + tr[k];
      tf[k] = v;
      out[i + k] = static_cast<int32_t>(v >> 1);
    }
    i += run;
    f += static_cast<int>(run);
    r += static_cast<int>(run);
    if (f == d)
      f = 0;
    if (r == d)
      r = 0;
  }
  front = f;
  rear = r;
}

namespace {
// Truncates, then rounds up only when the dropped fraction exceeds one half.
uint16_t RoundIndex(double x) {
  if (!(x > 0.0))
    return 0;
  if (x >= 65535.0)
    return 65535;
  double t = std::floor(x);
  if (x - t > 0.5)
    t += 1.0;
  return static_cast<uint16_t>(t);
}
}  // namespace

void KvEncodeDirection(const KvVector3 &d, uint16_t &a, uint16_t &b) {
  if (d.z >= 0.99999999) {
    a = 0;
    b = 65535;
    return;
  }
  if (d.z <= -0.99999999) {
    a = 0;
    b = 0;
    return;
  }
  const double twoPi = 6.283185307179586, pi = 3.141592653589793, halfPi = 1.5707963267948966;
  double theta = std::asin(d.z);
  double c = d.x / std::sqrt(1.0 - d.z * d.z);
  if (c > 1.0)
    c = 1.0;
  if (c < -1.0)
    c = -1.0;
  double phi = std::acos(c);
  if (d.y < 0.0)
    phi = twoPi - phi;
  a = RoundIndex(phi * 65535 / twoPi);
  b = RoundIndex((theta + halfPi) * 65535 / pi);
}
