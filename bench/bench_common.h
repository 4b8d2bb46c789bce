// What the benchmarks measure, shared by the native program (Google
// Benchmark, the component linked in) and the Windows one (the DLL loaded as
// the player loads it, timed with QueryPerformanceCounter). Everything goes
// through the host contract: the client object, the factory walk, the entry,
// instantiate and run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "filter/boost_filter.h"
#include "host/client.h"
#include "host/dsp.h"

namespace bench {

constexpr unsigned rate_hz = 44100;
constexpr unsigned test_level = 100;     // the default preset: 10 kHz and 1500 Hz
constexpr t_size pass_frames = 6 * 8192; // one pass over the work buffer (1.1 s)
constexpr t_size chunk_sizes[] = {64, 128, 256, 512, 1024, 2048, 4096, 8192};
constexpr t_size realtime_chunk = 4096; // the chunk size the real-time factor is quoted at

// A chunk over memory the benchmark owns: no copy, no allocation per call.
class view_chunk final : public audio_chunk {
  public:
    void point(audio_sample* data, t_size frames, unsigned channels, unsigned rate) {
        data_ = data;
        frames_ = frames;
        channels_ = channels;
        rate_ = rate;
    }
    const audio_sample* data_const() const override { return data_; }
    audio_sample* data() override { return data_; }
    t_size get_data_size() const override { return frames_ * channels_; }
    void set_data_size(t_size) override {}
    unsigned get_sample_rate() const override { return rate_; }
    void set_sample_rate(unsigned r) override { rate_ = r; }
    unsigned get_channels() const override { return channels_; }
    unsigned get_channel_config() const override { return 3; }
    void set_channels(unsigned c, unsigned) override { channels_ = c; }
    t_size get_sample_count() const override { return frames_; }
    void set_sample_count(t_size n) override { frames_ = n; }

  private:
    audio_sample* data_ = nullptr;
    t_size frames_ = 0;
    unsigned channels_ = 2;
    unsigned rate_ = rate_hz;
};

class one_chunk_list final : public dsp_chunk_list {
  public:
    explicit one_chunk_list(audio_chunk* c) : chunk_(c) {}
    void reset() { count_ = 1; }
    t_size get_count() const override { return count_; }
    audio_chunk* get_item(t_size i) const override { return i < count_ ? chunk_ : nullptr; }
    void remove_by_idx(t_size) override { count_ = 0; }

  private:
    audio_chunk* chunk_;
    t_size count_ = 1;
};

class preset final : public dsp_preset {
  public:
    preset(const GUID& owner, unsigned char level) : owner_(owner), level_(level) {}
    GUID* get_owner_to(GUID* out) const override {
        *out = owner_;
        return out;
    }
    void set_owner(const GUID& g) override { owner_ = g; }
    const void* get_data() const override { return &level_; }
    t_size get_data_size() const override { return 1; }
    void set_data(const void* p, t_size n) override {
        if (n)
            std::memcpy(&level_, p, 1);
    }
    void set_data_from_stream(stream_reader*, t_size, abort_callback&) override {}

