// The chunk hook's sample loop: channels 0 and 1 side by side in one SSE2
// register, under flush-to-zero. Checked against boost_filter_process run one
// channel after the other, and for what it leaves in the caller's MXCSR.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/dsp_kelvo.h"
#include "fakes.h"
#include "host/service_impl.h"

#if defined(__SSE2__)
#include <xmmintrin.h>

namespace {

using limits = std::numeric_limits<audio_sample>;

// The flags the loop runs with: flush-to-zero with underflow masked, and on
// x64 (double samples) denormals-are-zero too.
#ifdef _WIN64
constexpr unsigned loop_flags = 0x8000 | 0x0800 | 0x0040;
#else
constexpr unsigned loop_flags = 0x8000 | 0x0800;
#endif

constexpr unsigned default_mxcsr = 0x1f80; // all exceptions masked, round to nearest

class mxcsr_set {
  public:
    explicit mxcsr_set(unsigned v) : saved_(_mm_getcsr()) { _mm_setcsr(v); }
    ~mxcsr_set() { _mm_setcsr(saved_); }

  private:
    unsigned saved_;
};

// The scalar filter, channel 0 then channel 1 of each frame, the others
// untouched, under the MXCSR given.
std::vector<audio_sample> scalar(boost_filter& l, boost_filter& r, std::vector<audio_sample> v,
                                 unsigned channels, unsigned mxcsr) {
    const mxcsr_set set(mxcsr);
    for (size_t i = 0; i + channels <= v.size(); i += channels) {
        v[i] = static_cast<audio_sample>(boost_filter_process(l, v[i]));
        if (channels > 1)
            v[i + 1] = static_cast<audio_sample>(boost_filter_process(r, v[i + 1]));
    }
    return v;
}

std::vector<audio_sample> paired(boost_filter& l, boost_filter& r, std::vector<audio_sample> v,
                                 unsigned channels, unsigned mxcsr) {
    const mxcsr_set set(mxcsr);
    dsp_kelvo_filter_samples(l, r, v.data(), v.size() / channels, channels);
    return v;
}

bool same_bits(audio_sample a, audio_sample b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bit for bit; a NaN's payload is not part of the result.
std::string first_difference(const std::vector<audio_sample>& got,
                             const std::vector<audio_sample>& want) {
    if (got.size() != want.size())
        return "size";
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(got[i]) && std::isnan(want[i]))
            continue;
        if (!same_bits(got[i], want[i]))
            return "at " + std::to_string(i) + ": " + std::to_string(got[i]) + " vs " +
                   std::to_string(want[i]);
    }
    return "";
}

// The six histories as the doubles they are, bit for bit (NaN payloads
// aside): a one-ulp change in a section's sum can vanish in the narrowing
// to a float sample, never here.
std::string history_difference(const boost_filter& got, const boost_filter& want) {
    const struct {
        const char* name;
        double boost_filter::*field;
    } fields[] = {{"x1", &boost_filter::x1},
                  {"x2", &boost_filter::x2},
                  {"first_y1", &boost_filter::first_y1},
                  {"first_y2", &boost_filter::first_y2},
                  {"second_y1", &boost_filter::second_y1},
                  {"second_y2", &boost_filter::second_y2}};
    for (const auto& f : fields) {
        const double a = got.*f.field, b = want.*f.field;
        if ((std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0)
            continue;
        char text[96];
        std::snprintf(text, sizeof text, "%s: %a vs %a", f.name, a, b);
        return text;
    }
    return "";
}

boost_filter design(double cutoff, double rate) {
    boost_filter f{};
    boost_filter_design_boost(f, cutoff, rate);
    return f;
}

std::vector<audio_sample> signal(const std::string& kind, size_t n) {
    std::vector<audio_sample> v(n);
    std::uint32_t s = 12345;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        const double noise = double(s >> 8) / 16777216.0 - 0.5;
        if (kind == "music")
            v[i] = static_cast<audio_sample>(0.6 * std::sin(i * 0.013) + 0.2 * noise);
        else if (kind == "full scale")
            v[i] = (i / 3) % 2 ? audio_sample(1) : audio_sample(-1);
        else if (kind == "subnormal")
            v[i] = limits::denorm_min() * audio_sample(1 + (s >> 28)) * (noise < 0 ? -1 : 1);
        else if (kind == "huge")
            v[i] = static_cast<audio_sample>(noise * 1e30);
        else if (kind == "non-finite")
            v[i] = i % 17 == 5   ? limits::quiet_NaN()
                   : i % 23 == 7 ? limits::infinity()
                   : i % 29 == 3 ? -limits::infinity()
                                 : static_cast<audio_sample>(noise);
        else if (kind == "fade") // music that fades out into digital silence
            v[i] =
                i < n / 4 ? static_cast<audio_sample>(0.8 * std::sin(i * 0.05) + 0.1 * noise) : 0;
    }
    return v;
}

