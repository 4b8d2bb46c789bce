#include "dsp_kelvo.h"

#include "dsp_entry.h"
#include "live_retune.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the audio thread must never wait on a lock");

dsp_kelvo::dsp_kelvo(frequency_level level)
    : retune_serial_(live_retune_latest().serial) { // only retunes from now on concern us
    design(level * frequency_level_hz, design_rate_hz);
}

bool dsp_kelvo::apply_preset(const dsp_preset& preset) {
    frequency_level level;
    if (!dsp_kelvo_preset_level(preset, level))
        return false;
    const std::uint32_t published = live_retune_published().serial;
    std::uint64_t old = applied_.load(std::memory_order_relaxed);
    while (!applied_.compare_exchange_weak(
        old, applied_word(published, static_cast<std::uint32_t>(old >> 8) + 1, level),
        std::memory_order_release, std::memory_order_relaxed)) {
    }
    return true;
}

void dsp_kelvo::redesign_keeping_history(double cutoff_hz, double sample_rate) {
    const boost_filter left = left_filter, right = right_filter;
    design(cutoff_hz, sample_rate);
    boost_filter_copy_history(left, left_filter);
    boost_filter_copy_history(right, right_filter);
}

void dsp_kelvo::design(double cutoff_hz, double sample_rate) {
    boost_filter_design_boost(left_filter, cutoff_hz, sample_rate);
    boost_filter_design_boost(right_filter, cutoff_hz, sample_rate);
    cutoff_hz_ = cutoff_hz;
    design_rate_ = sample_rate;
    ++designs_;
}

bool dsp_kelvo::on_chunk(audio_chunk* chunk) {
    const unsigned channels = chunk->get_channels();
    const t_size frames = chunk->get_sample_count();
    audio_sample* data = chunk->data();
    const double rate = static_cast<double>(static_cast<std::uint32_t>(chunk->get_sample_rate()));

    // A pending retune first (this chunk is the first to hear it), then one
    // another instance took up; then an applied preset, unless a retune came
    // after it; then a change of stream rate: each redesigns before the
    // chunk's samples, so a chunk is filtered wholly at one setting.
    live_retune retune;
    bool retuned = live_retune_take(retune);
    if (!retuned) {
        retune = live_retune_latest();
        retuned = retune.serial != retune_serial_;
    }
    if (retuned)
        retune_serial_ = retune.serial;
    const std::uint64_t applied = applied_.load(std::memory_order_acquire);
    bool apply = applied != applied_seen_;
    if (apply) {
        applied_seen_ = applied;
        const auto published_then = static_cast<std::uint32_t>(applied >> 32);
        apply = !retuned || !live_retune_newer(retune.serial, published_then);
    }
    if (apply)
        redesign_keeping_history(static_cast<frequency_level>(applied) * frequency_level_hz, rate);
    else if (retuned)
        design(retune.cutoff_hz, rate);
    else if (rate != design_rate_)
        design(cutoff_hz_, rate);

    dsp_kelvo_filter_samples(left_filter, right_filter, data, frames, channels);

    // A NaN or infinity from a decoder would otherwise poison every later sample.
    if (!boost_filter_history_finite(left_filter))
        boost_filter_clear_history(left_filter);
    if (!boost_filter_history_finite(right_filter))
        boost_filter_clear_history(right_filter);
    return true;
}

#if defined(__SSE2__)

