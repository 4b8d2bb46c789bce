/*
 * Turns cutoff, Q, gain and rate into biquad coefficients for the two sections of a channel's
 * filter, and manages the sample histories they run on. Both sections go through one design
 * routine with the same upper limit, half the rate. Designing also wipes the histories, so a
 * caller that wants continuous sound must copy them in after the design, not before.
 */
#include "boost_filter.h"

#include <cmath>

namespace {

constexpr double two_pi = 6.283185307179586;

struct section {
    double a1, a2, b0, b1, b2;
};

section design_section(double f, double q, double g, double sample_rate, double h) {
    if (q < 0)
        q = 0;
    if (f < 0)
        f = 0;
    // At a 2000 Hz rate a 1500 Hz cutoff becomes 1000. A negative rate makes f negative here,
    // harmless since w0 is then 0.
    if (f > h)
        f = h;
    // Without a positive rate there is no frequency axis: design as at 0 Hz.
    const double w0 = sample_rate > 0 ? (f * two_pi) / sample_rate : 0.0;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    // Q = 0 would divide by zero; as Q falls towards 0 the section's response
    // falls towards 0 everywhere, so it becomes a section that passes nothing.
    if (q == 0)
        return section{0.0, 0.0, 0.0, 0.0, 0.0};
    const double alpha = s / (2 * q);
    const double a0 = 1 + alpha;
    // The b terms sum to g times 1 + a1 + a2, so a constant passes at gain g: with c = 0.5 the
    // sums are g / a0 and 1 / a0.
    const double b0 = ((1 - c) * 0.5 * g) / a0;
    const double b1 = ((1 - c) * g) / a0;
    return section{(c * -2.0) / a0, (1 - alpha) / a0, b0, b1, b0};
}

} // namespace

void boost_filter_design(boost_filter& f, double first_cutoff, double first_q, double first_gain,
                         double second_cutoff, double second_q, double second_gain,
                         double sample_rate) {
    const double h = 0.5 * sample_rate;
    const section a = design_section(first_cutoff, first_q, first_gain, sample_rate, h);
    const section b = design_section(second_cutoff, second_q, second_gain, sample_rate, h);
    f.first_a1 = a.a1;
    f.first_a2 = a.a2;
    f.first_b0 = a.b0;
    f.first_b1 = a.b1;
    f.first_b2 = a.b2;
    f.second_a1 = b.a1;
    f.second_a2 = b.a2;
    f.second_b0 = b.b0;
    f.second_b1 = b.b1;
    f.second_b2 = b.b2;
    boost_filter_clear_history(f);
}

void boost_filter_copy_history(const boost_filter& from, boost_filter& to) {
    to.x1 = from.x1;
    to.x2 = from.x2;
    to.first_y1 = from.first_y1;
    to.first_y2 = from.first_y2;
    to.second_y1 = from.second_y1;
    to.second_y2 = from.second_y2;
}

void boost_filter_clear_history(boost_filter& f) {
    f.x1 = f.x2 = 0;
    f.first_y1 = f.first_y2 = 0;
    f.second_y1 = f.second_y2 = 0;
}

// A NaN in an output history feeds every later output, so only clearing or replacing the histories
// ends it.
bool boost_filter_history_finite(const boost_filter& f) {
    return std::isfinite(f.x1) && std::isfinite(f.x2) && std::isfinite(f.first_y1) &&
           std::isfinite(f.first_y2) && std::isfinite(f.second_y1) && std::isfinite(f.second_y2);
}
