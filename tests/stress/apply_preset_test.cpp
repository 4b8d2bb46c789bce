// One instance playing on its own thread while another thread edits its
// preset through apply preset, as the player does for the chain being
// edited. Every chunk must be filtered wholly at one level: the output of
// each chunk equals the scalar filter designed for the level the instance
// reports after it, carrying its histories on from the chunk before. Every
// level applied is heard, in the order applied, and the last one applied is
// the one in force at the end.
//
// The editor waits, after each apply, until two more chunks have finished:
// the second of them started after the apply, so it hears that apply. So
// what is heard does not depend on how the two threads are scheduled, and a
// busy machine only makes the run take longer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "fakes.h"
#include "host/service_impl.h"
#include "stress/wait.h"

namespace {

constexpr int chunks = 3000;     // at least: the player plays on until the editor is done
constexpr unsigned rate = 48000; // not the design rate: each apply designs at the chunk's

struct played_chunk {
    std::vector<audio_sample> input, output;
    double cutoff; // in force after the chunk
};

// How far the player has come, for the editor to wait on.
struct progress {
    std::atomic<int> started{0}, finished{0};
};

played_chunk play(dsp& d, std::vector<audio_sample> input, progress& p) {
    fake_chunk chunk(2, rate, input);
    fake_chunk_list list;
    list.add(&chunk);
    p.started.fetch_add(1);
    d.run(&list, metadb_handle_ptr(), 0);
    p.finished.fetch_add(1);
    // With the editor's fence after its apply: either the editor sees this
    // chunk finished, or the next chunk sees the apply.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return played_chunk{std::move(input), chunk.samples(), static_cast<dsp_kelvo&>(d).cutoff_hz()};
}

// A sequence of cutoffs as a listener hears it: a repeat is no change.
void add_change(std::vector<double>& heard, double cutoff) {
    if (heard.back() != cutoff)
        heard.push_back(cutoff);
}

TEST(Concurrency, ApplyPresetWhileTheInstancePlays) {
    live_retune_gesture(); // nothing module-wide pending
    std::mt19937 levels_rng(11);
    std::vector<frequency_level> levels(400);
    for (auto& l : levels)
        l = static_cast<frequency_level>(10 + levels_rng() % 191);

    service_ptr_t<service_impl_t<dsp_kelvo>> d(new service_impl_t<dsp_kelvo>(100));
    progress p;
    std::atomic<bool> playing{true};
    int in_flight = 0; // applies that came while a chunk was being filtered
    std::thread editor([&] {
        std::mt19937 rng(12);
        for (size_t i = 0; i < levels.size(); ++i) {
            const int started = p.started.load();
            const fake_preset preset(component_guid, {levels[i]});
            EXPECT_TRUE(d->apply_preset(preset));
            std::atomic_thread_fence(std::memory_order_seq_cst);
            const int finished = p.finished.load();
            in_flight += started > finished;
            // The second chunk to finish from now started after this apply,
            // so it heard it: nothing applied later can have reached it yet.
            if (!wait_until([&] { return p.finished.load() >= finished + 2; })) {
                ADD_FAILURE() << "the player stuck: no two chunks after apply " << i;
                break;
            }
            // So that the next apply lands anywhere in or between chunks.
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
        }
        playing = false;
    });

    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<played_chunk> log;
    // Plays on until the editor is done, then one chunk more.
    for (int k = 0; k < chunks || playing.load(); ++k) {
        std::vector<audio_sample> input(2 * (1 + rng() % 256));
        for (auto& x : input)
            x = static_cast<audio_sample>(u(rng));
        log.push_back(play(*d, std::move(input), p));
    }
    editor.join();
    log.push_back(play(*d, std::vector<audio_sample>(2 * 8, audio_sample(0.25)), p));
    EXPECT_EQ(log.back().cutoff, levels.back() * frequency_level_hz) << "the later apply wins";
    std::printf("%d of %zu applies came while a chunk was being filtered, over %zu chunks\n",
                in_flight, levels.size(), log.size());

    std::vector<double> applied = {10000}, heard = {10000};
    for (frequency_level level : levels)
        add_change(applied, level * frequency_level_hz);
    boost_filter l{}, r{};
    boost_filter_design_boost(l, 10000, 44100);
    boost_filter_design_boost(r, 10000, 44100);
    for (size_t k = 0; k < log.size(); ++k) {
        const played_chunk& c = log[k];
        // The first chunk also brings the design to the stream's rate, from
        // silence, so keeping the histories there changes nothing.
        if (c.cutoff != heard.back() || k == 0) {
            const boost_filter kept_l = l, kept_r = r;
            boost_filter_design_boost(l, c.cutoff, rate);
            boost_filter_design_boost(r, c.cutoff, rate);
            boost_filter_copy_history(kept_l, l);
            boost_filter_copy_history(kept_r, r);
            add_change(heard, c.cutoff);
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
    EXPECT_EQ(heard, applied) << "every level applied is heard, in the order applied";
}

} // namespace
