// One instance playing on its own thread while another thread edits its
// preset through apply preset, as the player does for the chain being
// edited. Every chunk must be filtered wholly at one level: the output of
// each chunk equals the scalar filter designed for the level the instance
// reports after it, carrying its histories on from the chunk before. The
// levels it goes through follow the order they were applied in, and the last
// one applied is the one in force at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "fakes.h"
#include "host/service_impl.h"

namespace {

constexpr int chunks = 3000;
constexpr unsigned rate = 48000;  // not the design rate: each apply designs at the chunk's

struct played_chunk {
    std::vector<audio_sample> input, output;
    double cutoff;  // in force after the chunk
};

played_chunk play(dsp& d, std::vector<audio_sample> input) {
    fake_chunk chunk(2, rate, input);
    fake_chunk_list list;
    list.add(&chunk);
    d.run(&list, metadb_handle_ptr(), 0);
    return played_chunk{std::move(input), chunk.samples(),
                        static_cast<dsp_kelvo&>(d).cutoff_hz()};
}

TEST(Concurrency, ApplyPresetWhileTheInstancePlays) {
    live_retune_gesture();  // nothing module-wide pending
    std::mt19937 levels_rng(11);
    std::vector<frequency_level> levels(400);
    for (auto& l : levels) l = static_cast<frequency_level>(10 + levels_rng() % 191);

    service_ptr_t<service_impl_t<dsp_kelvo>> d(new service_impl_t<dsp_kelvo>(100));
    std::atomic<bool> playing{true};
    std::thread editor([&] {
        std::mt19937 rng(12);
        for (frequency_level level : levels) {
            const fake_preset preset(component_guid, {level});
            EXPECT_TRUE(d->apply_preset(preset));
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
        }
        playing = false;
    });

    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<played_chunk> log;
    // Plays on until every edit went in, then one chunk more to take up the last.
    for (int k = 0; k < chunks || playing.load(); ++k) {
        std::vector<audio_sample> input(2 * (1 + rng() % 256));
        for (auto& x : input) x = static_cast<audio_sample>(u(rng));
        log.push_back(play(*d, std::move(input)));
    }
    editor.join();
    log.push_back(play(*d, std::vector<audio_sample>(2 * 8, audio_sample(0.25))));
    EXPECT_EQ(log.back().cutoff, levels.back() * frequency_level_hz) << "the later apply wins";

    boost_filter l{}, r{};
    boost_filter_design_boost(l, 10000, 44100);
    boost_filter_design_boost(r, 10000, 44100);
    double cutoff = 10000;
    size_t applied = 0;  // how far along the applied levels the instance has come
    int changes = 0;
    for (size_t k = 0; k < log.size(); ++k) {
        const played_chunk& c = log[k];
        if (c.cutoff != cutoff || k == 0) {
            if (c.cutoff != cutoff) {
                ++changes;
                size_t next = applied;
                while (next < levels.size() && levels[next] * frequency_level_hz != c.cutoff)
                    ++next;
                ASSERT_LT(next, levels.size()) << "chunk " << k << ": a level never applied, or "
                                               << "one applied before the last taken up";
                applied = next;
            }
            // The first chunk also brings the design to the stream's rate,
            // from silence, so keeping the histories there changes nothing.
            const boost_filter kept_l = l, kept_r = r;
            boost_filter_design_boost(l, c.cutoff, rate);
            boost_filter_design_boost(r, c.cutoff, rate);
            boost_filter_copy_history(kept_l, l);
            boost_filter_copy_history(kept_r, r);
            cutoff = c.cutoff;
        }
        for (size_t i = 0; i < c.input.size(); i += 2) {
            const auto want_l = static_cast<audio_sample>(boost_filter_process(l, c.input[i]));
            const auto want_r = static_cast<audio_sample>(boost_filter_process(r, c.input[i + 1]));
            ASSERT_EQ(std::memcmp(&c.output[i], &want_l, sizeof want_l), 0)
                << "chunk " << k << " frame " << i / 2 << ": not wholly at one level";
            ASSERT_EQ(std::memcmp(&c.output[i + 1], &want_r, sizeof want_r), 0)
                << "chunk " << k << " frame " << i / 2;
        }
    }
    // Only a proof if edits landed while it played.
    EXPECT_GT(changes, 20);
}

}  // namespace
