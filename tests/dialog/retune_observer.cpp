#include "retune_observer.h"

#include <windows.h>

#include <cmath>
#include <limits>

#include "component.h"
#include "fakes.h"
#include "filter/boost_filter.h"

namespace {

constexpr unsigned response_frames = 32;
constexpr double tolerance = 1e-6; // the same arithmetic on both sides: far above any rounding

// Runs `f` on channel 0 of `in`, as the DSP does (double inside, the
// sample type outside); false as soon as an output differs from `out`.
bool same_output(boost_filter f, const audio_sample* in, const audio_sample* out, unsigned frames) {
    for (unsigned k = 0; k < frames; ++k) {
        const auto y = static_cast<audio_sample>(boost_filter_process(f, in[2 * k]));
        if (std::fabs(static_cast<double>(y) - out[2 * k]) > tolerance)
            return false;
    }
    return true;
}

std::vector<audio_sample> impulse(unsigned frames) {
    std::vector<audio_sample> v(2 * frames, 0);
    v[0] = v[1] = 1;
    return v;
}

void run_chunk(dsp& d, fake_chunk& chunk) {
    fake_chunk_list list;
    list.add(&chunk);
    d.run(&list, metadb_handle_ptr(), 0);
}

service_ptr_t<dsp> instantiate(dsp_entry& entry, unsigned char level) {
    service_ptr_t<dsp> d;
    fake_preset preset(kelvo_guid, {level});
    entry.instantiate(d, preset);
    return d;
}

} // namespace

double cutoff_of_impulse_response(const audio_sample* samples, unsigned frames, double rate) {
    const std::vector<audio_sample> in = impulse(frames);
    for (int level = 0; level <= 255; ++level) {
        boost_filter f;
        boost_filter_design_boost(f, level * 100.0, rate);
        if (same_output(f, in.data(), samples, frames))
            return level * 100.0;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::optional<double> take_pending_retune(dsp_entry& entry) {
    // A rate and a level no test uses otherwise; 96 kHz keeps every level's
    // cutoff below half the rate, so no two levels share a design.
    constexpr unsigned char probe_level = 37;
    constexpr unsigned rate = 96000;
    service_ptr_t<dsp> d = instantiate(entry, probe_level);
    fake_chunk chunk(2, rate, impulse(response_frames));
    run_chunk(*d, chunk);
    const double cutoff = cutoff_of_impulse_response(chunk.samples().data(), response_frames, rate);
    if (cutoff == probe_level * 100.0)
        return std::nullopt;
    return cutoff;
}

audio_thread::audio_thread(dsp_entry& entry, unsigned char level)
    : thread_(&audio_thread::play, this, instantiate(entry, level), level * 100.0) {}

audio_thread::~audio_thread() {
    stop_ = true;
    thread_.join();
}

std::vector<double> audio_thread::retunes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return retunes_;
}

void audio_thread::play(service_ptr_t<dsp> instance, double cutoff) {
    constexpr unsigned rate = 44100;
    constexpr unsigned frames = 256;
    boost_filter heard; // what the instance runs, as far as its output tells
    boost_filter_design_boost(heard, cutoff, rate);
    const std::vector<audio_sample> in = impulse(frames);
    while (!stop_) {
        fake_chunk chunk(2, rate, in);
        run_chunk(*instance, chunk);
        const audio_sample* out = chunk.samples().data();
        if (!same_output(heard, in.data(), out, frames)) {
            const double now = cutoff_of_impulse_response(out, response_frames, rate);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                retunes_.push_back(now);
            }
            boost_filter_design_boost(heard, std::isnan(now) ? 0.0 : now, rate);
        }
        // Follow the instance through this chunk, whatever design it now runs.
        for (unsigned k = 0; k < frames; ++k)
            boost_filter_process(heard, in[2 * k]);
        ++chunks_;
        Sleep(3);
    }
}
