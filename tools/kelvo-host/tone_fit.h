// The amplitude of a steady tone of known frequency in a block of samples: a
// least-squares fit of a cosine and a sine at that frequency. Unlike a DFT bin
// it needs no whole number of periods, so one window serves every frequency.
#pragma once

#include <cmath>
#include <cstddef>

// Samples x[0], x[stride], ... x[(n-1) stride]; `cycles` per sample (Hz / rate).
template <class T>
double tone_amplitude(const T* x, std::size_t n, std::size_t stride, double cycles) {
    const double w = 6.283185307179586 * cycles;
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = std::cos(w * static_cast<double>(i));
        const double s = std::sin(w * static_cast<double>(i));
        const double v = static_cast<double>(x[i * stride]);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += v * c;
        xs += v * s;
    }
    // Solve [cc cs; cs ss] [a; b] = [xc; xs].
    const double det = cc * ss - cs * cs;
    if (det <= 0)
        return 0;
    const double a = (xc * ss - xs * cs) / det;
    const double b = (xs * cc - xc * cs) / det;
    return std::sqrt(a * a + b * b);
}
