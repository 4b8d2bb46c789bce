/*
 * Computes the expected output of two second-order filters fed the same input and summed, in plain
 * double arithmetic. Angles are first reduced to a quadrant and a small remainder, so two short
 * series serve both sine and cosine. Each section's coefficients come from those values and must
 * be set before the first sample is stepped. The input history is shared by both sections, while
 * each keeps its own past outputs.
 */
#include "reference.h"

namespace {

constexpr double pi_half_hi = 1.57079632679489655800e+00; // pi/2 split so k * hi is exact
constexpr double pi_half_lo = 6.12323399573676603587e-17;

// Taylor series on [-pi/4, pi/4]; the terms beyond these are below 1e-17.
double sin_kernel(double r) {
    const double r2 = r * r;
    double term = r, sum = r;
    for (int k = 1; k <= 11; ++k) {
        term *= -r2 / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double cos_kernel(double r) {
    const double r2 = r * r;
    double term = 1, sum = 1;
    for (int k = 1; k <= 11; ++k) {
        term *= -r2 / ((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

// x = k * pi/2 + r with |r| <= pi/4; enough for the angles of a design (0 to pi).
int reduce(double x, double& r) {
    const double q = x / pi_half_hi;
    // The cast truncates toward zero, so the half is added away from zero to round to nearest.
    const int k = static_cast<int>(q < 0 ? q - 0.5 : q + 0.5);
    r = (x - k * pi_half_hi) - k * pi_half_lo;
    // The mask also gives the right quadrant for negative k: -1 becomes 3, so host_sin(-pi/2) is
    // -cos_kernel(0) = -1.
    return k & 3;
}

} // namespace

double host_sin(double x) {
    double r;
    switch (reduce(x, r)) {
    case 0:
        return sin_kernel(r);
    case 1:
        return cos_kernel(r);
    case 2:
        return -sin_kernel(r);
    default:
        return -cos_kernel(r);
    }
}

double host_cos(double x) {
    double r;
    switch (reduce(x, r)) {
    case 0:
        return cos_kernel(r);
    case 1:
        return -sin_kernel(r);
    case 2:
        return -cos_kernel(r);
    default:
        return sin_kernel(r);
    }
}

void reference_boost::design(section& s, double f, double q, double g, double rate) {
    const double h = 0.5 * rate;
    // Clamping to 0..rate/2 keeps w0 within 0..pi.
    if (f < 0)
        f = 0;
    if (f > h)
        f = h;
    const double w0 = (f * 6.283185307179586) / rate;
    const double c = host_cos(w0);
    const double sine = host_sin(w0);
    const double alpha = sine / (2 * q);
    // Dividing by a0 here lets step() do without it. At f = 12000, rate = 48000, q = 0.4, g = 1.1:
    // alpha = 1.25, a0 = 2.25, b0 = 0.244, a2 = -0.111.
    const double a0 = 1 + alpha;
    s.b0 = ((1 - c) * 0.5 * g) / a0;
    s.b1 = ((1 - c) * g) / a0;
    s.b2 = s.b0;
    s.a1 = (c * -2.0) / a0;
    s.a2 = (1 - alpha) / a0;
}

double reference_boost::step(section& s, double x, double x1, double x2) {
    const double y = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * s.y1 - s.a2 * s.y2;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

void reference_boost::redesign(double cutoff_hz, double rate_hz) {
    design(first_, cutoff_hz, 0.4, 1.1, rate_hz);
    design(second_, 1500.0, 0.3, 1.4, rate_hz);
}

double reference_boost::step(double x) {
    const double y = step(first_, x, x1_, x2_) + step(second_, x, x1_, x2_);
    // Moved on only after both sections have read the same two past inputs.
    x2_ = x1_;
    x1_ = x;
    return y;
}

void reference_impulse(double cutoff_hz, double rate_hz, double* out, usize n) {
    reference_boost pair(cutoff_hz, rate_hz);
    for (usize i = 0; i < n; ++i)
        out[i] = pair.step(i == 0 ? 1.0 : 0.0);
}
