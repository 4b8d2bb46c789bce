// Several instances playing on threads of their own, created and destroyed
// while the others play, and a dialog thread publishing gestures, releases
// and cancels at random through the live-retune hand-off, as the settings
// dialog does. Built for ThreadSanitizer (the native-tsan preset) and run on
// every target.
//
// Each instance logs, between chunks, whether it redesigned and with what
// (cutoff, rate, retune serial). Afterwards:
// - every release the dialog made is a retune in some instance's log;
// - every retune carries the cutoff the dialog published with that serial;
// - a retune that any instance had taken up before a chunk started is in
//   force once that chunk is done;
// - a redesign without a retune is a change of stream rate, with the cutoff
//   kept;
// - the output equals, sample for sample, the scalar filter replayed on the
//   instance's own input with the designs at the logged chunks.
//
// The dialog makes a fixed number of sessions and, after each release,
// waits until some instance has taken it up; the players play on until the
// dialog is done. So what the logs must show does not depend on how the
// threads are scheduled, and a busy machine only makes the run take longer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "fakes.h"
#include "host/service_impl.h"
#include "stress/wait.h"

namespace {

service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;

constexpr int players = 4;
constexpr int lifetimes = 8; // at least: instances each player creates, plays and drops
constexpr int chunks = 150;  // per instance
constexpr int sessions = 60; // of the dialog

bool newer(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

struct chunk_log {
    unsigned channels, rate;
    std::vector<audio_sample> input, output;
    std::uint32_t latest_before; // the last retune taken up, read before the chunk
    std::uint32_t designs;       // the instance's state after the chunk
    double cutoff, design_rate;
    std::uint32_t serial;
};

struct lifetime_log {
    frequency_level level;
    std::uint32_t designs0, serial0;
    std::vector<chunk_log> chunks;
};

std::vector<audio_sample> music(std::mt19937& rng, size_t n) {
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<audio_sample> v(n);
    double phase = u(rng);
    for (auto& x : v)
        x = static_cast<audio_sample>(0.4 * std::sin(phase += 0.031) + 0.3 * u(rng));
    return v;
}

lifetime_log play_one(std::mt19937& rng) {
    lifetime_log log;
    log.level = static_cast<frequency_level>(10 + rng() % 191);
    service_ptr_t<dsp> out;
    fake_preset preset(component_guid, {log.level});
    EXPECT_TRUE(entry.instantiate(out, preset));
    auto* d = static_cast<dsp_kelvo*>(out.get());
    log.designs0 = d->designs();
    log.serial0 = d->retune_serial();
    unsigned rate = 44100;
    for (int k = 0; k < chunks; ++k) {
        if (rng() % 16 == 0)
            rate = rate == 44100 ? 48000 : 44100;
        const unsigned channels = rng() % 8 == 0 ? 1 + rng() % 3 * 2 : 2; // mostly stereo
        const size_t frames = 1 + rng() % 1024;
        chunk_log c{channels, rate, music(rng, frames * channels), {}, 0, 0, 0, 0, 0};
        fake_chunk chunk(channels, rate, c.input);
        fake_chunk_list list;
        list.add(&chunk);
        c.latest_before = live_retune_latest().serial;
        out->run(&list, metadb_handle_ptr(), 0);
        EXPECT_EQ(list.get_count(), 1u);
        c.output = chunk.samples();
        c.designs = d->designs();
        c.cutoff = d->cutoff_hz();
        c.design_rate = d->design_rate();
        c.serial = d->retune_serial();
        log.chunks.push_back(std::move(c));
        // Paced now and then, as playback is, so the dialog's moves fall
        // between and inside the chunks of every player.
        if (rng() % 8 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100));
    }
    return log;
}

// The dialog: opens with a level, moves the slider, releases, and closes by
// OK or by a cancel that restores the level it opened with.
struct dialog_log {
    std::map<std::uint32_t, double> published; // serial -> cutoff
    std::vector<std::uint32_t> released;       // the serial of every release, in order
    bool stuck = false;                        // a release no instance took up
};

void play_dialog(std::mt19937& rng, dialog_log& log) {
    const auto note = [&log] {
        const live_retune p = live_retune_published();
        log.published[p.serial] = p.cutoff_hz;
        return p.serial;
    };
    // This thread is the only writer, so what is published right after the
    // release is that release; once an instance has taken it up, the next
    // move cannot withdraw it.
    const auto release = [&](double cutoff) {
        live_retune_release(cutoff);
        const std::uint32_t serial = note();
        log.released.push_back(serial);
        log.stuck = log.stuck ||
                    !wait_until([serial] { return !newer(serial, live_retune_latest().serial); });
    };
    for (int session = 0; session < sessions && !log.stuck; ++session) {
        const double opened = 100.0 * (10 + rng() % 191);
        live_retune_set_cutoff(opened);
        note();
        bool released = false;
        for (int moves = rng() % 6; moves >= 0; --moves) {
            live_retune_gesture();
            if (rng() % 3) {
                release(100.0 * (10 + rng() % 191));
                released = true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
        }
        if (released && rng() % 2) // cancel: back to the preset's sound
            release(opened);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
    }
}

bool same_sample(audio_sample got, audio_sample want) {
    return std::memcmp(&got, &want, sizeof got) == 0;
}

// What check_retunes needs is kept; the samples, once replayed, are not, as
// the players play on for as long as the dialog takes.
void drop_samples(lifetime_log& log) {
    for (chunk_log& c : log.chunks) {
        std::vector<audio_sample>().swap(c.input);
        std::vector<audio_sample>().swap(c.output);
    }
}

// The scalar filter on the logged input, designed where the instance did.
void check_replay(const lifetime_log& log) {
    boost_filter l{}, r{};
    boost_filter_design_boost(l, log.level * 100.0, 44100);
    boost_filter_design_boost(r, log.level * 100.0, 44100);
    std::uint32_t designs = log.designs0;
    for (size_t k = 0; k < log.chunks.size(); ++k) {
        const chunk_log& c = log.chunks[k];
        ASSERT_LE(c.designs - designs, 1u) << "chunk " << k << ": at most one design per chunk";
        if (c.designs != designs) {
            ASSERT_EQ(c.design_rate, c.rate) << "chunk " << k;
            boost_filter_design_boost(l, c.cutoff, c.design_rate);
            boost_filter_design_boost(r, c.cutoff, c.design_rate);
        }
        designs = c.designs;
        for (size_t i = 0; i < c.input.size(); i += c.channels) {
            const auto want_l = static_cast<audio_sample>(boost_filter_process(l, c.input[i]));
            ASSERT_TRUE(same_sample(c.output[i], want_l)) << "chunk " << k << " sample " << i;
            if (c.channels < 2)
                continue;
            const auto want_r = static_cast<audio_sample>(boost_filter_process(r, c.input[i + 1]));
            ASSERT_TRUE(same_sample(c.output[i + 1], want_r)) << "chunk " << k << " sample " << i;
            for (unsigned ch = 2; ch < c.channels; ++ch)
                ASSERT_TRUE(same_sample(c.output[i + ch], c.input[i + ch]));
        }
    }
}

void check_retunes(const lifetime_log& log, const dialog_log& dialog,
                   std::set<std::uint32_t>& retuned) {
    std::uint32_t designs = log.designs0, serial = log.serial0;
    double cutoff = log.level * 100.0, rate = 44100;
    for (size_t k = 0; k < log.chunks.size(); ++k) {
        const chunk_log& c = log.chunks[k];
        if (c.serial != serial) {
            ASSERT_TRUE(newer(c.serial, serial)) << "chunk " << k << ": retunes only move on";
            ASSERT_NE(c.designs, designs) << "chunk " << k << ": a retune designs";
            const auto p = dialog.published.find(c.serial);
            ASSERT_NE(p, dialog.published.end()) << "chunk " << k << ": serial never published";
            ASSERT_EQ(c.cutoff, p->second) << "chunk " << k << ": not the cutoff of its release";
            retuned.insert(c.serial);
        } else if (c.designs != designs) {
            ASSERT_NE(c.design_rate, rate) << "chunk " << k << ": a redesign without a cause";
            ASSERT_EQ(c.cutoff, cutoff) << "chunk " << k << ": a rate change keeps the cutoff";
        }
        // A retune taken up anywhere before this chunk started is in force now.
        if (newer(c.latest_before, log.serial0)) {
            ASSERT_FALSE(newer(c.latest_before, c.serial)) << "chunk " << k << ": missed a retune";
        }
        designs = c.designs;
        serial = c.serial;
        cutoff = c.cutoff;
        rate = c.design_rate;
    }
}

TEST(Concurrency, InstancesPlayWhileTheDialogRetunes) {
    live_retune_gesture();
    std::atomic<bool> done{false};
    dialog_log dialog;
    std::thread ui([&] {
        std::mt19937 rng(7);
        play_dialog(rng, dialog);
        done = true;
    });
    std::vector<std::vector<lifetime_log>> logs(players);
    std::vector<std::thread> audio;
    for (int p = 0; p < players; ++p)
        audio.emplace_back([p, &logs, &done] {
            std::mt19937 rng(100 + p);
            for (int i = 0; i < lifetimes || !done.load(); ++i) {
                logs[p].push_back(play_one(rng));
                check_replay(logs[p].back());
                drop_samples(logs[p].back());
            }
        });
    ui.join();
    for (auto& t : audio)
        t.join();

    ASSERT_FALSE(dialog.stuck) << "a release no instance took up: the players stuck";
    std::set<std::uint32_t> retuned;
    for (const auto& player : logs)
        for (const auto& log : player)
            check_retunes(log, dialog, retuned);
    for (std::uint32_t serial : dialog.released)
        EXPECT_EQ(retuned.count(serial), 1u) << "release " << serial << " was never a retune";
    EXPECT_GT(dialog.released.size(), 20u);
    size_t played = 0;
    for (const auto& player : logs)
        played += player.size();
    std::printf("%zu releases, each a retune, over %zu lifetimes\n", dialog.released.size(),
                played);
}

} // namespace
