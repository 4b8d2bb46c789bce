// The host program's own pieces that stand between the DLL and what the user
// is told: its model of the design (checked against the component's filter,
// linked in here), its retune observer (against a real instance), and its
// render loop (against DSPs that misbehave on purpose).
#include <gtest/gtest.h>

#include <cmath>

#include "boost_model.h"
#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "filter/boost_filter.h"
#include "host_objects.h"
#include "interfaces.h"
#include "render_engine.h"
#include "retune_observer.h"
#include "text.h"
#include "tone_fit.h"

namespace {

TEST(ToolModel, DesignsWhatTheComponentDesigns) {
    const double rates[] = {8000, 22050, 44100, 48000, 96000, 192000};
    for (double rate : rates)
        for (int level : {0, 1, 10, 100, 150, 200, 221, 255}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " at " << rate);
            boost_filter f{};
            boost_filter_design_boost(f, level * 100.0, rate);
            const model::design d = model::design_for(level * 100.0, rate);
            const double got[10] = {d.first.a1,  d.first.a2,  d.first.b0,  d.first.b1,
                                    d.first.b2,  d.second.a1, d.second.a2, d.second.b0,
                                    d.second.b1, d.second.b2};
            const double want[10] = {f.first_a1,  f.first_a2,  f.first_b0,  f.first_b1,
                                     f.first_b2,  f.second_a1, f.second_a2, f.second_b0,
                                     f.second_b1, f.second_b2};
            for (int i = 0; i < 10; ++i)
                EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
        }
}

TEST(ToolModel, PredictsTheReferenceMagnitudes) {
    // Level 100 at 44100 Hz: the design's reference magnitudes, to the digits they are known.
    const model::design d = model::design_for(10000, 44100);
    const struct {
        double hz, gain, db;
    } table[] = {{20, 2.498, 7.95},      {100, 2.461, 7.82},   {1000, 1.459, 3.28},
                 {1500, 1.257, 1.99},    {5000, 0.833, -1.58}, {10000, 0.448, -6.97},
                 {20000, 0.0175, -35.14}};
    for (const auto& row : table) {
        const double g = model::predicted_gain(d, row.hz, 44100);
        EXPECT_NEAR(g, row.gain, row.gain < 0.1 ? 5e-5 : 5e-4) << row.hz;
        EXPECT_NEAR(20 * std::log10(g), row.db, 0.005) << row.hz;
    }
    EXPECT_NEAR(model::predicted_gain(d, 0, 44100), 2.5, 1e-12);
}

TEST(ToneFit, FindsTheAmplitudeWithoutWholePeriods) {
    for (double cycles : {10.0 / 44100, 0.013, 0.25, 0.4999}) {
        std::vector<float> x(5000);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(0.7 * std::sin(6.283185307179586 * cycles * i + 1.0));
        EXPECT_NEAR(tone_amplitude(x.data(), x.size(), 1, cycles), 0.7, 1e-6) << cycles;
    }
}

// Chunks of noise and bass, as a player would hand them over.
std::vector<audio_sample> music(std::size_t frames, unsigned channels, std::uint32_t seed) {
    std::vector<audio_sample> v(frames * channels);
    for (std::size_t i = 0; i < v.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = static_cast<audio_sample>(0.3 * std::sin(0.01 * i) +
                                         ((seed >> 8) / double(1 << 24) - 0.5) * 0.4);
    }
    return v;
}

struct played {
    std::vector<audio_sample> in, out;
};

// One chunk through the instance; the input kept to show the observer.
played play(dsp& instance, std::vector<audio_sample> samples, unsigned channels, unsigned rate) {
    host_chunk chunk;
    chunk.set(samples.data(), samples.size() / channels, channels, rate, 0);
    host_chunk_list list;
    list.add(&chunk);
    instance.run(&list, metadb_handle_ptr(), 0);
    return played{samples, std::vector<audio_sample>(chunk.data(), chunk.data() + samples.size())};
}

