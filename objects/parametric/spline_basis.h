// The cubic basis matrices of the bicubic patch mesh.  Each row holds the
// coefficients of one power of the parameter, from u^3 down to 1, for the
// four control values of a patch; a point is (u^3, u^2, u, 1) * B * G.
#pragma once

#include "foundation/matrix.h"

KvMatrix4 KvBezierBasis();      // step 3
KvMatrix4 KvBSplineBasis();     // step 1
KvMatrix4 KvCatmullRomBasis();  // step 1
KvMatrix4 KvHermiteBasis();     // step 2: control values p0, t0, p1, t1
