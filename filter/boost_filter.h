// One channel's bass boost: two low-pass biquads fed the same input, their
// outputs summed, with no dry path. A low section at an adjustable cutoff and
// a fixed one at 1500 Hz; together they pass a constant at the sum of their
// gains (2.5, about +7.96 dB) and cut the highs.
#pragma once

struct boost_filter {
    // Coefficients, already divided by their section's a0; b includes the gain.
    double first_a1, first_a2, first_b0, first_b1, first_b2;
    double second_a1, second_a2, second_b0, second_b1, second_b2;
    // One input history shared by both sections, one output history each.
    double x1, x2;
    double first_y1, first_y2;
    double second_y1, second_y2;
};

// The parameters every design of this component uses, bar the first cutoff
// and the rate.
constexpr double boost_first_q = 0.4;
constexpr double boost_first_gain = 1.1;
constexpr double boost_second_cutoff_hz = 1500.0;
constexpr double boost_second_q = 0.3;
constexpr double boost_second_gain = 1.4;

// Designs both sections (RBJ cookbook low-pass, b scaled by the gain) and
// restarts the filter from silence. Cutoffs are brought into [0, rate / 2];
// a Q at or below 0 mutes its section; a rate at or below 0 designs both
// sections as at 0 Hz, which also passes nothing. Every coefficient stays
// finite.
void boost_filter_design(boost_filter& f, double first_cutoff, double first_q, double first_gain,
                         double second_cutoff, double second_q, double second_gain,
                         double sample_rate);

// The component's own design: the first section at `cutoff_hz`.
inline void boost_filter_design_boost(boost_filter& f, double cutoff_hz, double sample_rate) {
    boost_filter_design(f, cutoff_hz, boost_first_q, boost_first_gain, boost_second_cutoff_hz,
                        boost_second_q, boost_second_gain, sample_rate);
}

// One sample through both direct-form-I sections; returns their sum.
// Straight-line arithmetic, evaluated left to right as written: the
// component's output is defined by this exact order of operations.
inline double boost_filter_process(boost_filter& f, double x) {
    const double ya = f.first_b0 * x + f.first_b1 * f.x1 + f.first_b2 * f.x2 -
                      f.first_a1 * f.first_y1 - f.first_a2 * f.first_y2;
    const double yb = f.second_b0 * x + f.second_b1 * f.x1 + f.second_b2 * f.x2 -
                      f.second_a1 * f.second_y1 - f.second_a2 * f.second_y2;
    f.x2 = f.x1;
    f.x1 = x;
    f.first_y2 = f.first_y1;
    f.first_y1 = ya;
    f.second_y2 = f.second_y1;
    f.second_y1 = yb;
    return ya + yb;
}

// Gives `to` the six histories of `from`, keeping its own coefficients: a
// redesign that carries on without a restart.
void boost_filter_copy_history(const boost_filter& from, boost_filter& to);

// Restarts from silence, keeping the coefficients.
void boost_filter_clear_history(boost_filter& f);

// True while all six histories are finite numbers.
bool boost_filter_history_finite(const boost_filter& f);