  private:
    GUID owner_;
    unsigned char level_;
};

// The DSP entry, found as the host finds it: the first record of the factory
// list that serves dsp_entry.
inline dsp_entry* find_entry(foobar2000_client* client) {
    for (service_factory_base* f = client->get_service_list(); f; f = f->next()) {
        if (!guid_equal(f->interface_guid(), dsp_entry::class_guid))
            continue;
        service_ptr_t<service_base> s;
        f->instance_create(s);
        service_ptr_t<service_base> q;
        if (s->service_query(q, dsp_entry::class_guid))
            return static_cast<dsp_entry*>(q.get());
    }
    return nullptr;
}

inline service_ptr_t<dsp> make_instance(dsp_entry* entry) {
    service_ptr_t<dsp> d;
    entry->instantiate(d, preset(entry->get_guid(), test_level));
    return d;
}

// Stereo "music": a bass line, a few partials and some noise, below full
// scale, the same on every run and every target.
inline std::vector<audio_sample> music(t_size frames, std::uint32_t seed = 1) {
    std::vector<audio_sample> v(2 * frames);
    std::uint32_t s = seed;
    for (t_size k = 0; k < frames; ++k) {
        const double t = double(k) / rate_hz;
        s = s * 1664525u + 1013904223u;
        const double noise = (double(s >> 8) / 16777216.0 - 0.5) * 0.05;
        const double tone = 0.4 * std::sin(6.283185307179586 * 55.0 * t) +
                            0.15 * std::sin(6.283185307179586 * 440.0 * t) +
                            0.08 * std::sin(6.283185307179586 * 3520.0 * t);
        v[2 * k] = static_cast<audio_sample>(tone + noise);
        v[2 * k + 1] = static_cast<audio_sample>(0.9 * tone - noise);
    }
    return v;
}

// The minimal scalar loop the hook is measured against: both biquads per
// channel, inline, in the filter's own order of operations (reference_loop.cpp).
void reference_loop(boost_filter& left, boost_filter& right, audio_sample* data, t_size frames);

inline boost_filter reference_filter() {
    boost_filter f{};
    boost_filter_design_boost(f, test_level * 100.0, rate_hz);
    return f;
}

// Equal bit for bit, except at the very bottom of the sample type's range,
// where the hook's flush-to-zero parts from the scalar loop: below the
// smallest normal float for float samples, below 1e-300 for doubles.
inline bool same_sample(audio_sample got, audio_sample want) {
    if (std::memcmp(&got, &want, sizeof got) == 0)
        return true;
    const double floor =
        sizeof(audio_sample) == sizeof(float) ? std::numeric_limits<float>::min() : 1e-300;
    return std::fabs(got) < floor && std::fabs(want) < floor;
}

// A pass of the work buffer through one DSP instance, or through the scalar
// reference, in chunks of a given size; refill() restores the input outside
// the timed part.
class stream {
  public:
    stream(std::vector<audio_sample> source) : source_(std::move(source)), work_(source_) {}

    void refill() { work_ = source_; }
    t_size frames() const { return source_.size() / 2; }

    void run_hook(dsp& d, t_size chunk_frames) {
        view_chunk c;
        one_chunk_list list(&c);
        for (t_size at = 0; at < frames(); at += chunk_frames) {
            c.point(&work_[2 * at], std::min(chunk_frames, frames() - at), 2, rate_hz);
            list.reset();
            d.run(&list, metadb_handle_ptr(), 0);
        }
    }
    void run_reference(boost_filter& l, boost_filter& r, t_size chunk_frames) {
        for (t_size at = 0; at < frames(); at += chunk_frames)
            reference_loop(l, r, &work_[2 * at], std::min(chunk_frames, frames() - at));
    }
    const std::vector<audio_sample>& output() const { return work_; }

  private:
    std::vector<audio_sample> source_;
    std::vector<audio_sample> work_;
};

// The state every "silence" measurement starts from: a second of music, then
// a second of digital silence.
inline void prime_with_silence(dsp& d, boost_filter& l, boost_filter& r) {
    stream m(music(rate_hz)), z(std::vector<audio_sample>(2 * rate_hz, 0));
    m.run_hook(d, 4096);
    z.run_hook(d, 4096);
    stream m2(music(rate_hz)), z2(std::vector<audio_sample>(2 * rate_hz, 0));
    m2.run_reference(l, r, 4096);
    z2.run_reference(l, r, 4096);
}

// The hook's output against the reference loop's, for every chunk size, on
// music and on the silence after it. Returns the first mismatch, or "".
inline std::string check_identical(dsp_entry* entry) {
    for (t_size n : chunk_sizes) {
        for (int silence = 0; silence < 2; ++silence) {
            service_ptr_t<dsp> d = make_instance(entry);
            boost_filter l = reference_filter(), r = reference_filter();
            if (silence)
                prime_with_silence(*d, l, r);
            auto input =
                silence ? std::vector<audio_sample>(2 * pass_frames, 0) : music(pass_frames);
            stream a(input), b(input);
            a.run_hook(*d, n);
            b.run_reference(l, r, n);
            for (t_size i = 0; i < input.size(); ++i)
                if (!same_sample(a.output()[i], b.output()[i]))
                    return "chunk " + std::to_string(n) + (silence ? " silence" : " music") +
                           " sample " + std::to_string(i);
        }
    }
    return "";
}

} // namespace bench
