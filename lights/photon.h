// KvPhoton: the packed 20-byte record in which the photon pass carries one
// photon from surface to surface (u, v in units of 1/65535, the direction as
// two 16-bit angle indices, the colour as four shared-exponent bytes).
#ifndef VADODURIV_LIGHTS_PHOTON_H
#define VADODURIV_LIGHTS_PHOTON_H

class KvObject;

struct KvPhoton {
    KvObject *object;
    long flag;
    unsigned short u;
    unsigned short v;
    unsigned short azimuth;
    unsigned short elevation;
    unsigned char color[4];
};

#endif
