// An instance run with any chunk lists (0 to 8 channels, rates including 0
// and 2^32-1, sample counts including 0, samples including NaN, infinities,
// subnormals and full scale), with the dialog's moves and presets applied by
// the player (any owner, size and bytes) in between. Checked
// against a model kept here: the walk removes exactly the chunks without
// channels, rate or samples, at the index where each stands, and leaves them
// untouched; every other chunk is filtered as the scalar filter does it
// (channel 0 left, channel 1 right, the others untouched) with the designs
// the rules call for (an applied preset of ours redesigns at the next chunk
// with the histories kept, unless a retune was published after it); and
// finite input within full scale gives finite output.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xmmintrin.h>

#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "fakes.h"
#include "host/service_impl.h"

namespace {

service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;

// A broken rule is a crash, with the rule named.
void require(bool ok, const char* rule) {
    if (ok)
        return;
    std::fprintf(stderr, "broken: %s\n", rule);
    std::abort();
}

class bytes {
  public:
    bytes(const std::uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool empty() const { return pos_ >= n_; }
    std::uint8_t next() { return pos_ < n_ ? d_[pos_++] : 0; }
    std::uint32_t next32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(next()) << (8 * i);
        return v;
    }

  private:
    const std::uint8_t* d_;
    size_t n_;
    size_t pos_ = 0;
};

using limits = std::numeric_limits<audio_sample>;

audio_sample sample(bytes& in, std::uint32_t& noise) {
    noise = noise * 1664525u + 1013904223u;
    switch (in.next() % 16) {
    case 0:
        return 0;
    case 1:
        return -audio_sample(0);
    case 2:
        return 1;
    case 3:
        return -1;
    case 4:
        return limits::quiet_NaN();
    case 5:
        return limits::infinity();
    case 6:
        return -limits::infinity();
    case 7:
        return limits::denorm_min();
    case 8:
        return -limits::denorm_min() * 1000;
    case 9:
        return limits::min();
    case 10:
        return limits::max();
    default:
        return static_cast<audio_sample>(double(noise) / 2147483648.0 - 1.0);
    }
}

constexpr unsigned rates[] = {0, 1, 8000, 44100, 48000, 96000, 192000, 4294967295u};

// The chunk hook's own MXCSR, for a model that rounds as it does.
#ifdef _WIN64
constexpr unsigned loop_flags = 0x8000 | 0x0800 | 0x0040;
#else
constexpr unsigned loop_flags = 0x8000 | 0x0800;
#endif

struct model {
    boost_filter left{}, right{};
    double cutoff = 0, rate = 0;
    bool pending = false;
    double pending_cutoff = 0;
    bool applied = false;      // an apply preset not yet taken up
    bool retune_newer = false; // a retune was published after that apply
    double applied_cutoff = 0;

    // Histories small enough that full-scale input cannot overflow a float.
    bool modest() const {
        for (const boost_filter* f : {&left, &right})
            for (double h : {f->x1, f->x2, f->first_y1, f->first_y2, f->second_y1, f->second_y2})
                if (!(std::fabs(h) <= 1e6))
                    return false;
        return true;
    }

    // Whether the next chunk takes up the applied preset: one is waiting and
    // no retune was published after it.
    bool apply_wins() const { return applied && !(pending && retune_newer); }

    // Whether the next chunk at `chunk_rate` starts from silence: a retune or
    // a rate change does, an applied preset carries the histories on.
    bool starts_afresh(unsigned chunk_rate) const {
        if (apply_wins())
            return false;
        return pending || chunk_rate != rate;
    }

    void design(double c, double r) {
        boost_filter_design_boost(left, c, r);
        boost_filter_design_boost(right, c, r);
        cutoff = c;
        rate = r;
    }

