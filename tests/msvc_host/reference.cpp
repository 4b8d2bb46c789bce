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
    const int k = static_cast<int>(q < 0 ? q - 0.5 : q + 0.5);
    r = (x - k * pi_half_hi) - k * pi_half_lo;
    return k & 3;
}

struct section {
    double a1, a2, b0, b1, b2;
    double y1 = 0, y2 = 0;
};

section design(double f, double q, double g, double rate) {
    const double h = 0.5 * rate;
    if (f < 0)
        f = 0;
    if (f > h)
        f = h;
    const double w0 = (f * 6.283185307179586) / rate;
    const double c = host_cos(w0);
    const double s = host_sin(w0);
    const double alpha = s / (2 * q);
    const double a0 = 1 + alpha;
    section out;
    out.b0 = ((1 - c) * 0.5 * g) / a0;
    out.b1 = ((1 - c) * g) / a0;
    out.b2 = out.b0;
    out.a1 = (c * -2.0) / a0;
    out.a2 = (1 - alpha) / a0;
    return out;
}

double step(section& s, double x, double x1, double x2) {
    const double y = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * s.y1 - s.a2 * s.y2;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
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

void reference_impulse(double cutoff_hz, double rate_hz, double* out, usize n) {
    section first = design(cutoff_hz, 0.4, 1.1, rate_hz);
    section second = design(1500.0, 0.3, 1.4, rate_hz);
    double x1 = 0, x2 = 0;
    for (usize i = 0; i < n; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        out[i] = step(first, x, x1, x2) + step(second, x, x1, x2);
        x2 = x1;
        x1 = x;
    }
}
