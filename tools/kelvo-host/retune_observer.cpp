#include "retune_observer.h"

#include <cmath>
#include <limits>

namespace {

// Outputs agree to far better than this when the design is right (the
// replay does the component's arithmetic); a wrong level departs by orders
// of magnitude more.
constexpr double tolerance = 1e-6;

} // namespace

retune_observer::retune_observer(double first_cutoff_hz, unsigned rate)
    : cutoff_hz_(first_cutoff_hz), replay_{
                                       model::channel(model::design_for(first_cutoff_hz, rate)),
                                       model::channel(model::design_for(first_cutoff_hz, rate))} {}

double retune_observer::departure(pair& p, const audio_sample* in, const audio_sample* out,
                                  std::size_t frames, unsigned channels, double give_up) {
    double worst = 0;
    for (std::size_t k = 0; k < frames && worst <= give_up; ++k, in += channels, out += channels) {
        worst =
            std::fmax(worst, std::fabs(static_cast<audio_sample>(p.left.process(in[0])) - out[0]));
        if (channels > 1)
            worst = std::fmax(
                worst, std::fabs(static_cast<audio_sample>(p.right.process(in[1])) - out[1]));
    }
    return worst;
}

retune_observer::verdict retune_observer::observe(const audio_sample* in, const audio_sample* out,
                                                  std::size_t frames, unsigned channels,
                                                  unsigned rate) {
    if (lost_)
        return verdict::lost;
    double peak = 0;
    for (std::size_t i = 0; i < frames * channels; ++i)
        peak = std::fmax(peak, std::fmax(std::fabs(in[i]), std::fabs(out[i])));
    const double allowed = tolerance * peak;

    pair continued = replay_;
    if (!restarted_unheard_ &&
        departure(continued, in, out, frames, channels, allowed) <= allowed) {
        replay_ = continued;
        return verdict::unchanged;
    }
    double peak_in = 0;
    for (std::size_t i = 0; i < frames * channels; ++i)
        peak_in = std::fmax(peak_in, std::fabs(in[i]));
    if (peak_in == 0 && !(allowed > 0)) {
        // Silence out of silence in: the filters restarted, but every cutoff
        // sounds alike here. The next chunk with sound tells which.
        restarted_unheard_ = true;
        return verdict::unchanged;
    }
    // Every level a preset byte can hold, designed afresh; the closest wins.
    double best = std::numeric_limits<double>::infinity();
    for (int level = 0; level <= 255; ++level) {
        const double hz = level * model::level_hz;
        const model::design d = model::design_for(hz, rate);
        pair fresh{model::channel(d), model::channel(d)};
        const double e = departure(fresh, in, out, frames, channels, std::fmin(best, allowed));
        if (e <= allowed && e < best) {
            best = e;
            cutoff_hz_ = hz;
            continued = fresh;
        }
    }
    if (best <= allowed) {
        replay_ = continued;
        restarted_unheard_ = false;
        return verdict::retuned;
    }
    lost_ = true;
    return verdict::unexplained;
}
