// Process-wide lookup tables filled by every scene construction: arc sine
// and arc cosine with their forward differences, a full-circle sine and
// cosine wave, three tables of random numbers and the shared-exponent scales.
#ifndef VADODURIV_SCENE_TABLES_H
#define VADODURIV_SCENE_TABLES_H

extern double TRIG_ASIN_TABLE[10002];
extern double TRIG_ACOS_TABLE[10002];
extern double TRIG_ASIN_DELTA_TABLE[10002];
extern double TRIG_ACOS_DELTA_TABLE[10002];
extern const double TRIG_ASIN_DELTA;
extern const double TRIG_ACOS_DELTA;
extern const double TRIG_ASIN_IDELTA;
extern const double TRIG_ACOS_IDELTA;
extern double W_TRIG_SIN_TABLE[65536];
extern double W_TRIG_COS_TABLE[65536];
extern double RANDOM_1D_TABLE[10000];
extern float RANDOM_2D_TABLE[10000][2];
extern float RANDOM_3D_TABLE[10000][3];
extern long RANDOM_1D_COUNTER;
extern long RANDOM_2D_COUNTER;
extern long RANDOM_3D_COUNTER;
// LDEXP, the scales of the shared-exponent bytes, lives with the image code
// (image/kvt.h); the scene fills it too.

// Fills every table above, once: later calls find them filled.
void KvFillSceneTables();

// Arc cosine interpolated linearly between the samples of TRIG_ACOS_TABLE
// (0.0002 apart).  The argument is clamped to [-1, 1] so that the table is
// never read past its ends; NaN gives NaN without a look-up.
double KvTableAcos(double x);

// Sobol' low-discrepancy sequence (Bratley and Fox), up to 6 dimensions and
// 30 bits.
class KvQuasiRandomSequence {
 public:
  explicit KvQuasiRandomSequence(long dimension);
  // Writes the next point (dimension floats in [0, 1)).
  void GetNext(float *point);

 private:
  long n;
  float scale;
  unsigned long counter;
  unsigned long ix[7];
};

#endif
