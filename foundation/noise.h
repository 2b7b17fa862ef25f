// Lattice value noise in two, three and four dimensions over the tables of
// "noise.dat": unsigned noise (UNoise, in [0, 1]), signed noise (Noise, in
// [-1, 1]), their vector forms, and varied noise, which first displaces the
// point by a vector noise scaled by the variation.  KvNoiseInit loads the
// tables once per process from the directory named by ZADERIZAZEZUD.
#pragma once

#include "foundation/vector.h"

void KvNoiseInit();

double UNoise(const KvVector2 &p);
double UNoise(const KvVector3 &p);
double UNoise(const KvVector4 &p);
double Noise(const KvVector2 &p);
double Noise(const KvVector3 &p);
double Noise(const KvVector4 &p);

// Vector forms: one noise per component, each at a rearranged point;
// out may be the same object as p.
KvVector2 &UNoise(const KvVector2 &p, KvVector2 &out);
KvVector3 &UNoise(const KvVector3 &p, KvVector3 &out);
KvVector4 &UNoise(const KvVector4 &p, KvVector4 &out);
KvVector2 &Noise(const KvVector2 &p, KvVector2 &out);
KvVector3 &Noise(const KvVector3 &p, KvVector3 &out);
KvVector4 &Noise(const KvVector4 &p, KvVector4 &out);

double VariedNoise(const KvVector2 &p, double variation);
double VariedNoise(const KvVector3 &p, double variation);
double VariedNoise(const KvVector4 &p, double variation);
KvVector2 &VariedNoise(const KvVector2 &p, KvVector2 &out, double variation);
KvVector3 &VariedNoise(const KvVector3 &p, KvVector3 &out, double variation);
KvVector4 &VariedNoise(const KvVector4 &p, KvVector4 &out, double variation);

double UVariedNoise(const KvVector2 &p, double variation);
double UVariedNoise(const KvVector3 &p, double variation);
double UVariedNoise(const KvVector4 &p, double variation);
// UVariedNoise at two points at once: a at p, b at q.
void UVariedNoise(const KvVector3 &p, const KvVector3 &q, double variation, double &a, double &b);
KvVector2 &UVariedNoise(const KvVector2 &p, KvVector2 &out, double variation);
KvVector3 &UVariedNoise(const KvVector3 &p, KvVector3 &out, double variation);
KvVector4 &UVariedNoise(const KvVector4 &p, KvVector4 &out, double variation);
