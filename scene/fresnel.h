// Fresnel reflectance at an interface, normals perturbed by a displacement
// pattern, and the constant of the bias and gain curves.
#pragma once

#include "foundation/vector.h"
#include "scene/node.h"

class KvPattern;

// 1 / ln(0.5), for bias(x) = x^(ln b / ln 0.5).
extern double _KvBias_Const;

// Indices of the incident (ni) and transmitted (nt) sides, incident
// direction I, normal N and refracted direction T (unit vectors); writes the
// reflected fraction R and the transmitted fraction Tr = 1 - R.
void KvFresnel(double ni, double nt, const KvVector3 &I, const KvVector3 &N, const KvVector3 &T,
               double &R, double &Tr);

// Relative index n and two directions a, b: R is the unpolarised reflectance
// at the cosine c = |a.b|, Rb the same at the cosine 1 - c.
void KvFresnel(double n, const KvVector3 &a, const KvVector3 &b, double &R, double &Rb);

// Displaces the hit and two neighbouring points by the pattern; writes the
// displaced point P and the perturbed normal N and returns N.  The caller's
// record is never changed.
KvVector3 &KvComputeNormal(KvNode node, KvPattern *pattern, KvVector3 &P, KvVector3 &N);
KvVector3 KvComputeNormal(KvNode node, KvPattern *pattern);
KvVector3 KvComputeNormal(KvNode node, KvPattern &pattern);
