// The 3D noise entries and the fractal sums compiled for AVX2 (see
// noise_paths.h).  Only the instruction set changes: "fma" stays off, so no
// multiply and add can be fused into one rounding, and every value is the
// baseline's to the last bit.  Everything outside the pragma, the standard
// headers and the shared kernels included, keeps the library's own flags.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "foundation/noise.h"
#include "foundation/noise_paths.h"
#include "foundation/noise_tables.h"
#include "foundation/turbulence.h"

#if defined(KV_NOISE_WIDE_PATH)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace kv_noise_wide {
#include "foundation/noise_quads.h"
#include "foundation/noise_paths.inc"
}  // namespace kv_noise_wide
#pragma GCC pop_options
#endif