    std::vector<audio_sample> filter(std::vector<audio_sample> v, unsigned channels,
                                     unsigned chunk_rate) {
        if (apply_wins()) {
            const boost_filter l = left, r = right;
            design(applied_cutoff, chunk_rate);
            boost_filter_copy_history(l, left);
            boost_filter_copy_history(r, right);
            pending = applied = false;
        } else if (pending) {
            design(pending_cutoff, chunk_rate);
            pending = applied = false;
        } else if (chunk_rate != rate) {
            design(cutoff, chunk_rate);
        }
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(saved | loop_flags);
        for (size_t i = 0; i < v.size(); i += channels) {
            v[i] = static_cast<audio_sample>(boost_filter_process(left, v[i]));
            if (channels > 1)
                v[i + 1] = static_cast<audio_sample>(boost_filter_process(right, v[i + 1]));
        }
        _mm_setcsr(saved);
        if (!boost_filter_history_finite(left))
            boost_filter_clear_history(left);
        if (!boost_filter_history_finite(right))
            boost_filter_clear_history(right);
        return v;
    }
};

bool same(audio_sample a, audio_sample b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    bytes in(data, size);
    live_retune_gesture(); // nothing pending from an earlier input
    const frequency_level level = in.next();
    service_ptr_t<dsp> d;
    require(entry.instantiate(d, fake_preset(component_guid, {level})),
            "every level byte is accepted");
    model m;
    m.design(level * 100.0, 44100);
    std::uint32_t noise = 1;

    for (int op = 0; op < 64 && !in.empty(); ++op) {
        const std::uint8_t what = in.next();
        if (what % 4 == 1) { // the dialog: a gesture, a release, or opening
            const double cutoff = 100.0 * in.next();
            switch (what / 4 % 3) {
            case 0:
                live_retune_gesture();
                m.pending = false;
                break;
            case 1:
                live_retune_release(cutoff);
                m.pending = true;
                m.pending_cutoff = cutoff;
                m.retune_newer = true;
                break;
            default:
                live_retune_set_cutoff(cutoff);
                if (m.pending)
                    m.pending_cutoff = cutoff;
                m.retune_newer = true;
            }
            continue;
        }
        if (what % 8 == 2) { // the player applies an edited preset
            const std::uint8_t shape = in.next();
            GUID owner = component_guid;
            if (shape & 1)
                reinterpret_cast<std::uint8_t*>(&owner)[shape / 2 % 16] ^= 1 << (shape % 8);
            std::vector<unsigned char> preset_bytes(shape / 32 % 4);
            for (auto& b : preset_bytes)
                b = in.next();
            const bool ours = !(shape & 1) && preset_bytes.size() == 1;
            service_ptr_t<service_base> v3;
            require(d->service_query(v3, dsp_v3::class_guid), "the instance answers dsp_v3");
            const bool taken =
                static_cast<dsp_v3*>(v3.get())->apply_preset(fake_preset(owner, preset_bytes));
            require(taken == ours, "apply preset takes exactly the presets of this DSP");
            if (ours) {
                m.applied = true;
                m.retune_newer = false;
                m.applied_cutoff = preset_bytes[0] * 100.0;
            }
            continue;
        }
        // A run with up to four chunks.
        const unsigned count = in.next() % 5;
        std::vector<std::unique_ptr<fake_chunk>> chunks;
        std::vector<std::vector<audio_sample>> inputs;
        fake_chunk_list list;
        for (unsigned c = 0; c < count; ++c) {
            const unsigned channels = in.next() % 9;
            const std::uint8_t r = in.next();
            const unsigned rate = r < 8 * 24 ? rates[r % 8] : in.next32();
            const size_t frames = in.next() % 4 == 0 ? 0 : (in.next() | in.next() << 8) % 700;
            std::vector<audio_sample> v(frames * channels);
            for (auto& x : v)
                x = sample(in, noise);
            chunks.push_back(std::make_unique<fake_chunk>(channels, rate, v));
            chunks.back()->set_sample_count(frames);
            inputs.push_back(std::move(v));
            list.add(chunks.back().get());
        }
        d->run(&list, metadb_handle_ptr(), in.next() % 4);

        // The walk: removals at the index the chunk stood at, the rest kept in order.
        std::vector<t_size> removed;
        std::vector<fake_chunk*> kept;
        for (unsigned c = 0; c < count; ++c) {
            fake_chunk& chunk = *chunks[c];
            const bool empty = chunk.get_channels() == 0 || chunk.get_sample_rate() == 0 ||
                               chunk.get_sample_count() == 0;
            if (empty) {
                removed.push_back(kept.size());
                require(chunk.samples().size() == inputs[c].size() &&
                            (inputs[c].empty() ||
                             std::memcmp(chunk.samples().data(), inputs[c].data(),
                                         inputs[c].size() * sizeof(audio_sample)) == 0),
                        "a removed chunk is untouched");
                continue;
            }
            kept.push_back(&chunk);
            const unsigned channels = chunk.get_channels();
            bool bounded = m.modest() || m.starts_afresh(chunk.get_sample_rate());
            const auto want = m.filter(inputs[c], channels, chunk.get_sample_rate());
            const auto& got = chunk.samples();
            for (size_t i = 0; i < got.size(); ++i) {
                require(same(got[i], want[i]),
                        "filtered as the scalar filter with the rules' designs");
                if (i % channels >= 2)
                    require(same(got[i], inputs[c][i]), "channels past the second pass untouched");
                if (i % channels < 2 && !(std::fabs(inputs[c][i]) <= 1))
                    bounded = false;
            }
            if (bounded)
                for (size_t i = 0; i < got.size(); ++i)
                    require(i % channels >= 2 || std::isfinite(got[i]),
                            "finite output for finite input within full scale");
        }
        require(list.removed() == removed, "removals at the index each empty chunk stood at");
        require(list.items() == kept, "every other chunk kept, in order");
    }
    return 0;
}
