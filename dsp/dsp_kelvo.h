// The DSP the host places in its chain. Each instance owns its two filters,
// so several chains (playback, a converter on other threads) never share
// histories. Channel 0 runs through the left filter, channel 1 through the
// right, other channels pass untouched; mono is boosted, not dropped.
#pragma once

#include <atomic>
#include <cstdint>

#include "../filter/boost_filter.h"
#include "../host/dsp_impl_base.h"

// The preset's one data byte; the first section's cutoff is the level x 100 Hz.
using frequency_level = std::uint8_t;

constexpr double frequency_level_hz = 100.0;
constexpr double design_rate_hz = 44100.0; // the rate an instance is first designed for

class dsp_kelvo : public dsp_impl_base_t<dsp_v3, dsp_v2, dsp> {
  public:
    explicit dsp_kelvo(frequency_level level);

    // A preset of this DSP (owner and one byte, as instantiate takes them)
    // takes effect at the next chunk: both filters redesigned for its level
    // at that chunk's rate, histories kept. Anything else is refused and
    // changes nothing. Any thread may call it while another runs the
    // instance; that thread never waits for it, and the later edit wins,
    // whether it came this way or as a module-wide retune.
    bool apply_preset(const dsp_preset& preset) override;

    void flush() override {}
    double get_latency() override { return 0.0; }
    bool need_track_change_mark() override { return false; }

    // For tests and tools: the filters as they stand.
    const boost_filter& left() const { return left_filter; }
    const boost_filter& right() const { return right_filter; }
    double cutoff_hz() const { return cutoff_hz_; }
    double design_rate() const { return design_rate_; }
    // Designs made so far (instantiate's included) and the module-wide retune
    // last applied: read between chunks, they tell where an instance redesigned.
    std::uint32_t designs() const { return designs_; }
    std::uint32_t retune_serial() const { return retune_serial_; }

  protected:
    void on_endofplayback() override { flush(); }
    bool on_chunk(audio_chunk* chunk) override;
    ~dsp_kelvo() = default;

  private:
    void design(double cutoff_hz, double sample_rate);
    void redesign_keeping_history(double cutoff_hz, double sample_rate);

    // An applied preset as one word: the module-wide retune published when it
    // came (so that the later of the two wins), a count of applies (so that a
    // new apply shows even at the same level) and the level.
    static std::uint64_t applied_word(std::uint32_t retune_serial, std::uint32_t count,
                                      frequency_level level) {
        return (std::uint64_t(retune_serial) << 32) | (std::uint64_t(count & 0xffffff) << 8) |
               level;
    }
    std::atomic<std::uint64_t> applied_{0};
    std::uint64_t applied_seen_ = 0; // the word the audio thread last took up

    boost_filter left_filter{};
    boost_filter right_filter{};
    double cutoff_hz_ = 0;
    double design_rate_ = 0;
    std::uint32_t retune_serial_ = 0; // the last module-wide retune this instance applied
    std::uint32_t designs_ = 0;
};

// Runs one chunk's samples through the two filters in place: channel 0
// through `left`, channel 1 (if any) through `right`, stepping by the
// channel count. Every sample comes out as boost_filter_process makes it, bit
// for bit, with flush-to-zero set: a value that would be subnormal (below
// 1.2e-38 as a float sample, below 2.2e-308 as a double) comes out as zero.
// The caller's MXCSR is as it was on return. Exposed for benchmarks and tests.
void dsp_kelvo_filter_samples(boost_filter& left, boost_filter& right, audio_sample* data,
                              t_size frames, unsigned channels);
