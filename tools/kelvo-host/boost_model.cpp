/*
 * Designs each section's coefficients from cutoff, q and gain, then evaluates the pair on the unit
 * circle. The two complex responses are added before the magnitude is taken, so phase differences
 * between the sections count.
 */
#include "boost_model.h"

#include <cmath>
#include <complex>

namespace model {

namespace {

constexpr double two_pi = 6.283185307179586;

biquad lowpass(double f, double q, double gain, double rate) {
    const double nyquist = 0.5 * rate;
    // A cutoff held at 0 gives c = 1 and alpha = 0, hence b0 = b1 = 0: that section adds nothing
    // to the sum.
    f = f < 0 ? 0 : (f > nyquist ? nyquist : f);
    const double w0 = (f * two_pi) / rate;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    const double b0 = ((1 - c) * 0.5 * gain) / a0;
    return biquad{b0, ((1 - c) * gain) / a0, b0, (c * -2.0) / a0, (1 - alpha) / a0};
}

std::complex<double> response(const biquad& s, std::complex<double> z1) {
    return (s.b0 + z1 * (s.b1 + z1 * s.b2)) / (1.0 + z1 * (s.a1 + z1 * s.a2));
}

} // namespace

design design_for(double first_cutoff_hz, double sample_rate) {
    return design{lowpass(first_cutoff_hz, first_q, first_gain, sample_rate),
                  lowpass(second_hz, second_q, second_gain, sample_rate)};
}

double predicted_gain(const design& d, double hz, double sample_rate) {
    const std::complex<double> z1 = std::polar(1.0, -two_pi * hz / sample_rate); // z^-1
    return std::abs(response(d.first, z1) + response(d.second, z1));
}

} // namespace model
