// Photon record setters and the colour and direction packings.
#include "lights/photon.h"

#include <cmath>

#include "foundation/error.h"
#include "foundation/random.h"

namespace {

const double kTwoPi = 6.283185307179586;
const double kPi = 3.141592653589793;
const double kHalfPi = 1.5707963267948966;

// Scale of a shared-exponent byte e: 2^(e - 136).
struct RPixelScale {
  double scale[256];
  RPixelScale() {
    for (int e = 0; e < 256; e++)
      scale[e] = std::ldexp(1.0, e - 136);
  }
};
const RPixelScale kRPixelScale;

// Truncates toward zero and rounds up only when the cut fraction exceeds 0.5.
long RoundHalfDown(double a) {
  long i = (long)a;
  if (a - (double)i > 0.5)
    i++;
  return i;
}

// Low 8 bits of a truncated product, without undefined conversions.
unsigned char LowByte(double value) {
  if (!(value > -2147483648.0))
    return 0;
  if (value >= 2147483648.0)
    return 255;
  return (unsigned char)((long)value & 0xFF);
}

}  // namespace

void KvToRPixel(const KvVector3 &c, unsigned char out[4]) {
  double m = c.x;
  if (c.y > m)
    m = c.y;
  if (c.z > m)
    m = c.z;
  if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z))
    m = NAN;
  if (m < 1e-32) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  if (!std::isfinite(m)) {
    // A colour that is not a number cannot be scaled: store the brightest
    // value the format holds after the warning.
    KvDefaultErrorHandler(KvError("color out of range", "KvToRPixel()", 0));
    out[0] = out[1] = out[2] = 255;
    out[3] = 255;
    return;
  }
  int e;
  double f = std::frexp(m, &e);
  double scale = f * 256.0 / m;
  if (e > 127) {
    KvDefaultErrorHandler(KvError("color out of range", "KvToRPixel()", 0));
    e = 127;
  }
  out[0] = LowByte(c.x * scale);
  out[1] = LowByte(c.y * scale);
  out[2] = LowByte(c.z * scale);
  out[3] = (unsigned char)((e + 128) & 0xFF);
}

void KvFromRPixel(const unsigned char in[4], KvVector3 &out) {
  if (in[3] == 0) {
    out.x = out.y = out.z = 0.0;
    return;
  }
  double s = kRPixelScale.scale[in[3]];
  out.x = (in[0] + 0.5) * s;
  out.y = (in[1] + 0.5) * s;
  out.z = (in[2] + 0.5) * s;
}

void KvPackDirection(const KvVector3 &dir, uint16_t &azimuth, uint16_t &elevation) {
  double x = dir.x, y = dir.y, z = dir.z;
  double s = x * x + y * y + z * z;
  // A zero (or non-finite) vector is packed as it stands.
  if (s != 1.0 && s > 0.0 && std::isfinite(s)) {
    double l = std::sqrt(s);
    x /= l;
    y /= l;
    z /= l;
  }
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    x = y = z = 0.0;
  if (z >= 0.99999999) {
    azimuth = 0;
    elevation = 65535;
    return;
  }
  if (z <= -0.99999999) {
    azimuth = 0;
    elevation = 0;
    return;
  }
  double r = std::sqrt(1.0 - z * z);
  double c = x / r;
  if (c < -1.0)
    c = -1.0;
  if (c > 1.0)
    c = 1.0;
  double phi = std::atan2(std::sqrt(1.0 - c * c), c);
  if (y < 0.0)
    phi = kTwoPi - phi;
  double theta = std::atan2(z, r);
  long a = RoundHalfDown(phi * 65535.0 / kTwoPi);
  long b = RoundHalfDown((theta + kHalfPi) * 65535.0 / kPi);
  azimuth = (uint16_t)(a & 0xFFFF);
  elevation = (uint16_t)(b & 0xFFFF);
}

void KvPhoton::SetPosition(double pu, double pv) {
  // Truncated toward zero, low 16 bits kept; values outside [0, 1] wrap.
  double su = pu * 65535.0, sv = pv * 65535.0;
  u = std::isfinite(su) && std::fabs(su) < 2147483648.0 ? (uint16_t)((long)su & 0xFFFF) : 0;
  v = std::isfinite(sv) && std::fabs(sv) < 2147483648.0 ? (uint16_t)((long)sv & 0xFFFF) : 0;
}

void KvPhoton::SetDirection(const KvVector3 &d) { KvPackDirection(d, azimuth, elevation); }

void KvPhoton::SetColor(const KvVector3 &c) { KvToRPixel(c, color); }
