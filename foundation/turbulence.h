// Fractal sums of the value noise: turbulence (octaves of noise with
// geometrically falling weights, octave k >= 2 sampled at the stored affine
// transform k of the scaled point), general turbulence through a basis
// function, multifractals (the gain taken from the noise at the point), and
// the eighteen basis functions.  Octave counts are clamped to 0..255.
#pragma once

#include "foundation/vector.h"

typedef double (*KvBasisFunction)(double);

double Turbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,
                  double variation);
KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,
                      double octaves, double variation);
KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,
                      double octaves, double variation);

double UTurbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,
                   double variation);
KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,
                       double octaves, double variation);
KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,
                       double octaves, double variation);

// A null basis function acts as the identity.
double GeneralTurbulence(double (*basis)(double), const KvVector3 &p, double gain,
                         double lacunarity, double octaves, double variation);
KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                             double gain, double lacunarity, double octaves, double variation);
KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                             KvVector3 gain, double lacunarity, double octaves, double variation);

double MultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,
                    double octaves, double variation);
KvVector3 &MultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,
                        double lacunarity, double octaves, double variation);
double UMultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,
                     double octaves, double variation);
KvVector3 &UMultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,
                         double lacunarity, double octaves, double variation);
double GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, double scale, double offset,
                           double lacunarity, double octaves, double variation);
KvVector3 &GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                               double scale, double offset, double lacunarity, double octaves,
                               double variation);

double KvNormalBasis(double x);
double KvUNormalBasis(double x);
double KvRidgedBasis(double x);
double KvURidgedBasis(double x);
double KvErodedBasis(double x);
double KvUErodedBasis(double x);
double KvPowerBasis(double x);
double KvUPowerBasis(double x);
double KvExpBasis(double x);
double KvUExpBasis(double x);
double KvLogBasis(double x);
double KvULogBasis(double x);
double KvSinBasis(double x);
double KvUSinBasis(double x);
double KvCosBasis(double x);
double KvUCosBasis(double x);
double KvCraterBasis(double x);
double KvUCraterBasis(double x);
