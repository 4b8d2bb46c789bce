#include "retune_observer.h"

#include <cmath>
#include <limits>

namespace {

// Outputs agree to far better than this when the design is right (the
// replay does the component's arithmetic); a wrong level departs by orders
// of magnitude more.
constexpr double tolerance = 1e-6;
// Below this everything agrees: it lies far beneath anything that sounds,
// and above the values the component flushes to zero and the replay does not.
constexpr double agreement_floor = 1e-30;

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
    const double allowed = std::fmax(tolerance * peak, agreement_floor);

    pair continued = replay_;
    if (departure(continued, in, out, frames, channels, allowed) <= allowed) {
        replay_ = continued;
        return verdict::unchanged;
    }
    if (peak == 0) {
        // Silence out of silence in: whatever the design now, its histories
        // are silent. The next chunk with sound tells the design.
        replay_.left.clear_history();
        replay_.right.clear_history();
        return verdict::unchanged;
    }
    // Every level a preset byte can hold, designed afresh, restarted and
    // carried on; the level that departs least wins. Where both ways explain
    // the chunk, the histories were too quiet to tell them apart.
    const bool silent = replay_.left.silent() && replay_.right.silent();
    double best = std::numeric_limits<double>::infinity();
    for (int level = 0; level <= 255; ++level) {
        const double hz = level * model::level_hz;
        const model::design d = model::design_for(hz, rate);
        pair restarted{model::channel(d), model::channel(d)};
        const double from_start = departure(restarted, in, out, frames, channels, allowed);
        pair kept = replay_;
        kept.left.redesign(d);
        kept.right.redesign(d);
        // Carrying on from silence is the restart itself.
        const double carried =
            silent ? from_start : departure(kept, in, out, frames, channels, allowed);
        const double e = std::fmin(from_start, carried);
        if (e > allowed || e >= best)
            continue;
        best = e;
        cutoff_hz_ = hz;
        start_ = from_start <= allowed && carried <= allowed ? start::from_silence
                 : from_start <= allowed                     ? start::restarted
                                                             : start::carried_on;
        continued = from_start <= carried ? restarted : kept;
    }
    if (best <= allowed) {
        replay_ = continued;
        return verdict::retuned;
    }
    lost_ = true;
    return verdict::unexplained;
}