TEST(FilterSamples, PairedLanesMatchTheScalarFilterBitForBit) {
    const struct {
        const char* name;
        boost_filter left, right;
    } designs[] = {
        {"reference design", design(10000, 44100), design(10000, 44100)},
        {"different per channel", design(100, 8000), design(25500, 192000)},
        {"cutoff zero", design(0, 44100), design(0, 44100)},
    };
    const unsigned roundings[] = {0x0000, 0x6000}; // to nearest, towards zero
    for (const auto& d : designs)
        for (const char* kind : {"music", "full scale", "subnormal", "huge", "non-finite", "fade"})
            for (unsigned channels : {1u, 2u, 3u, 8u})
                for (size_t frames : {0u, 1u, 2u, 7u, 300u, 5000u})
                    for (unsigned rounding : roundings) {
                        const unsigned caller = default_mxcsr | rounding;
                        const auto in = signal(kind, frames * channels);
                        boost_filter l = d.left, r = d.right, sl = d.left, sr = d.right;
                        const auto got = paired(l, r, in, channels, caller);
                        const auto want = scalar(sl, sr, in, channels, caller | loop_flags);
                        const std::string where = std::string(d.name) + ", " + kind + ", " +
                                                  std::to_string(channels) + " channels, " +
                                                  std::to_string(frames) + " frames, rounding " +
                                                  std::to_string(rounding);
                        ASSERT_EQ(first_difference(got, want), "") << where;
                        // The histories run on exactly as the scalar filter's.
                        ASSERT_EQ(history_difference(l, sl), "") << where << ", left";
                        ASSERT_EQ(history_difference(r, sr), "") << where << ", right";
                    }
}

// Flush-to-zero changes only values at the very bottom of the sample type's
// range: below the smallest normal float for float samples (where plain
// narrowing would give a subnormal float or a zero of the other sign), below
// 1e-300 for doubles (where the filter's remainder dies away differently).
TEST(FilterSamples, FlushToZeroLeavesEveryAudibleSampleAsItWas) {
    const double floor = sizeof(audio_sample) == sizeof(float) ? limits::min() : 1e-300;
    for (const char* kind : {"fade", "subnormal", "music", "full scale"})
        for (size_t frames : {1000u, 20000u, 60000u}) {
            boost_filter l = design(10000, 44100), r = l, sl = l, sr = l;
            const auto in = signal(kind, 2 * frames);
            const auto got = paired(l, r, in, 2, default_mxcsr);
            const auto want = scalar(sl, sr, in, 2, default_mxcsr);
            size_t differing = 0;
            for (size_t i = 0; i < in.size(); ++i) {
                if (same_bits(got[i], want[i]))
                    continue;
                ++differing;
                ASSERT_LT(std::fabs(got[i]), floor) << kind << " at " << i;
                ASSERT_LT(std::fabs(want[i]), floor) << kind << " at " << i;
            }
            if (std::string(kind) == "music" || std::string(kind) == "full scale") {
                EXPECT_EQ(differing, 0u) << kind;
            }
        }
}

TEST(FilterSamples, TheCallersMxcsrIsRestored) {
    // Rounding modes, masks, flush-to-zero already set, sticky flags already
    // raised: each comes back exactly, through the loop and through the hook.
    // (0x1780: underflow unmasked, which the loop must mask for flush-to-zero
    // to act: a fade would otherwise trap.)
    const unsigned callers[] = {default_mxcsr,          default_mxcsr | 0x6000,
                                default_mxcsr | 0x2000, default_mxcsr | 0x8040,
                                default_mxcsr | 0x003f, 0x1780};
    for (unsigned caller : callers) {
        boost_filter l = design(10000, 44100), r = l;
        std::vector<audio_sample> v = signal("fade", 2 * 3000);
        v[1] = limits::denorm_min();
        {
            const mxcsr_set set(caller);
            dsp_kelvo_filter_samples(l, r, v.data(), 3000, 2);
            EXPECT_EQ(_mm_getcsr(), caller) << std::hex << caller;
        }
        auto d = service_ptr_t<service_impl_t<dsp_kelvo>>(new service_impl_t<dsp_kelvo>(100));
        // At the design's own rate: a redesign would raise flags of its own,
        // outside the loop, as any arithmetic does.
        fake_chunk c(2, 44100, signal("fade", 2 * 3000));
        fake_chunk_list list;
        list.add(&c);
        const mxcsr_set set(caller);
        d->run(&list, metadb_handle_ptr(), 0);
        EXPECT_EQ(_mm_getcsr(), caller) << std::hex << caller;
    }
}

} // namespace

#endif
