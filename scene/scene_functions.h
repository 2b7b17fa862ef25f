// Free functions through which materials, lights, interiors, patterns,
// imagers and the camera trace rays and read the scene's global settings,
// run-time flags and per-channel pixel TAGs, and the library's texts.
#pragma once

#include "foundation/vector.h"
#include "scene/node.h"
#include "scene/ray.h"

class KvScene;
class KvMaterial;
class KvMaterialStack;

// Tracing.
KvVector3 &KvTrace(KvScene *scene, KvRay &ray, KvVector3 &color, long channel);
// Traces the ray from scratch, without the ray-colour caches and without
// testing the channel's ADC state, and shades what it meets; "Pixel-D" holds
// the path's distance including this hit while the hit is shaded.
KvVector3 &KvTraceUncached(KvScene *scene, KvRay &ray, KvVector3 &color, long channel);
KvVector3 &KvTraceDiffuse(KvScene *scene, KvRay &ray, KvVector3 &color, long channel);
bool KvTrace(KvScene *scene, KvRay &ray, KvNode &node, double tmin, double tmax);
void KvGlitter(KvScene *scene, long channel, const KvVector3 &color);
// Whether, in the scene as last prepared, a shadow ray's filters can only
// weaken the light: every component of a shadow-tested sample is at most
// that of the unshadowed sample in magnitude (a finite light stays finite).
// Set by each preparation; false before the first.
bool KvShadowsOnlyAttenuate(KvScene *scene);
// Rays that KvScene::Trace has answered in this process, for render
// benchmarks; plain C so that a benchmark can read it through ctypes.
extern "C" unsigned long long KvTracedRayCount(void);
void KvGetOuterMaterialStack(KvScene *scene, const KvVector3 &point, KvMaterialStack &stack);
KvMaterial *KvGetOuterMaterial(KvScene *scene, const KvVector3 &point);
void KvSetCache(KvScene *scene, const KvVector3 &color);
long KvGetCache(KvScene *scene, KvRay &ray, long channel, KvVector3 &color);

// Settings of the default interface.
long KvGetTraceDepth(KvScene *scene);
unsigned char KvIsDisplacementOn(KvScene *scene);
unsigned char KvIsDisplacementOff(KvScene *scene);
unsigned char KvAreShadowsOn(KvScene *scene);
unsigned char KvAreShadowsOff(KvScene *scene);
unsigned char KvAreVolumesOn(KvScene *scene);
unsigned char KvAreVolumesOff(KvScene *scene);
long KvGetProcessors(KvScene *scene);
double KvGetLightingAccuracy(KvScene *scene);
long KvGetLightingCount(KvScene *scene);
long KvGetLightingDepth(KvScene *scene);
double KvGetLightingThreshold(KvScene *scene);
double KvGetLightingMaxPatchEdge(KvScene *scene);
double KvGetLightingMinPatchEdge(KvScene *scene);
double KvGetLightingMaxAngle(KvScene *scene);
double KvGetLightingMinAngle(KvScene *scene);
long KvGetLightingCells(KvScene *scene);
long KvGetRadDepth(KvScene *scene);
long KvGetRadTraceDepth(KvScene *scene);
long KvGetRadType(KvScene *scene);
long KvGetRadSamples(KvScene *scene);
long KvGetRadIncrement(KvScene *scene);
double KvGetRadThreshold(KvScene *scene);
double KvGetRadBrightness(KvScene *scene);
double KvGetRadMaxReuseDistance(KvScene *scene);
double KvGetRadMinReuseDistance(KvScene *scene);
double KvGetRadMaxPatchEdge(KvScene *scene);
double KvGetRadMinPatchEdge(KvScene *scene);
double KvGetRadPreview(KvScene *scene);
unsigned char KvGetRadFileFlag(KvScene *scene);
unsigned char KvGetRadMapsFlag(KvScene *scene);
long KvGetPhotonCount(KvScene *scene);
long KvGetPhotonMapCount(KvScene *scene, long second);
double KvGetMaxPhotonMapRadius(KvScene *scene);
double KvGetMinPhotonMapRadius(KvScene *scene);

// Run-time flags of the default interface.
unsigned char KvGetSubSamplingFlag(KvScene *scene);
void KvSetSubSamplingOn(KvScene *scene);
unsigned char KvGetSubSamplingEvaluation(KvScene *scene);
void KvSetSubSamplingEvaluation(KvScene *scene, unsigned char on);
unsigned char KvGetRadEvaluation(KvScene *scene);
void KvSetRadEvaluation(KvScene *scene, unsigned char on);

// Per-channel pixel TAGs.
long KvGetPixelX(KvScene *scene, long channel);
void KvSetPixelX(KvScene *scene, long channel, long x);
long KvGetPixelY(KvScene *scene, long channel);
void KvSetPixelY(KvScene *scene, long channel, long y);
void KvSetPixelXY(KvScene *scene, long channel, long x, long y);
double KvGetPixelU(KvScene *scene, long channel);
void KvSetPixelU(KvScene *scene, long channel, double u);
double KvGetPixelV(KvScene *scene, long channel);
void KvSetPixelV(KvScene *scene, long channel, double v);
double KvGetPixeldU(KvScene *scene, long channel);
void KvSetPixeldU(KvScene *scene, long channel, double du);
double KvGetPixeldV(KvScene *scene, long channel);
void KvSetPixeldV(KvScene *scene, long channel, double dv);
void KvGetPixelUV(KvScene *scene, long channel, double &u, double &v, double &du, double &dv);
void KvSetPixelUV(KvScene *scene, long channel, double u, double v, double du, double dv);
double KvGetPixelR(KvScene *scene, long channel);
void KvSetPixelR(KvScene *scene, long channel, double r);
double KvGetFOV(KvScene *scene, long channel);
void KvSetFOV(KvScene *scene, long channel, double fov);
long KvGetRadDepth(KvScene *scene, long channel);
void KvSetRadDepth(KvScene *scene, long channel, long depth);
long KvGetBeamDepth(KvScene *scene, long channel);
void KvSetBeamDepth(KvScene *scene, long channel, long depth);

// The library's texts.
extern char *KvInfo;
extern char *KvAuthor;
extern char *KvVersion;
extern char *KvCopyright;
const char *KvGetVersion();
const char *KvGetAuthor();
const char *KvGetInfo();
const char *KvGetCopyright();
