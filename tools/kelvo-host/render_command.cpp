// render: a WAV file, or the built-in demo, through one instance.
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "boost_model.h"
#include "commands.h"
#include "component.h"
#include "console.h"
#include "demo_signal.h"
#include "playback_thread.h"
#include "render_engine.h"
#include "tone_fit.h"
#include "wav.h"

namespace {

class wav_source final : public frame_source {
  public:
    explicit wav_source(wav::reader& r) : r_(r) {}
    std::size_t read(audio_sample* out, std::size_t frames) override {
        return r_.read(out, frames);
    }

  private:
    wav::reader& r_;
};

class wav_sink final : public frame_sink {
  public:
    explicit wav_sink(wav::writer& w) : w_(w) {}
    void write(const audio_sample* samples, std::size_t frames) override {
        w_.write(samples, frames);
    }

  private:
    wav::writer& w_;
};

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A DSP may drop audio; the output then holds less than the input, and says why here.
void report_removals(const render_counts& n) {
    if (n.chunks_out == n.chunks_in && n.frames_out == n.frames_in)
        return;
    std::fprintf(
        stderr,
        "kelvo-host: the DSP removed %llu of %llu chunks and returned %llu of %llu frames\n",
        static_cast<unsigned long long>(n.chunks_in - n.chunks_out),
        static_cast<unsigned long long>(n.chunks_in), static_cast<unsigned long long>(n.frames_out),
        static_cast<unsigned long long>(n.frames_in));
}

// Stops a render by throwing from inside render_stream. The exception crosses from the playback
// thread to the caller through on_playback_thread, so the code that commits or writes output is
// not reached. The returned function refers to the line, which must outlive it.
render_progress progress_for(progress_line& line) {
    return [&line](std::uint64_t done) {
        if (interrupted())
            throw std::runtime_error("interrupted: no output file was written");
        line.update(done);
    };
}

void render_file(dsp& instance, const options& o, const std::string& level_text) {
    const std::string& in_path = o.files[0];
    const std::string& out_path = o.files[1];
    // An optional, so that the reader can be destroyed before the output takes its name; the
    // format and frame count are copied out first because the closing message still needs them.
    std::optional<wav::reader> in(std::in_place, in_path);
    const wav::format f = in->fmt();
    const std::uint64_t frames = in->frames();
    // A mask of zero in the input is replaced by the default for its channel count, and the DSP
    // and the output file get the same mask.
    const std::uint32_t mask =
        f.channel_mask ? f.channel_mask : wav::default_channel_mask(f.channels);
    wav::writer out(out_path, f.channels, f.rate, mask);
    render_counts counts;
    {
        // Progress, source and sink can be captured by reference because on_playback_thread joins
        // its thread before returning. The counts live outside the block since they are read after
        // it.
        progress_line progress(frames, f.rate);
        wav_source source(*in);
        wav_sink sink(out);
        on_playback_thread([&] {
            counts = render_stream(instance, stream_format{f.channels, f.rate, mask}, source, sink,
                                   o.chunk, progress_for(progress));
        });
    }
    in.reset(); // closed before the rename: the output may replace the input
    // A failed commit throws, so the summary below is printed only for a file that is in place.
    out.commit();
    report_removals(counts);
    say(in_path + " (" + wav::encoding_name(f.kind) + ", " +
        plural(f.channels, "channel", "channels") + ", " + std::to_string(f.rate) + " Hz, " +
        plural(frames, "frame", "frames") + ") -> " + out_path + " (32-bit float, " +
        plural(counts.frames_out, "frame", "frames") + "), " + level_text);
}

void write_wav(const std::string& path, const std::vector<float>& samples) {
    wav::writer w(path, demo_channels, demo_rate, 0);
    w.write(samples.data(), samples.size() / demo_channels);
    w.commit();
}

// A gain of 2 prints as 2.00000 and +6.02 dB, a gain of 0.5 as -6.02 dB; a gain of 0 has no finite
// logarithm and prints as minus infinity.
std::string gain_text(double g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%9.5f %+7.2f dB", g, 20 * std::log10(g));
    return buf;
}

void render_demo(dsp& instance, std::optional<unsigned> level, const std::string& level_text) {
    const demo_signal signal = make_demo_signal();
    const std::vector<audio_sample> in(signal.samples.begin(), signal.samples.end());
    const std::size_t frames = in.size() / demo_channels;
    memory_sink out(demo_channels);
    render_counts counts;
    {
        progress_line progress(frames, demo_rate);
        memory_source source(in, demo_channels);
        on_playback_thread([&] {
            counts = render_stream(instance, stream_format{demo_channels, demo_rate, 0x3}, source,
                                   out, 4096, progress_for(progress));
        });
    }
    std::vector<float> rendered(out.data.begin(), out.data.end());
    // Both files are written only after the render has ended, so an interrupted or failed run
    // touches neither. They are written before the frame check below, so they exist even when no
    // gain can be measured.
    write_wav("demo-in.wav", signal.samples);
    write_wav("demo-out.wav", rendered);
    report_removals(counts);

    char buf[160];
    std::snprintf(
        buf, sizeof buf,
        "demo: %.1f s of stereo at %u Hz: a bass line with a hi-hat (%.0f s), a sine sweep "
        "from 20 Hz to 20 kHz (%.0f s), steady tones",
        frames / double(demo_rate), demo_rate, signal.groove_seconds, signal.sweep_seconds);
    say(buf);
    say("wrote demo-in.wav and demo-out.wav (what went in, what the DSP returned), " + level_text);
    // The tones are found at the same frame positions in input and output, so a missing frame
    // would shift what follows it and the ratios would compare different stretches of signal.
    if (counts.frames_out != counts.frames_in) {
        say("the DSP did not return every frame: no gain can be measured");
        return;
    }
    // Only a preset that reads as a level has a design to predict from; for others the table still
    // shows the measured gains.
    const std::optional<model::design> design =
        level ? std::optional<model::design>(model::design_for(*level * model::level_hz, demo_rate))
              : std::nullopt;
    say("gain of each steady tone in demo-out.wav, left channel, beside the design's prediction:");
    say("       Hz    measured                 predicted");
    for (const demo_tone& t : signal.tones) {
        // Frequency in cycles per frame: a 441 Hz tone at 44100 Hz would be 0.01.
        const double cycles = t.hz / demo_rate;
        // Samples are interleaved, so a frame number becomes an index by multiplying: in stereo,
        // frame 1000 starts at sample 2000, its left channel. Passing demo_channels as the step
        // then keeps the measurement on that channel.
        const std::size_t at = t.first_frame * demo_channels;
        // Measuring the input the same way cancels the tone's own amplitude and leaves the DSP's
        // gain.
        const double measured =
            tone_amplitude(out.data.data() + at, t.frames, demo_channels, cycles) /
            tone_amplitude(in.data() + at, t.frames, demo_channels, cycles);
        std::snprintf(buf, sizeof buf, "  %7.0f  %s    %s", t.hz, gain_text(measured).c_str(),
                      design ? gain_text(model::predicted_gain(*design, t.hz, demo_rate)).c_str()
                             : "       (not a level of this design)");
        say(buf);
    }
}

} // namespace

// The instance is made before any output is opened, so a refused preset ends the command without
// touching a file. With files given, render_file needs both an input and an output name.
void run_render(loaded_component& c, const options& o) {
    dsp_entry& entry = c.entry();
    const host_preset preset = chosen_preset(entry, o);
    const service_ptr_t<dsp> instance = make_instance(entry, preset, "nothing was rendered");
    // The level is read back from the preset, not from the options, so a default preset or raw
    // bytes that amount to a level are described as one too. Level 8 gives "level 8 (first cutoff
    // 800 Hz)".
    const std::optional<unsigned> level = preset_level(entry, preset);
    const std::string level_text = level ? "level " + std::to_string(*level) + " (first cutoff " +
                                               std::to_string(*level * 100) + " Hz)"
                                         : "preset " + describe_preset(preset);
    if (o.files.empty())
        render_demo(*instance, level, level_text);
    else
        render_file(*instance, o, level_text);
}
