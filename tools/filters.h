// The work of the three filtering tools, apart from their command lines, so
// that other programs (the benchmarks) run the tools' own code.
#ifndef VADODURIV_TOOLS_FILTERS_H
#define VADODURIV_TOOLS_FILTERS_H

// kvtfilter: a 2 x 2 box filter over every channel of the input.
bool KvFilterKvt(const char *inputName, const char *outputName);
// kvtsmooth: each channel smoothed by its own amount (0 leaves it zero).
bool KvSmoothKvt(const char *inputName, const char *outputName, double colorAmount,
                 double alphaAmount, double depthAmount);
// kvtdof: depth of field about the focus depth, for an aperture radius
// (a fraction of the longer side) and a mask (the largest radius, in pixels).
bool KvDofKvt(const char *inputName, const char *outputName, double depth, double radius,
              unsigned short mask);

#endif
