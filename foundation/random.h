// The Park-Miller minimal-standard generator (expanded in place by every user
// over a state of its own, seeded with 0), the scale constants of rand(), and
// the direction tables that decode a unit direction stored as two 16-bit
// angle indices.
#pragma once

#include <cstdint>

#include "foundation/vector.h"

// rand() * _KvRandom_Const lies in [0, 1]; rand() * _KvRandom_Const_1 in [0, 1).
extern const double _KvRandom_Const;
extern const double _KvRandom_Const_0;
extern const double _KvRandom_Const_1;

const int32_t KV_MINSTD_MASK = 12345986;  // XORed into the state around every draw

// Advances a state by one raw Park-Miller step (the state holds the last
// raw value XOR the mask) and returns the new raw value, 0 <= s < 2^31 - 1.
inline int32_t KvMinStdRandomRaw(long &state) {
  int32_t s = static_cast<int32_t>(state) ^ KV_MINSTD_MASK;
  int32_t k = s / 127773;
  // Schrage's step; 64-bit so that a state no user sets (negative) cannot
  // overflow either.
  int64_t t = 16807LL * (s - 127773LL * k) - 2836LL * k;
  if (t < 0)
    t += 2147483647;
  if (t < 0 || t >= 2147483647)
    t = ((t % 2147483647) + 2147483647) % 2147483647;
  s = static_cast<int32_t>(t);
  state = s ^ KV_MINSTD_MASK;
  return s;
}

// One draw in (0, 1).
inline double KvMinStdRandom(long &state) {
  return KvMinStdRandomRaw(state) * (1.0 / 2147483647.0);
}

// The library's inline generator (the camera's jitter tables, film grain):
// the same Park-Miller step over a signed 32-bit state, but a negative step
// result wraps by 2147482647 (not 2^31 - 1) and the draw is the raw value
// over 2147482647, in [0, 1).
inline double KvInlineRandom(int32_t &state) {
  int32_t s = state ^ KV_MINSTD_MASK;
  int32_t k = s / 127773;
  int64_t t = 16807LL * (s - 127773LL * k) - 2836LL * k;
  if (t < 0)
    t += 2147482647;
  s = static_cast<int32_t>(t);
  state = s ^ KV_MINSTD_MASK;
  return s * 4.656615043651154e-10;
}

// A run of draws that equals, value for value, as many successive rand()
// calls, and leaves rand() where those calls would.  Where the C library
// lets its generator's state be borrowed through setstate() (an additive
// feedback table), the draws are stepped here without a call and a lock
// each; otherwise every draw is a rand() call.  While a run is alive, no
// rand() call may be made: the run holds the generator.
class KvRandRun {
 public:
  KvRandRun();
  ~KvRandRun();
  KvRandRun(const KvRandRun &) = delete;
  KvRandRun &operator=(const KvRandRun &) = delete;

  inline int32_t Next() {
    if (!table)
      return NextByCall();
    uint32_t v = static_cast<uint32_t>(table[front]) + static_cast<uint32_t>(table[rear]);
    table[front] = static_cast<int32_t>(v);
    if (++front >= degree) {
      front = 0;
      ++rear;
    } else if (++rear >= degree) {
      rear = 0;
    }
    return static_cast<int32_t>(v >> 1);
  }

  // The next n draws into out, as n calls of Next would give them.
  void Fill(int32_t *out, long n);

 private:
  int32_t NextByCall();

  int32_t *table;  // the borrowed table, or null: rand() calls
  char *held;      // what setstate() handed over, given back at the end
  int type, degree, front, rear;
  int32_t spare[2];  // the state rand() runs on meanwhile (never drawn from)
};

// Direction tables: azimuth sin/cos of 2*pi*i/65535 and elevation sin/cos of
// pi*i/65535 - pi/2, filled once by KvRVectorInit.
extern double RV_U_SIN_TABLE[65536];
extern double RV_U_COS_TABLE[65536];
extern double RV_V_SIN_TABLE[65536];
extern double RV_V_COS_TABLE[65536];
extern unsigned char RV_INIT;

void KvRVectorInit();

// Stores a unit direction as azimuth index a and elevation index b.
void KvEncodeDirection(const KvVector3 &d, uint16_t &a, uint16_t &b);

// Decodes a stored direction (KvRVectorInit must have run).
inline KvVector3 KvDecodeDirection(uint16_t a, uint16_t b) {
  return {RV_U_COS_TABLE[a] * RV_V_COS_TABLE[b], RV_U_SIN_TABLE[a] * RV_V_COS_TABLE[b],
          RV_V_SIN_TABLE[b]};
}