TEST(RetuneObserver, HearsEachRetuneOfARealInstanceAndItsCutoff) {
    const GUID owner = component_guid;
    host_preset preset(owner, {100});
    service_ptr_t<dsp> instance;
    ASSERT_TRUE(dsp_kelvo_entry::instantiate(instance, preset));
    const unsigned rate = 48000, channels = 2;
    retune_observer observer(10000, rate);
    using v = retune_observer::verdict;
    const auto step = [&](std::vector<audio_sample> samples) {
        const played p = play(*instance, samples, channels, rate);
        return observer.observe(p.in.data(), p.out.data(), p.in.size() / channels, channels, rate);
    };

    EXPECT_EQ(step(music(1024, channels, 1)),
              v::unchanged); // designed for the stream's rate at once
    EXPECT_EQ(step(music(1024, channels, 2)), v::unchanged);
    live_retune_release(5000);
    EXPECT_EQ(step(music(1024, channels, 3)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 5000);
    EXPECT_EQ(step(music(1024, channels, 4)), v::unchanged);
    live_retune_release(12300); // neighbouring levels must not be confused
    EXPECT_EQ(step(music(1024, channels, 5)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 12300);
    live_retune_release(12300); // the same cutoff again: a restart all the same
    EXPECT_EQ(step(music(1024, channels, 6)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 12300);
    // A retune during silence cannot be heard; it is reported with the first sound.
    live_retune_release(800);
    EXPECT_EQ(step(std::vector<audio_sample>(2048, 0)), v::unchanged);
    EXPECT_EQ(step(music(1024, channels, 7)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 800);

    // Output no level explains: reported once, then the observer stops judging.
    played p = play(*instance, music(1024, channels, 8), channels, rate);
    p.out[100] += 0.01f;
    EXPECT_EQ(observer.observe(p.in.data(), p.out.data(), 1024, channels, rate), v::unexplained);
    EXPECT_EQ(step(music(1024, channels, 9)), v::lost);
}

// An applied preset carries on from the histories, a module-wide retune
// restarts them: the observer tells which, and which cutoff.
TEST(RetuneObserver, TellsAnAppliedPresetFromARestart) {
    service_ptr_t<dsp> instance;
    ASSERT_TRUE(dsp_kelvo_entry::instantiate(instance, host_preset(component_guid, {100})));
    const service_ptr_t<dsp_v3> v3 = query_interface<dsp_v3>(*instance);
    ASSERT_TRUE(v3);
    const unsigned rate = 44100, channels = 2;
    retune_observer observer(10000, rate);
    using v = retune_observer::verdict;
    using start = retune_observer::start;
    played last;
    const auto step = [&](std::vector<audio_sample> samples) {
        last = play(*instance, samples, channels, rate);
        return observer.observe(last.in.data(), last.out.data(), last.in.size() / channels,
                                channels, rate);
    };
    const auto apply = [&](unsigned char level) {
        ASSERT_TRUE(v3->apply_preset(host_preset(component_guid, {level})));
    };

    EXPECT_EQ(step(music(1024, channels, 1)), v::unchanged);
    apply(50);
    EXPECT_EQ(step(music(1024, channels, 2)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 5000);
    EXPECT_EQ(observer.how_started(), start::carried_on);
    EXPECT_EQ(step(music(1024, channels, 3)), v::unchanged);
    live_retune_release(3000);
    EXPECT_EQ(step(music(1024, channels, 4)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 3000);
    EXPECT_EQ(observer.how_started(), start::restarted);
    apply(30); // the level it plays at: nothing to hear
    EXPECT_EQ(step(music(1024, channels, 5)), v::unchanged);
    apply(124); // neighbouring levels must not be confused
    EXPECT_EQ(step(music(1024, channels, 6)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 12400);
    EXPECT_EQ(observer.how_started(), start::carried_on);

    // Silence until the instance's tail lies far below anything that sounds;
    // an apply then sounds like a restart, and is reported with the first sound.
    const auto silent = [&] {
        for (audio_sample x : last.out)
            if (std::fabs(x) > 1e-30)
                return false;
        return true;
    };
    for (int i = 0; i < 1000 && !silent(); ++i)
        ASSERT_EQ(step(std::vector<audio_sample>(2048, 0)), v::unchanged);
    ASSERT_TRUE(silent());
    apply(20);
    EXPECT_EQ(step(std::vector<audio_sample>(2048, 0)), v::unchanged);
    EXPECT_EQ(step(music(1024, channels, 7)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 2000);
    EXPECT_EQ(observer.how_started(), start::from_silence);
}

// A DSP that drops every third chunk, and one that changes the format.
class misbehaving_dsp final : public dsp {
  public:
    explicit misbehaving_dsp(bool change_format) : change_format_(change_format) {}
    int service_release() noexcept override { return 1; }
    int service_add_ref() noexcept override { return 1; }
    bool service_query(service_ptr_t<service_base>&, const GUID&) override { return false; }
    void run(dsp_chunk_list* list, const metadb_handle_ptr&, int flags) override {
        runs.push_back({list->get_count(), flags});
        for (t_size i = 0; i < list->get_count(); ++i) {
            audio_chunk* c = list->get_item(i);
            sizes.push_back(c->get_sample_count());
            if (change_format_)
                c->set_channels(1, 0);
            for (t_size k = 0; k < c->get_sample_count() * c->get_channels(); ++k)
                c->data()[k] *= 2;
        }
        if (!change_format_ && list->get_count() && ++seen_ % 3 == 0)
            list->remove_by_idx(0);
    }
    void flush() override {}
    double get_latency() override { return 0; }
    bool need_track_change_mark() override { return false; }

    std::vector<std::pair<t_size, int>> runs;
    std::vector<t_size> sizes;

  private:
    bool change_format_;
    int seen_ = 0;
};

TEST(RenderEngine, FeedsFixedChunksCountsWhatTheChainRemovesAndEndsPlayback) {
    misbehaving_dsp d(false);
    const std::vector<audio_sample> in = music(1000, 2, 3);
    memory_source source(in, 2);
    memory_sink sink(2);
    std::vector<std::uint64_t> progress;
    const render_counts n = render_stream(d, stream_format{2, 44100, 3}, source, sink, 96,
                                          [&](std::uint64_t done) { progress.push_back(done); });
    EXPECT_EQ(n.chunks_in, 11u); // ten of 96 frames and one of 40
    EXPECT_EQ(n.frames_in, 1000u);
    EXPECT_EQ(n.chunks_out, 8u); // chunks 3, 6 and 9 were dropped
    EXPECT_EQ(n.frames_out, 1000u - 3 * 96);
    EXPECT_EQ(d.sizes.back(), 40u);
    EXPECT_EQ(progress.back(), 1000u);
    ASSERT_EQ(d.runs.size(), 12u);
    EXPECT_EQ(d.runs.back(), (std::pair<t_size, int>{0, dsp::end_of_playback}));
    EXPECT_EQ(d.runs.front(), (std::pair<t_size, int>{1, 0}));
    ASSERT_EQ(sink.data.size(), 2 * n.frames_out);
    EXPECT_EQ(sink.data[0], 2 * in[0]);
    EXPECT_EQ(sink.data[2 * 2 * 96],
              2 * in[2 * 3 * 96]); // the third chunk's place holds the fourth

    misbehaving_dsp mono(true);
    memory_source again(in, 2);
    EXPECT_THROW(render_stream(mono, stream_format{2, 44100, 3}, again, sink, 96),
                 std::runtime_error);
}

TEST(CommandLineText, ParsesStrictlyAndPrintsPlainly) {
    EXPECT_EQ(parse_unsigned("255", 0, 255, "--level"), 255u);
    for (const char* bad : {"", "256", "-1", "+1", "1.0", " 1", "0x10", "99999999999999999999"})
        EXPECT_THROW(parse_unsigned(bad, 0, 255, "--level"), std::invalid_argument) << bad;
    EXPECT_EQ(parse_hex("0aFF", "--preset"), (std::vector<unsigned char>{0x0a, 0xff}));
    EXPECT_TRUE(parse_hex("", "--preset").empty());
    for (const char* bad : {"a", "0g", "0x"})
        EXPECT_THROW(parse_hex(bad, "--preset"), std::invalid_argument) << bad;
    const GUID g = parse_guid("{73e42830-293B-4567-9AA3-7DFD78B8D741}", "--owner");
    EXPECT_TRUE(guid_equal(g, component_guid));
    EXPECT_EQ(format_guid(parse_guid("73E42830-293B-4567-9AA3-7DFD78B8D741", "--owner")),
              "{73E42830-293B-4567-9AA3-7DFD78B8D741}");
    for (const char* bad :
         {"73E42830293B45679AA37DFD78B8D741", "{73E42830-293B-4567-9AA3-7DFD78B8D74}",
          "{73E42830-293B-4567-9AA3-7DFD78B8D7411}", "{73E42830-293B-4567-9AA3_7DFD78B8D741}"})
        EXPECT_THROW(parse_guid(bad, "--owner"), std::invalid_argument) << bad;
    EXPECT_EQ(quoted("a \"b\"\\\n\x01"), "\"a \\\"b\\\"\\\\\\n\\x01\"");
}

} // namespace
