// The output the component should produce, computed here from the boost's
// published design (two RBJ low-pass sections side by side, gains on the b
// coefficients, outputs summed) with this program's own sine and cosine.
#pragma once

#include "runtime.h"

double host_sin(double x);
double host_cos(double x);

// The boost's pair of sections for one channel, with its histories.
class reference_boost {
  public:
    reference_boost(double cutoff_hz, double rate_hz) { redesign(cutoff_hz, rate_hz); }

    // New coefficients for both sections; the histories carry on.
    void redesign(double cutoff_hz, double rate_hz);
    double step(double x);

  private:
    struct section {
        double a1, a2, b0, b1, b2;
        double y1 = 0, y2 = 0;
    };
    static void design(section& s, double f, double q, double g, double rate);
    static double step(section& s, double x, double x1, double x2);

    section first_, second_;
    double x1_ = 0, x2_ = 0;
};

// The first `n` outputs of a freshly designed pair (first section at
// `cutoff_hz`, Q 0.4, gain 1.1; second at 1500 Hz, Q 0.3, gain 1.4) fed a
// unit impulse at `rate_hz`.
void reference_impulse(double cutoff_hz, double rate_hz, double* out, usize n);