// Channels 0 and 1 are independent and always adjacent in a frame, so the
// pair shares one register: both channels' sections run as packed doubles.
// A packed double operation rounds each lane exactly as the scalar operation
// does, and step() is boost_filter_process's expression in its order, so
// every result is bit for bit the scalar one. Mono runs the same code with
// the upper lane idle.
//
// After a fade to digital silence the 1500 Hz section settles into a
// zero-input limit cycle at a subnormal value, and subnormal arithmetic is
// many times slower on some processors. The loop therefore runs with
// flush-to-zero (and underflow masked, without which flush-to-zero does not
// act), and the caller's MXCSR is back in place before the function returns:
// the thread is the host's. What the flush changes: a result below the
// smallest normal double becomes zero, which narrowed to float is at most the
// sign of a zero; and the narrowing itself gives zero where it would give a
// subnormal float: a value below 1.2e-38, more than 750 dB below full
// scale, such as the last outputs of a fade.
namespace {

struct lanes {
    __m128d first_a1, first_a2, first_b0, first_b1, first_b2;
    __m128d second_a1, second_a2, second_b0, second_b1, second_b2;
    __m128d x1, x2, first_y1, first_y2, second_y1, second_y2;
};

__m128d pack(double low, double high) {
    return _mm_set_pd(high, low);
}

lanes load_lanes(const boost_filter& l, const boost_filter& r) {
    return lanes{pack(l.first_a1, r.first_a1),
                 pack(l.first_a2, r.first_a2),
                 pack(l.first_b0, r.first_b0),
                 pack(l.first_b1, r.first_b1),
                 pack(l.first_b2, r.first_b2),
                 pack(l.second_a1, r.second_a1),
                 pack(l.second_a2, r.second_a2),
                 pack(l.second_b0, r.second_b0),
                 pack(l.second_b1, r.second_b1),
                 pack(l.second_b2, r.second_b2),
                 pack(l.x1, r.x1),
                 pack(l.x2, r.x2),
                 pack(l.first_y1, r.first_y1),
                 pack(l.first_y2, r.first_y2),
                 pack(l.second_y1, r.second_y1),
                 pack(l.second_y2, r.second_y2)};
}

void store_history(const lanes& s, boost_filter& l, boost_filter& r) {
    const auto put = [](__m128d v, double& low, double& high) {
        _mm_storel_pd(&low, v);
        _mm_storeh_pd(&high, v);
    };
    put(s.x1, l.x1, r.x1);
    put(s.x2, l.x2, r.x2);
    put(s.first_y1, l.first_y1, r.first_y1);
    put(s.first_y2, l.first_y2, r.first_y2);
    put(s.second_y1, l.second_y1, r.second_y1);
    put(s.second_y2, l.second_y2, r.second_y2);
}

__m128d section(__m128d b0, __m128d b1, __m128d b2, __m128d a1, __m128d a2, __m128d x, __m128d x1,
                __m128d x2, __m128d y1, __m128d y2) {
    return _mm_sub_pd(_mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(b0, x), _mm_mul_pd(b1, x1)),
                                            _mm_mul_pd(b2, x2)),
                                 _mm_mul_pd(a1, y1)),
                      _mm_mul_pd(a2, y2));
}

// One frame through both sections of both lanes, given the frame's input and
// the two before it; the output histories move on.
__m128d step(lanes& s, __m128d x, __m128d x1, __m128d x2) {
    const __m128d ya = section(s.first_b0, s.first_b1, s.first_b2, s.first_a1, s.first_a2, x, x1,
                               x2, s.first_y1, s.first_y2);
    const __m128d yb = section(s.second_b0, s.second_b1, s.second_b2, s.second_a1, s.second_a2, x,
                               x1, x2, s.second_y1, s.second_y2);
    s.first_y2 = s.first_y1;
    s.first_y1 = ya;
    s.second_y2 = s.second_y1;
    s.second_y1 = yb;
    return _mm_add_pd(ya, yb);
}

constexpr unsigned mxcsr_underflow_masked = 0x0800;
constexpr unsigned mxcsr_flush_to_zero = 0x8000;

// Double samples (the x64 edition) can come subnormal from the host, so there
// denormals-are-zero is set too. Float samples widen to normal doubles, and
// with results flushed no subnormal ever reaches the arithmetic: the flag
// would only zero subnormal float samples as they are widened (and the first
// SSE2 processors lack it).
#ifdef _WIN64
constexpr unsigned mxcsr_denormals_are_zero = 0x0040;
constexpr unsigned mxcsr_ours =
    mxcsr_flush_to_zero | mxcsr_underflow_masked | mxcsr_denormals_are_zero;
