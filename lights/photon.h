// KvPhoton: the packed photon record of the photon pass (object hit, bounce
// kind, surface position, direction of travel, shared-exponent colour), and
// the packings every photon record shares.
#ifndef VADODURIV_LIGHTS_PHOTON_H
#define VADODURIV_LIGHTS_PHOTON_H

#include <cstdint>

#include "foundation/vector.h"

class KvObject;

struct KvPhoton {
  KvObject *object;        // object the photon arrived on (not owned)
  long flag;               // 1 after a mirror or refraction bounce, else 0
  uint16_t u, v;           // surface parameters times 65535
  uint16_t azimuth;        // direction of travel, units of 2 pi / 65535
  uint16_t elevation;      // units of pi / 65535, 0 = straight down
  unsigned char color[4];  // r, g, b mantissas and exponent + 128

  void SetPosition(double u, double v);
  void SetDirection(const KvVector3 &d);
  void SetColor(const KvVector3 &c);
};

// Shared-exponent colour: packs c into r, g, b and exponent + 128.  A largest
// component needing an exponent above 127 is clamped after the warning
// "color out of range".
void KvToRPixel(const KvVector3 &c, unsigned char out[4]);
// Decodes four shared-exponent bytes; an exponent byte of 0 is black.
void KvFromRPixel(const unsigned char in[4], KvVector3 &out);

// Direction as two 16-bit angle indices (azimuth, elevation).
void KvPackDirection(const KvVector3 &d, uint16_t &azimuth, uint16_t &elevation);
// Decoding is KvDecodeDirection of foundation/random.h.

#endif
