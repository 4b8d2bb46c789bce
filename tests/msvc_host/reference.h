// The output the component should produce, computed here from the boost's
// published design (two RBJ low-pass sections side by side, gains on the b
// coefficients, outputs summed) with this program's own sine and cosine.
#pragma once

#include "runtime.h"

double host_sin(double x);
double host_cos(double x);

// The first `n` outputs of a freshly designed pair (first section at
// `cutoff_hz`, Q 0.4, gain 1.1; second at 1500 Hz, Q 0.3, gain 1.4) fed a
// unit impulse at `rate_hz`.
void reference_impulse(double cutoff_hz, double rate_hz, double* out, usize n);