#else
constexpr unsigned mxcsr_ours = mxcsr_flush_to_zero | mxcsr_underflow_masked;
#endif

// Sets our flags and puts the caller's MXCSR back on leaving: rounding mode,
// exception masks and sticky flags as they were.
class mxcsr_scope {
  public:
    mxcsr_scope() : caller_(_mm_getcsr()) { _mm_setcsr(caller_ | mxcsr_ours); }
    ~mxcsr_scope() { _mm_setcsr(caller_); }
    mxcsr_scope(const mxcsr_scope&) = delete;
    mxcsr_scope& operator=(const mxcsr_scope&) = delete;

  private:
    unsigned caller_;
};

// How a frame's channel 0 (and 1) enter and leave the registers: floats are
// widened and narrowed together, doubles go in and out as they are.
#ifdef _WIN64
static_assert(sizeof(audio_sample) == sizeof(double), "x64 carries double samples");

struct pair_io {
    static __m128d load(const audio_sample* p) { return _mm_loadu_pd(p); }
    static void store(audio_sample* p, __m128d v) { _mm_storeu_pd(p, v); }
};
struct mono_io {
    static __m128d load(const audio_sample* p) { return _mm_load_sd(p); }
    static void store(audio_sample* p, __m128d v) { _mm_store_sd(p, v); }
};
#else
static_assert(sizeof(audio_sample) == sizeof(float), "32-bit float samples");

struct pair_io {
    static __m128d load(const audio_sample* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static void store(audio_sample* p, __m128d v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
};
struct mono_io {
    static __m128d load(const audio_sample* p) {
        return _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(p));
    }
    static void store(audio_sample* p, __m128d v) { _mm_store_ss(p, _mm_cvtpd_ps(v)); }
};
#endif

template <class io>
void filter_frames(boost_filter& l, boost_filter& r, audio_sample* data, t_size frames,
                   unsigned stride) {
    lanes s = load_lanes(l, r);
    const mxcsr_scope scope;
    // The input history goes through memory, a ring indexed by frame: it is
    // off the recursion's critical path, and on x86 the recursion needs all
    // eight XMM registers (kept in registers, one of its histories went to
    // the stack instead, and the loop took 75% longer).
    alignas(16) double inputs[2 * 4];
    const auto at = [&inputs](t_size k) { return inputs + 2 * (k & 3); };
    _mm_store_pd(at(t_size(0) - 1), s.x1);
    _mm_store_pd(at(t_size(0) - 2), s.x2);
    for (t_size k = 0; k < frames; ++k, data += stride) {
        const __m128d x = io::load(data);
        _mm_store_pd(at(k), x);
        io::store(data, step(s, x, _mm_load_pd(at(k - 1)), _mm_load_pd(at(k - 2))));
    }
    s.x1 = _mm_load_pd(at(frames - 1));
    s.x2 = _mm_load_pd(at(frames - 2));
    store_history(s, l, r);
}

} // namespace

void dsp_kelvo_filter_samples(boost_filter& left, boost_filter& right, audio_sample* data,
                              t_size frames, unsigned channels) {
    if (channels == 1) {
        boost_filter idle{};
        filter_frames<mono_io>(left, idle, data, frames, 1);
    } else if (channels > 1) {
        filter_frames<pair_io>(left, right, data, frames, channels);
    }
}

#else // a processor without SSE2: one channel after the other

namespace {

audio_sample step(boost_filter& f, audio_sample x) {
    return static_cast<audio_sample>(boost_filter_process(f, static_cast<double>(x)));
}

} // namespace

void dsp_kelvo_filter_samples(boost_filter& left, boost_filter& right, audio_sample* data,
                              t_size frames, unsigned channels) {
    if (channels == 1) {
        for (t_size k = 0; k < frames; ++k)
            data[k] = step(left, data[k]);
        return;
    }
    for (t_size k = 0; k < frames; ++k, data += channels) {
        data[0] = step(left, data[0]);
        data[1] = step(right, data[1]);
    }
}

#endif
