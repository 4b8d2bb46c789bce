// The DSP instance: the chunk walk, the chunk hook, live retuning.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "dsp/dsp_kelvo.h"
#include "dsp/live_retune.h"
#include "fakes.h"
#include "host/service_impl.h"

namespace {

using instance_ptr = service_ptr_t<service_impl_t<dsp_kelvo>>;

// A new object counts no references yet; the smart pointer made here takes the first and so owns
// it.
instance_ptr make(frequency_level level = 100) {
    return instance_ptr(new service_impl_t<dsp_kelvo>(level));
}

// Leaves no retune pending from an earlier test.
void settle_live_state() {
    // The retune state is shared by all instances in the program. A gesture withdraws what is
    // pending, so the state afterwards is tracking, not idle.
    live_retune_gesture();
}

// Gives the same values for the same arguments, so a test can call it again to compare with
// untouched input. Each seventh sample is zero, and at the default scale the values stay within
// 0.06.
std::vector<audio_sample> ramp(size_t n, double scale = 0.01) {
    std::vector<audio_sample> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<audio_sample>(std::sin(i * 0.37) * scale * (i % 7));
    return v;
}

// The expected output of one channel: the filter run by hand.
std::vector<audio_sample> reference(boost_filter& f, const std::vector<audio_sample>& in) {
    // The filter comes by reference and keeps its history, so a second call with the same filter
    // continues where the first ended. Tests use this to foretell the output of a following chunk.
    std::vector<audio_sample> out;
    for (audio_sample x : in)
        out.push_back(static_cast<audio_sample>(boost_filter_process(f, x)));
    return out;
}

boost_filter designed(double cutoff, double rate) {
    boost_filter f{};
    boost_filter_design_boost(f, cutoff, rate);
    return f;
}

// Picks one channel out of interleaved samples: channel 1 of 2 takes indexes 1, 3, 5 and so on.
std::vector<audio_sample> channel(const std::vector<audio_sample>& v, unsigned ch, unsigned count) {
    std::vector<audio_sample> out;
    for (size_t i = ch; i < v.size(); i += count)
        out.push_back(v[i]);
    return out;
}

void run_one(dsp& d, fake_chunk& c, int flags = 0) {
    fake_chunk_list list;
    list.add(&c);
    d.run(&list, metadb_handle_ptr(), flags);
}

TEST(DspKelvo, StereoChunkRunsEachChannelThroughItsOwnFilter) {
    settle_live_state();
    auto d = make(100);
    const auto in = ramp(2 * 300);
    fake_chunk c(2, 44100, in);
    run_one(*d, c);
    boost_filter l = designed(10000, 44100), r = designed(10000, 44100);
    // Exact equality is meant: the expected values come from the same filter code with the same
    // rounding to the sample type.
    EXPECT_EQ(channel(c.samples(), 0, 2), reference(l, channel(in, 0, 2)));
    EXPECT_EQ(channel(c.samples(), 1, 2), reference(r, channel(in, 1, 2)));
}

TEST(DspKelvo, ChannelsDoNotLeakIntoEachOther) {
    settle_live_state();
    auto d = make(100);
    std::vector<audio_sample> in(2 * 64, 0);
    in[0] = 1; // an impulse on the left only
    fake_chunk c(2, 44100, in);
    run_one(*d, c);
    // Exactly zero, as a silent filter fed with zeros has nothing to add; the smallest leak from
    // the left would show.
    for (audio_sample v : channel(c.samples(), 1, 2))
        EXPECT_EQ(v, 0);
    EXPECT_NE(c.samples()[0], 0);
}

TEST(DspKelvo, HistoriesRunOnAcrossChunksCallsAndFlushes) {
    settle_live_state();
    const auto in = ramp(2 * 200);
    auto whole = make(50);
    fake_chunk all(2, 44100, in);
    run_one(*whole, all);

    auto split = make(50);
    // The cuts at samples 100 and 250 are even, so they fall between frames, after 50 and 125 of
    // the 200. An odd cut would swap left and right in the following chunk.
    fake_chunk a(2, 44100, {in.begin(), in.begin() + 100});
    fake_chunk b(2, 44100, {in.begin() + 100, in.begin() + 250});
    fake_chunk c(2, 44100, {in.begin() + 250, in.end()});
    fake_chunk_list list;
    list.add(&a);
    list.add(&b);
    split->run(&list, metadb_handle_ptr(), dsp::end_of_track);
    // The end of a track, a flush and a new call all lie between the pieces, and none of them may
    // reset the filters, or the joined output would part from the unbroken run.
    split->flush();
    run_one(*split, c, dsp::end_of_playback | dsp::end_of_track);
    std::vector<audio_sample> joined = a.samples();
    joined.insert(joined.end(), b.samples().begin(), b.samples().end());
    joined.insert(joined.end(), c.samples().begin(), c.samples().end());
    EXPECT_EQ(joined, all.samples());
}

TEST(DspKelvo, MonoIsBoostedThroughTheLeftFilter) {
    settle_live_state();
    auto d = make(100);
    const auto in = ramp(128);
    fake_chunk c(1, 44100, in);
    fake_chunk_list list;
    list.add(&c);
    d->run(&list, metadb_handle_ptr(), 0);
    ASSERT_EQ(list.get_count(), 1u);
    boost_filter l = designed(10000, 44100);
    EXPECT_EQ(c.samples(), reference(l, in));
}

TEST(DspKelvo, ExtraChannelsPassUntouched) {
    settle_live_state();
    auto d = make(100);
    const unsigned ch = 6;
    const auto in = ramp(ch * 100);
    fake_chunk c(ch, 44100, in);
    run_one(*d, c);
    boost_filter l = designed(10000, 44100), r = designed(10000, 44100);
    EXPECT_EQ(channel(c.samples(), 0, ch), reference(l, channel(in, 0, ch)));
    EXPECT_EQ(channel(c.samples(), 1, ch), reference(r, channel(in, 1, ch)));
    // The channels beyond the second must come out bit for bit as they went in.
    for (unsigned k = 2; k < ch; ++k)
        EXPECT_EQ(channel(c.samples(), k, ch), channel(in, k, ch)) << k;
}

TEST(DspKelvo, WalkRemovesEmptyChunksWhereverTheyStand) {
    // Each row: which chunks of a list of five are empty (no channels, no
    // rate or no samples); the others must survive, filtered, in order.
    const struct {
        const char* name;
        std::vector<int> empty; // 0 keep, 1 no channels, 2 no rate, 3 no samples
    } cases[] = {
        {"first", {1, 0, 0, 0, 0}},    {"middle", {0, 0, 2, 0, 0}}, {"last", {0, 0, 0, 0, 3}},
        {"adjacent", {0, 1, 2, 3, 0}}, {"all", {1, 2, 3, 1, 2}},    {"none", {0, 0, 0, 0, 0}},
    };
    // The rows with neighbouring empty chunks matter most: a walk that steps on after a removal
    // would skip the chunk that has just moved into the freed place.
    for (const auto& row : cases) {
        settle_live_state();
        auto d = make(100);
        // The list keeps raw pointers. Holding the chunks through unique_ptr lets this vector grow
        // without moving them.
        std::vector<std::unique_ptr<fake_chunk>> chunks;
        fake_chunk_list list;
        std::vector<fake_chunk*> kept;
        for (size_t i = 0; i < row.empty.size(); ++i) {
            const int e = row.empty[i];
            chunks.push_back(std::make_unique<fake_chunk>(e == 1 ? 0 : 2, e == 2 ? 0 : 44100,
                                                          ramp(e == 3 ? 0 : 20)));
            // Without channels the samples give no frame count, so one is set by hand; the missing
            // channels are then the only reason for the chunk to count as empty.
            if (e == 1)
                chunks.back()->set_sample_count(10);
            list.add(chunks.back().get());
            if (!e)
                kept.push_back(chunks.back().get());
        }
        d->run(&list, metadb_handle_ptr(), 0);
        EXPECT_EQ(list.items(), kept) << row.name;
    }
}

TEST(DspKelvo, EmptyChunksNeverReachTheHookAndLeaveARetunePending) {
    settle_live_state();
    auto d = make(100);
    live_retune_release(5000.0);
    fake_chunk no_rate(2, 0, ramp(20)), no_samples(2, 48000, {});
    fake_chunk_list list;
    list.add(&no_rate);
    list.add(&no_samples);
    d->run(&list, metadb_handle_ptr(), 0);
    EXPECT_EQ(list.get_count(), 0u);
    EXPECT_EQ(no_rate.samples(), ramp(20));
    // No chunk was fit to be played, so the 5000 Hz stay pending for the next real one, and the
    // instance keeps the 10000 Hz of its level 100.
    EXPECT_EQ(live_state(), live_state_value::pending);
    EXPECT_EQ(d->cutoff_hz(), 10000.0);
}

TEST(DspKelvo, RunHoldsTheTrackOnlyForTheCall) {
    auto d = make(100);
    fake_service track;
    {
        metadb_handle_ptr handle(&track); // the host's own reference
        fake_chunk c(2, 44100, ramp(20));
        run_one(*d, c);
        fake_chunk_list list;
        list.add(&c);
        d->run(&list, handle, 0);
        // One reference is the track's own and one belongs to `handle`. A third would mean that
        // the DSP kept the track after run returned.
        EXPECT_EQ(track.count, 2);
    }
    EXPECT_EQ(track.count, 1);
}

TEST(DspKelvo, EndFlagsCallTheRightHook) {
    // Both hooks leave the filters alone; what matters is that flags 3 is
    // taken as the end of playback and nothing breaks the histories.
    settle_live_state();
    const auto in = ramp(2 * 64);
    for (int flags : {0, 1, 2, 3}) {
        auto d = make(100);
        fake_chunk a(2, 44100, in), b(2, 44100, in);
        run_one(*d, a, flags);
        run_one(*d, b, flags);
        // `e` plays the same two chunks without flags. The second chunk is the one compared, since
        // a disturbed history shows only in what follows the flagged call.
        auto e = make(100);
        fake_chunk c(2, 44100, in), f(2, 44100, in);
        run_one(*e, c);
        run_one(*e, f);
        EXPECT_EQ(b.samples(), f.samples()) << flags;
    }
}

TEST(DspKelvo, PendingRetuneRedesignsAtTheChunksRateBeforeItsSamples) {
    settle_live_state();
    auto d = make(100);
    live_retune_release(15000.0);
    const auto in = ramp(2 * 100);
    fake_chunk c(2, 48000, in);
    run_one(*d, c);
    EXPECT_EQ(live_state(), live_state_value::idle);
    EXPECT_EQ(d->cutoff_hz(), 15000.0);
    EXPECT_EQ(d->design_rate(), 48000.0);
    boost_filter l = designed(15000, 48000);
    // The whole chunk is compared from its first sample, so the redesign must come before any
    // filtering, and at 48000 Hz, not at a rate used earlier.
    EXPECT_EQ(channel(c.samples(), 0, 2), reference(l, channel(in, 0, 2)));

    // The next chunk continues: no second design.
    fake_chunk next(2, 48000, in);
    run_one(*d, next);
    // `l` has already run through the first chunk, so the outputs agree only if the instance kept
    // its history as well.
    EXPECT_EQ(channel(next.samples(), 0, 2), reference(l, channel(in, 0, 2)));
}

TEST(DspKelvo, StateMachineOfTheHandOff) {
    settle_live_state();
    auto d = make(100);
    const auto in = ramp(2 * 16);
    // A new gesture withdraws a pending retune.
    live_retune_release(2000.0);
    live_retune_gesture();
    EXPECT_EQ(live_state(), live_state_value::tracking);
    fake_chunk c1(2, 44100, in);
    // A chunk played while the user is still dragging takes nothing up: the instance stays at
    // 10000 Hz and the state at tracking.
    run_one(*d, c1);
    EXPECT_EQ(d->cutoff_hz(), 10000.0);
    EXPECT_EQ(live_state(), live_state_value::tracking);
    // The next release makes the newest cutoff pending.
    live_retune_release(3000.0);
    EXPECT_EQ(live_cutoff_hz(), 3000.0);
    // Opening the dialog while pending replaces the cutoff it will apply.
    live_retune_set_cutoff(4000.0);
    EXPECT_EQ(live_state(), live_state_value::pending);
    fake_chunk c2(2, 44100, in);
    run_one(*d, c2);
    EXPECT_EQ(d->cutoff_hz(), 4000.0);
    EXPECT_EQ(live_state(), live_state_value::idle);
}

TEST(DspKelvo, InstanceCreatedWhilePendingTakesTheRetuneUp) {
    settle_live_state();
    live_retune_release(7000.0);
    auto d = make(20);
    // The constructor uses the preset's level, 20 x 100 Hz. The pending cutoff is taken up only by
    // the first chunk played.
    EXPECT_EQ(d->cutoff_hz(), 2000.0);
    fake_chunk c(2, 44100, ramp(20));
    run_one(*d, c);
    EXPECT_EQ(d->cutoff_hz(), 7000.0);
}

TEST(DspKelvo, EveryLiveInstanceFollowsARetune) {
    settle_live_state();
    auto a = make(100), b = make(50);
    live_retune_release(8000.0);
    fake_chunk ca(2, 44100, ramp(20)), cb(2, 96000, ramp(20));
    run_one(*a, ca);
    // The first instance to play ends the pending state. `b` must still follow at its own next
    // chunk, with a design for its own rate, so idle does not mean that each instance has caught
    // up.
    EXPECT_EQ(live_state(), live_state_value::idle);
    run_one(*b, cb);
    EXPECT_EQ(b->cutoff_hz(), 8000.0);
    EXPECT_EQ(b->design_rate(), 96000.0);
    // Followed once only: another chunk of b keeps its histories running.
    const boost_filter before = b->left();
    fake_chunk cb2(2, 96000, ramp(20));
    run_one(*b, cb2);
    EXPECT_NE(b->left().x1, 0.0);
    EXPECT_EQ(b->left().first_b0, before.first_b0);
    // An instance created after the retune keeps its own preset's level.
    auto c = make(30);
    fake_chunk cc(2, 44100, ramp(20));
    run_one(*c, cc);
    // `c` must tell that the retune came before it was made, or it would start at 8000 Hz instead
    // of 30 x 100.
    EXPECT_EQ(c->cutoff_hz(), 3000.0);
}

TEST(DspKelvo, DesignFollowsTheStreamRate) {
    settle_live_state();
    auto d = make(100);
    const auto in = ramp(2 * 50);
    fake_chunk c(2, 96000, in);
    run_one(*d, c);
    EXPECT_EQ(d->design_rate(), 96000.0);
    boost_filter l = designed(10000, 96000);
    EXPECT_EQ(channel(c.samples(), 0, 2), reference(l, channel(in, 0, 2)));
    // Back at 44100 Hz: a design at 44100 Hz again, from silence.
    fake_chunk c2(2, 44100, in);
    run_one(*d, c2);
    boost_filter l2 = designed(10000, 44100);
    // `l2` starts with no history, so the output matches only if the change of rate also cleared
    // the filters.
    EXPECT_EQ(channel(c2.samples(), 0, 2), reference(l2, channel(in, 0, 2)));
}

TEST(DspKelvo, NonFiniteInputRestartsOnlyTheFilterItReached) {
    using limits = std::numeric_limits<audio_sample>;
    const audio_sample bad[] = {limits::quiet_NaN(), limits::infinity(), -limits::infinity()};
    const struct {
        const char* name;
        bool reaches[2]; // channel 0, channel 1
    } cases[] = {
        {"channel 0", {true, false}}, {"channel 1", {false, true}}, {"both", {true, true}}};
    for (const auto& c : cases)
        for (audio_sample x : bad) {
            settle_live_state();
            auto d = make(100);
            auto in = ramp(2 * 32);
            for (unsigned ch : {0u, 1u})
                if (c.reaches[ch])
                    in[2 * 5 + ch] = x;
            fake_chunk first(2, 44100, in);
            run_one(*d, first);
            const auto clean = ramp(2 * 32);
            fake_chunk next(2, 44100, clean);
            run_one(*d, next);
            // A filter the bad sample reached restarts from silence; the
            // other runs on as if nothing had happened.
            for (unsigned ch : {0u, 1u}) {
                boost_filter f = designed(10000, 44100);
                if (!c.reaches[ch])
                    reference(f, channel(in, ch, 2));
                EXPECT_EQ(channel(next.samples(), ch, 2), reference(f, channel(clean, ch, 2)))
                    << c.name << ", " << x << ", channel " << ch;
            }
        }
}

TEST(DspKelvo, FullScaleIsNeitherClampedNorLimited) {
    settle_live_state();
    auto d = make(100);
    fake_chunk c(2, 44100, std::vector<audio_sample>(2 * 2000, 1.0f));
    run_one(*d, c);
    // A constant input of 1.0 over 2000 frames lets the filter settle at its gain for a steady
    // signal, 2.5. A clamp at full scale would hold the output at 1.
    EXPECT_NEAR(c.samples().back(), 2.5, 1e-6);
}

TEST(DspKelvo, ServiceBasics) {
    auto* raw = new service_impl_t<dsp_kelvo>(100);
    EXPECT_EQ(raw->service_add_ref(), 1);
    EXPECT_EQ(raw->get_latency(), 0.0);
    EXPECT_FALSE(raw->need_track_change_mark());

    service_ptr_t<service_base> out;
    EXPECT_TRUE(raw->service_query(out, dsp::class_guid));
    EXPECT_EQ(out.get(), static_cast<service_base*>(raw));
    // A successful query takes a reference for the caller: one from above and one in `out` make
    // two, so adding another answers 3.
    EXPECT_EQ(raw->service_add_ref(), 3);
    EXPECT_EQ(raw->service_release(), 2);
    out.release();

    GUID near_miss = dsp::class_guid;
    near_miss.Data4[7] ^= 1;
    // Here the pointer is filled beforehand, to show that a refused query neither clears nor
    // replaces it. Its reference is given back before the last release, which must bring the count
    // to 0.
    service_ptr_t<service_base> untouched(raw);
    EXPECT_FALSE(raw->service_query(untouched, near_miss));
    EXPECT_EQ(untouched.get(), static_cast<service_base*>(raw));
    untouched.release();
    EXPECT_EQ(raw->service_release(), 0); // destroyed
}

} // namespace
