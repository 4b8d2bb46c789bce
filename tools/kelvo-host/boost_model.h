// The tool's own account of the component's filter, from the design's
// formulas alone (it shares no code with the component): two RBJ low-pass
// biquads with their numerators scaled by a gain, fed the same input and
// summed. It gives the gain the design predicts at any frequency, and a
// replay of the sample-by-sample arithmetic, with which the tool recognises a
// retune or an applied preset in what a playing instance returns.
#pragma once

#include <cstddef>

namespace model {

constexpr double level_hz = 100.0; // the first cutoff is the preset's level x 100 Hz
constexpr double first_q = 0.4;
constexpr double first_gain = 1.1;
constexpr double second_hz = 1500.0;
constexpr double second_q = 0.3;
constexpr double second_gain = 1.4;

// One section, already divided by its a0.
struct biquad {
    double b0, b1, b2, a1, a2;
};

struct design {
    biquad first, second;
};

// Both sections for a first cutoff at `sample_rate`. Cutoffs are held to
// [0, rate / 2], as the component does.
design design_for(double first_cutoff_hz, double sample_rate);

// |H(e^jw)| of the pair at `hz`: the gain a steady tone should see.
double predicted_gain(const design& d, double hz, double sample_rate);

// One channel of the filter, run in double precision in the order the design
// gives (direct form I, the input history shared by both sections).
class channel {
  public:
    explicit channel(const design& d) : d_(d) {}
    double process(double x) {
        const double ya = d_.first.b0 * x + d_.first.b1 * x1_ + d_.first.b2 * x2_ -
                          d_.first.a1 * ya1_ - d_.first.a2 * ya2_;
        const double yb = d_.second.b0 * x + d_.second.b1 * x1_ + d_.second.b2 * x2_ -
                          d_.second.a1 * yb1_ - d_.second.a2 * yb2_;
        x2_ = x1_;
        x1_ = x;
        ya2_ = ya1_;
        ya1_ = ya;
        yb2_ = yb1_;
        yb1_ = yb;
        return ya + yb;
    }

    // Another design from the next sample on, the histories carried over: an
    // applied preset, which does not restart the filter.
    void redesign(const design& d) { d_ = d; }
    // Silence from here on, the design kept.
    void clear_history() { x1_ = x2_ = ya1_ = ya2_ = yb1_ = yb2_ = 0; }
    bool silent() const {
        return x1_ == 0 && x2_ == 0 && ya1_ == 0 && ya2_ == 0 && yb1_ == 0 && yb2_ == 0;
    }

  private:
    design d_;
    double x1_ = 0, x2_ = 0, ya1_ = 0, ya2_ = 0, yb1_ = 0, yb2_ = 0;
};

} // namespace model
