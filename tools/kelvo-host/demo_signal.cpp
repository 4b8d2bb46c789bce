#include "demo_signal.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double rate = demo_rate;

constexpr double groove_seconds = 8.0;
constexpr double eighth = 0.25; // 120 beats a minute
// One bar of eighths, in Hz: E1 E1 G1 E1 A1 E1 D2 B1.
constexpr double riff[8] = {41.20, 41.20, 49.00, 41.20, 55.00, 41.20, 73.42, 61.74};
constexpr double bass_level = 0.22;
constexpr double hat_level = 0.12;

constexpr double gap_seconds = 0.25;
constexpr double sweep_seconds = 12.0;
constexpr double sweep_from = 20.0, sweep_to = 20000.0;
constexpr double tone_seconds = 0.6;
constexpr double tone_level = 0.25;
constexpr double fade = 0.01;
// Within each tone, the window measured: past the start's transient, before the fade.
constexpr double measure_from = 0.2, measure_to = 0.55;

std::size_t frames_of(double seconds) {
    return static_cast<std::size_t>(seconds * rate + 0.5);
}

// A raised-cosine ramp over `fade` seconds at both ends of a segment.
double ramp(double t, double length) {
    const double edge = std::fmin(t, length - t);
    return edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(pi * edge / fade);
}

// Deterministic white noise in [-1, 1): the same demo on every run.
class noise {
  public:
    double next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

  private:
    std::uint64_t state_ = 0x6b656c766fULL;
};

void push(std::vector<float>& out, double left, double right) {
    out.push_back(static_cast<float>(left));
    out.push_back(static_cast<float>(right));
}

void add_groove(std::vector<float>& out) {
    noise hiss;
    double x1 = 0, x2 = 0; // the noise's last two values, for its high-pass
    const std::size_t n = frames_of(groove_seconds);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / rate;
        const auto step = static_cast<std::size_t>(t / eighth);
        const double in_step = t - step * eighth;
        // Bass: a decaying note with two harmonics, attacked over 5 ms.
        const double hz = riff[step % 8];
        const double envelope = std::fmin(1.0, in_step / 0.005) * std::exp(-in_step / 0.15);
        const double phase = 2 * pi * hz * in_step;
        const double bass =
            bass_level * envelope *
            (std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase));
        // Hi-hat: second difference of white noise (mostly above 5 kHz), closed
        // on every eighth, open on the last one of the bar.
        const double w = hiss.next();
        const double bright = 0.25 * (w - 2 * x1 + x2);
        x2 = x1;
        x1 = w;
        const double decay = step % 8 == 7 ? 0.12 : 0.025;
        const double hat = hat_level * std::exp(-in_step / decay) * bright;
        push(out, bass + 0.8 * hat, bass + hat);
    }
}

void add_silence(std::vector<float>& out, double seconds) {
    out.insert(out.end(), 2 * frames_of(seconds), 0.0f);
}

// A logarithmic sweep: equal time per octave, slow enough to hear every region.
void add_sweep(std::vector<float>& out) {
    const std::size_t n = frames_of(sweep_seconds);
    const double k = std::log(sweep_to / sweep_from);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / rate;
        const double phase =
            2 * pi * sweep_from * sweep_seconds / k * (std::exp(t * k / sweep_seconds) - 1);
        const double v = tone_level * ramp(t, sweep_seconds) * std::sin(phase);
        push(out, v, v);
    }
}

void add_tone(std::vector<float>& out, double hz, demo_tone& where) {
    const std::size_t n = frames_of(tone_seconds);
    where = demo_tone{hz, out.size() / 2 + frames_of(measure_from),
                      frames_of(measure_to) - frames_of(measure_from)};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / rate;
        const double v = tone_level * ramp(t, tone_seconds) * std::sin(2 * pi * hz * t);
        push(out, v, v);
    }
}

} // namespace

demo_signal make_demo_signal() {
    demo_signal d;
    d.groove_seconds = groove_seconds;
    d.sweep_seconds = sweep_seconds;
    d.tone_seconds = tone_seconds;
    add_groove(d.samples);
    add_silence(d.samples, gap_seconds);
    add_sweep(d.samples);
    add_silence(d.samples, gap_seconds);
    for (double hz : demo_frequencies) {
        d.tones.emplace_back();
        add_tone(d.samples, hz, d.tones.back());
    }
    add_silence(d.samples, gap_seconds);
    return d;
}
