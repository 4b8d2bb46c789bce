// response: the magnitude response of the loaded DSP, measured through the
// DLL with one steady tone per frequency, never computed from the formulas.
#include <cmath>
#include <cstdio>

#include "commands.h"
#include "component.h"
#include "console.h"
#include "playback_thread.h"
#include "render_engine.h"
#include "tone_fit.h"

namespace {

constexpr double lowest_hz = 10.0;
constexpr double points_per_octave = 12.0;
constexpr double top_of_band = 0.99; // of half the rate: "just under" it
constexpr double tone_level = 0.5;
constexpr double settle_seconds = 0.1; // the filters' transients die within a few milliseconds
constexpr double window_seconds = 0.3; // three periods of the lowest tone

// From 10 Hz to just under half the rate, equally spaced in log frequency.
std::vector<double> grid(unsigned rate) {
    const double top = top_of_band * 0.5 * rate;
    const int steps = static_cast<int>(std::ceil(points_per_octave * std::log2(top / lowest_hz)));
    std::vector<double> hz;
    for (int i = 0; i <= steps; ++i)
        hz.push_back(lowest_hz * std::pow(top / lowest_hz, double(i) / steps));
    return hz;
}

// The gain one tone sees: a fresh instance, a stereo tone, a fit of the left
// channel once the transient is over.
double measure(dsp_entry& entry, const host_preset& preset, double hz, unsigned rate) {
    const service_ptr_t<dsp> instance = make_instance(entry, preset, "nothing was measured");
    const std::size_t settle = static_cast<std::size_t>(settle_seconds * rate);
    const std::size_t window = static_cast<std::size_t>(window_seconds * rate);
    const double cycles = hz / rate;
    std::vector<audio_sample> tone(2 * (settle + window));
    for (std::size_t i = 0; i < settle + window; ++i)
        tone[2 * i] = tone[2 * i + 1] = static_cast<audio_sample>(
            tone_level * std::sin(6.283185307179586 * cycles * double(i)));
    memory_source source(tone, 2);
    memory_sink out(2);
    const render_counts n =
        render_stream(*instance, stream_format{2, rate, 0x3}, source, out, 4096);
    if (n.frames_out != n.frames_in)
        throw std::runtime_error(
            "the DSP did not return every frame of a stereo tone: no response to measure");
    return tone_amplitude(out.data.data() + 2 * settle, window, 2, cycles) /
           tone_amplitude(tone.data() + 2 * settle, window, 2, cycles);
}

} // namespace

void run_response(loaded_component& c, const options& o) {
    dsp_entry& entry = c.entry();
    const host_preset preset = chosen_preset(entry, o);
    const std::vector<double> hz = grid(o.rate);
    std::vector<double> gain(hz.size());
    on_playback_thread([&] {
        for (std::size_t i = 0; i < hz.size(); ++i) {
            if (interrupted())
                throw std::runtime_error("interrupted");
            gain[i] = measure(entry, preset, hz[i], o.rate);
        }
    });

    char buf[96];
    if (o.csv) {
        say("hz,gain,db");
        for (std::size_t i = 0; i < hz.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%.6g,%.6g,%.4f", hz[i], gain[i],
                          20 * std::log10(gain[i]));
            say(buf);
        }
        return;
    }
    const std::optional<unsigned> level = preset_level(entry, preset);
    host_string name;
    entry.get_name(name);
    say(name.str() + ", " +
        (level ? "level " + std::to_string(*level) : "preset " + describe_preset(preset)) +
        ", at " + std::to_string(o.rate) + " Hz, measured through " + c.file_name());
    say("        Hz        gain        dB");
    for (std::size_t i = 0; i < hz.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%10.1f  %10.6f  %+8.2f", hz[i], gain[i],
                      20 * std::log10(gain[i]));
        say(buf);
    }
}
