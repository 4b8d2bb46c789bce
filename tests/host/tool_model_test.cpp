// The host program's own pieces that stand between the DLL and what the user
// is told: its model of the design (checked against the component's filter,
// linked in here), its retune observer (against a real instance), its render
// loop (against DSPs that misbehave on purpose) and its side of the newer
// popups (against popups that misbehave on purpose).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "boost_model.h"
#include "commands.h"
#include "dialog_manager.h"
#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "filter/boost_filter.h"
#include "host_objects.h"
#include "interfaces.h"
#include "played_chunks.h"
#include "preset_edits.h"
#include "render_engine.h"
#include "retune_observer.h"
#include "tests/fakes.h"
#include "text.h"
#include "tone_fit.h"

namespace {

// Both designs are given the same cutoff, level times 100 Hz, and must agree coefficient by
// coefficient. The model may therefore be used to judge the component's output, and a change to
// the filter's design has to be made in the model too.
TEST(ToolModel, DesignsWhatTheComponentDesigns) {
    const double rates[] = {8000, 22050, 44100, 48000, 96000, 192000};
    // The grid goes past the ordinary range on purpose. Level 0 asks for a cutoff of 0 Hz, and
    // level 255 at 8000 Hz asks for 25500 Hz, far above half the rate. At 44100 Hz, level 221
    // gives 22100 Hz, just past the half rate of 22050. Whatever the filter does with such
    // cutoffs, the model must do as well.
    for (double rate : rates)
        for (int level : {0, 1, 10, 100, 150, 200, 221, 255}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " at " << rate);
            boost_filter f{};
            boost_filter_design_boost(f, level * 100.0, rate);
            const model::design d = model::design_for(level * 100.0, rate);
            // Both arrays list the coefficients in the same order, so the index printed on a
            // failure names one: 0 to 4 belong to the first section, 5 to 9 to the second, and 7
            // is the second section's b0.
            const double got[10] = {d.first.a1,  d.first.a2,  d.first.b0,  d.first.b1,
                                    d.first.b2,  d.second.a1, d.second.a2, d.second.b0,
                                    d.second.b1, d.second.b2};
            const double want[10] = {f.first_a1,  f.first_a2,  f.first_b0,  f.first_b1,
                                     f.first_b2,  f.second_a1, f.second_a2, f.second_b0,
                                     f.second_b1, f.second_b2};
            // EXPECT_DOUBLE_EQ allows 4 units in the last place, so the two may differ by rounding
            // but not by a different formula or constant.
            for (int i = 0; i < 10; ++i)
                EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
        }
}

TEST(ToolModel, PredictsTheReferenceMagnitudes) {
    // Level 100 at 44100 Hz: the design's reference magnitudes, to the digits they are known.
    const model::design d = model::design_for(10000, 44100);
    // The two value columns state the same magnitude twice, db being 20 * log10(gain): 2.498 gives
    // 7.95 dB and 0.0175 gives -35.14 dB. A row edited in one column needs the other recomputed.
    const struct {
        double hz, gain, db;
    } table[] = {{20, 2.498, 7.95},      {100, 2.461, 7.82},   {1000, 1.459, 3.28},
                 {1500, 1.257, 1.99},    {5000, 0.833, -1.58}, {10000, 0.448, -6.97},
                 {20000, 0.0175, -35.14}};
    for (const auto& row : table) {
        const double g = model::predicted_gain(d, row.hz, 44100);
        // The tolerance is half a unit of the last digit in the table. Gains with three decimals
        // get 5e-4; the one row below 0.1 has four decimals and gets 5e-5. The dB column has two
        // decimals, hence 0.005 on the next line.
        EXPECT_NEAR(g, row.gain, row.gain < 0.1 ? 5e-5 : 5e-4) << row.hz;
        EXPECT_NEAR(20 * std::log10(g), row.db, 0.005) << row.hz;
    }
    // At 0 Hz the gain is known exactly, 2.5 or about 7.96 dB, so this check can be far tighter
    // than the rounded rows above.
    EXPECT_NEAR(model::predicted_gain(d, 0, 44100), 2.5, 1e-12);
}

TEST(ToneFit, FindsTheAmplitudeWithoutWholePeriods) {
    // The frequencies are in cycles per sample. Over 5000 samples, 10.0 / 44100 covers about 1.13
    // periods and 0.4999 covers 2499.5, so a method that averages over whole periods would be off.
    // 0.4999 also lies just below the limit of 0.5, where neighbouring samples nearly alternate in
    // sign.
    for (double cycles : {10.0 / 44100, 0.013, 0.25, 0.4999}) {
        std::vector<float> x(5000);
        // The phase of 1.0 radian keeps the tone from starting at a zero crossing, so the fit has
        // to find sine and cosine parts alike. The samples are rounded to float, an error of some
        // 1e-8 each at this size, which is why the result is held to 1e-6 and no closer.
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(0.7 * std::sin(6.283185307179586 * cycles * i + 1.0));
        EXPECT_NEAR(tone_amplitude(x.data(), x.size(), 1, cycles), 0.7, 1e-6) << cycles;
    }
}

// Chunks of noise and bass, as a player would hand them over.
std::vector<audio_sample> music(std::size_t frames, unsigned channels, std::uint32_t seed) {
    // The samples are interleaved, so the vector holds frames * channels of them, and the sine
    // below advances from sample to sample, not from frame to frame.
    std::vector<audio_sample> v(frames * channels);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The multiplication wraps modulo 2^32, which is well defined for unsigned values. A given
        // seed thus yields the same chunk on every run, and the tests pass a different seed for
        // each chunk.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed become a number from 0 up to but not including 1, then noise
        // within 0.2 of zero; with the sine's 0.3 a sample stays within 0.5. Seed 1 becomes
        // 1015568748 at the first step, its top bits are 3967065, and the first sample is (0.2365
        // - 0.5) * 0.4, about -0.105.
        v[i] = static_cast<audio_sample>(0.3 * std::sin(0.01 * i) +
                                         ((seed >> 8) / double(1 << 24) - 0.5) * 0.4);
    }
    return v;
}

// Input and output of one chunk, both interleaved and of equal length, so that sample i of one
// belongs to sample i of the other.
struct played {
    std::vector<audio_sample> in, out;
};

// One chunk through the instance; the input kept to show the observer.
played play(dsp& instance, std::vector<audio_sample> samples, unsigned channels, unsigned rate) {
    // The list is given the chunk's address, so the chunk has to outlive the run, and the output
    // is read back from this same object afterwards.
    host_chunk chunk;
    chunk.set(samples.data(), samples.size() / channels, channels, rate, 0);
    host_chunk_list list;
    list.add(&chunk);
    // Flags of 0 mark an ordinary run in the middle of a stream, and the empty handle means that
    // no track is named.
    instance.run(&list, metadb_handle_ptr(), 0);
    // The output is read with the input's length. This holds for a DSP that changes the samples in
    // place; one that shortens or removes the chunk cannot be played through this helper.
    return played{samples, std::vector<audio_sample>(chunk.data(), chunk.data() + samples.size())};
}

TEST(RetuneObserver, HearsEachRetuneOfARealInstanceAndItsCutoff) {
    const GUID owner = component_guid;
    // The preset's single byte is the level: 100 stands for 10000 Hz, the cutoff the observer is
    // told to expect below. If the two differed, the first chunk would not come out as unchanged.
    host_preset preset(owner, {100});
    service_ptr_t<dsp> instance;
    ASSERT_TRUE(dsp_kelvo_entry::instantiate(instance, preset));
    const unsigned rate = 48000, channels = 2;
    retune_observer observer(10000, rate);
    using v = retune_observer::verdict;
    // Each chunk played through this step is also observed, in order, with the input and the
    // output that belong together. The observer judges a chunk by what came before it, so a chunk
    // played behind its back would spoil the later verdicts.
    const auto step = [&](std::vector<audio_sample> samples) {
        const played p = play(*instance, samples, channels, rate);
        return observer.observe(p.in.data(), p.out.data(), p.in.size() / channels, channels, rate);
    };

    EXPECT_EQ(step(music(1024, channels, 1)),
              v::unchanged); // designed for the stream's rate at once
    EXPECT_EQ(step(music(1024, channels, 2)), v::unchanged);
    // The release names no instance: the cutoff is published for the whole module, and the
    // instance takes it up when it plays its next chunk. That is why the verdict is expected for
    // the very next step, and why the chunk after it is unchanged again.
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
    // 2048 zeros are 1024 stereo frames, the same length as the music chunks.
    EXPECT_EQ(step(std::vector<audio_sample>(2048, 0)), v::unchanged);
    EXPECT_EQ(step(music(1024, channels, 7)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 800);

    // Output no level explains: reported once, then the observer stops judging.
    played p = play(*instance, music(1024, channels, 8), channels, rate);
    // The chunk was played without the step, so that its output can be altered before the observer
    // sees it. Index 100 is the left sample of frame 50; this one sample, off by 0.01, is enough
    // to make the whole chunk unexplained.
    p.out[100] += 0.01f;
    EXPECT_EQ(observer.observe(p.in.data(), p.out.data(), 1024, channels, rate), v::unexplained);
    // This chunk is played correctly, yet the verdict is lost: one unexplained output leaves the
    // observer without a state to predict from.
    EXPECT_EQ(step(music(1024, channels, 9)), v::lost);
}

// An applied preset carries on from the histories, a module-wide retune
// restarts them: the observer tells which, and which cutoff.
TEST(RetuneObserver, TellsAnAppliedPresetFromARestart) {
    service_ptr_t<dsp> instance;
    ASSERT_TRUE(dsp_kelvo_entry::instantiate(instance, host_preset(component_guid, {100})));
    // Applying a preset to a playing instance belongs to dsp_v3, so the plain dsp pointer is
    // queried for it. The check that follows stops the test before a null pointer could be used.
    const service_ptr_t<dsp_v3> v3 = query_interface<dsp_v3>(*instance);
    ASSERT_TRUE(v3);
    const unsigned rate = 44100, channels = 2;
    retune_observer observer(10000, rate);
    using v = retune_observer::verdict;
    using start = retune_observer::start;
    // The last chunk is kept outside the step because the silence check further down reads its
    // output.
    played last;
    const auto step = [&](std::vector<audio_sample> samples) {
        last = play(*instance, samples, channels, rate);
        return observer.observe(last.in.data(), last.out.data(), last.in.size() / channels,
                                channels, rate);
    };
    // ASSERT_TRUE needs a function that returns void, which this lambda is. A refused preset
    // leaves the lambda and marks the test as failed, but the steps after it still run.
    const auto apply = [&](unsigned char level) {
        ASSERT_TRUE(v3->apply_preset(host_preset(component_guid, {level})));
    };

    EXPECT_EQ(step(music(1024, channels, 1)), v::unchanged);
    apply(50);
    EXPECT_EQ(step(music(1024, channels, 2)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 5000);
    EXPECT_EQ(observer.how_started(), start::carried_on);
    EXPECT_EQ(step(music(1024, channels, 3)), v::unchanged);
    // The module-wide path again, now in between two applied presets, so that the same observer
    // has to give both answers in one stream.
    live_retune_release(3000);
    EXPECT_EQ(step(music(1024, channels, 4)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 3000);
    EXPECT_EQ(observer.how_started(), start::restarted);
    // Here lies the difference from a module-wide release of the same cutoff, which the test above
    // hears as a retune: that one restarts the histories, while applying level 30 over 3000 Hz
    // changes neither the coefficients nor the histories.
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
    // Each round feeds 1024 silent frames, and every one of them must be judged unchanged while
    // the tail decays. The bound of 1000 rounds, about 23 seconds of sound at 44100 Hz, keeps the
    // loop finite if the tail does not die out.
    for (int i = 0; i < 1000 && !silent(); ++i)
        ASSERT_EQ(step(std::vector<audio_sample>(2048, 0)), v::unchanged);
    // The loop also ends when its bound is reached, so the silence has to be confirmed before the
    // rest of the test may rely on it.
    ASSERT_TRUE(silent());
    apply(20);
    EXPECT_EQ(step(std::vector<audio_sample>(2048, 0)), v::unchanged);
    EXPECT_EQ(step(music(1024, channels, 7)), v::retuned);
    EXPECT_EQ(observer.cutoff_hz(), 2000);
    // With the histories practically at zero, carrying on from them and restarting give the same
    // output. The observer therefore has a third answer for this case instead of picking one of
    // the two.
    EXPECT_EQ(observer.how_started(), start::from_silence);
}

// A DSP that drops every third chunk, and one that changes the format.
class misbehaving_dsp final : public dsp {
  public:
    // The flag selects the one misbehaviour of the instance: true changes the format and drops
    // nothing, false drops chunks and leaves the format alone.
    explicit misbehaving_dsp(bool change_format) : change_format_(change_format) {}
    // The tests keep this object on the stack, so the reference count is a constant and a release
    // deletes nothing.
    int service_release() noexcept override { return 1; }
    int service_add_ref() noexcept override { return 1; }
    // Refusing every query makes this a DSP without dsp_v3, which the test of the kept preset
    // relies on.
    bool service_query(service_ptr_t<service_base>&, const GUID&) override { return false; }
    void run(dsp_chunk_list* list, const metadb_handle_ptr&, int flags) override {
        // The count is noted before anything is removed, so it tells what the caller passed in. A
        // closing run with an empty list is recorded like the others.
        runs.push_back({list->get_count(), flags});
        for (t_size i = 0; i < list->get_count(); ++i) {
            audio_chunk* c = list->get_item(i);
            sizes.push_back(c->get_sample_count());
            if (change_format_)
                c->set_channels(1, 0);
            // Doubling each sample marks it as processed, so a test can tell output from input
            // that was merely copied. After a change to one channel the loop covers one sample per
            // frame.
            for (t_size k = 0; k < c->get_sample_count() * c->get_channels(); ++k)
                c->data()[k] *= 2;
        }
        // The order of the conditions matters: an empty list stops the evaluation before the
        // counter is raised, so the closing run does not count. The counter goes up once per run,
        // which equals once per chunk as long as each list carries a single chunk.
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
    // With chunks of 96 frames, 1000 frames make ten full chunks and a last one of 40, which is
    // passed on short and not padded. Chunks 3, 6 and 9 vanish, 288 frames in all, which leaves
    // 712 frames in 8 chunks.
    const render_counts n = render_stream(d, stream_format{2, 44100, 3}, source, sink, 96,
                                          [&](std::uint64_t done) { progress.push_back(done); });
    EXPECT_EQ(n.chunks_in, 11u); // ten of 96 frames and one of 40
    EXPECT_EQ(n.frames_in, 1000u);
    EXPECT_EQ(n.chunks_out, 8u); // chunks 3, 6 and 9 were dropped
    EXPECT_EQ(n.frames_out, 1000u - 3 * 96);
    EXPECT_EQ(d.sizes.back(), 40u);
    // Progress counts the frames read from the source, so it reaches 1000 although the chain
    // removed some of them.
    EXPECT_EQ(progress.back(), 1000u);
    // Eleven runs carry one chunk each; the twelfth has an empty list and the end_of_playback
    // flag, which gives a DSP the chance to hand out what it still holds.
    ASSERT_EQ(d.runs.size(), 12u);
    EXPECT_EQ(d.runs.back(), (std::pair<t_size, int>{0, dsp::end_of_playback}));
    EXPECT_EQ(d.runs.front(), (std::pair<t_size, int>{1, 0}));
    ASSERT_EQ(sink.data.size(), 2 * n.frames_out);
    EXPECT_EQ(sink.data[0], 2 * in[0]);
    // Output index 384 is frame 192, right after two chunks of 96. Input index 576 is frame 288,
    // where the fourth chunk starts, so the dropped chunk leaves no gap in the sink.
    EXPECT_EQ(sink.data[2 * 2 * 96],
              2 * in[2 * 3 * 96]); // the third chunk's place holds the fourth

    misbehaving_dsp mono(true);
    // A new source is needed because the first render has read the other one to its end. The
    // stream was announced with two channels and the chain returns one, which the engine must
    // refuse with an exception.
    memory_source again(in, 2);
    EXPECT_THROW(render_stream(mono, stream_format{2, 44100, 3}, again, sink, 96),
                 std::runtime_error);
}

// An edit handed over while a chunk is being played may miss that chunk: it
// is heard only once the chunk after it has been played too.
TEST(PlayedChunks, AnEditIsHeardOnlyAfterAChunkThatStartedAfterIt) {
    played_chunks chunks;
    chunks.played();
    // The mark is the state after one finished chunk. It takes two more calls of played() to make
    // the edit count as heard: the first of them may belong to a chunk that was already under way.
    const std::uint64_t edit = chunks.mark(); // the second chunk is under way
    EXPECT_FALSE(chunks.heard_since(edit));
    chunks.played(); // the second, which started before the edit
    EXPECT_FALSE(chunks.heard_since(edit));
    chunks.played();
    EXPECT_TRUE(chunks.heard_since(edit));
}

TEST(PlayedChunks, WaitsWhileAnotherThreadPlays) {
    played_chunks chunks;
    std::atomic<bool> stop{false};
    std::thread playback([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            chunks.played();
        }
        // Announcing the stop lets the wait at the end of the test fail because no further chunk
        // will come. It has to follow the last played().
        chunks.stopped();
    });
    for (int edit = 0; edit < 20; ++edit) {
        // The mark taken before the wait gives an independent check: a successful wait means at
        // least two more chunks. The comparison is not for equality, since the other thread may
        // play further chunks before the mark is read again. The checks do not leave the test on
        // failure, which would destroy a thread that is still running and end the program.
        const std::uint64_t before = chunks.mark();
        // The bound only ends a playback that stalled.
        EXPECT_TRUE(chunks.wait_until_heard(std::chrono::seconds(30)));
        EXPECT_GE(chunks.mark(), before + 2);
    }
    stop = true;
    // After the join the other thread has surely called stopped(), so the last wait does not
    // depend on timing.
    playback.join();
    EXPECT_FALSE(chunks.wait_until_heard(std::chrono::seconds(30))) << "playback has stopped";
}

// ---------------------------------------------------------------- the newer popups

const std::string ours = "owner {73E42830-293B-4567-9AA3-7DFD78B8D741}, 1 byte: ";

// Every line the player's side reports, in order.
struct report_log {
    std::vector<std::string> lines;
    // The function holds the address of this very log. A copied log would still write its lines
    // into the first one, so a log stays where it was made and has to outlive the objects that are
    // given its function.
    report_function function = [this](const std::string& line) { lines.push_back(line); };
};

// Each preset handed over goes on to the playing DSP, as far as it takes it;
// the player keeps the last one.
TEST(KeptPreset, KeepsTheLastAndHandsEachToThePlayingDsp) {
    service_ptr_t<dsp> kelvo;
    ASSERT_TRUE(dsp_kelvo_entry::instantiate(kelvo, host_preset(component_guid, {100})));
    misbehaving_dsp older(false); // answers no newer interface
    // The other owner differs from the component's in a single bit: the last byte 0x41 becomes
    // 0x40, which is why the expected text ends in 740 instead of 741. Even such a close neighbour
    // must be refused by the instance.
    GUID other = component_guid;
    other.Data4[7] ^= 1;
    // Presets are reported with their bytes in hex, so level 50 shows as 32 and level 25 as 19.
    const std::string first = "callback: on_preset_changed: " + ours + "32";
    const std::string second = "callback: on_preset_changed: owner {73E42830-293B-4567-9AA3-"
                               "7DFD78B8D740}, 1 byte: 19";
    const std::string taken = "apply preset to the playing instance: true";
    const std::string no_v3 =
        "the playing instance answers no dsp_v3: the player would make it anew from this preset";
    const struct {
        const char* name;
        dsp* playing;
        std::vector<std::string> want;
    } cases[] = {
        {"NothingPlays", nullptr, {first, second}},
        {"TakenThenRefused",
         kelvo.get(),
         {first, taken, second,
          "apply preset to the playing instance: false (the player would make it anew from this "
          "preset)"}},
        {"NoApplyPreset", &older, {first, no_v3, second, no_v3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        report_log log;
        const host_preset original(component_guid, {100});
        kept_preset kept(original, log.function, c.playing);
        // The starting preset is kept from the outset, but the expected lines contain no report of
        // it and it is not counted as handed over.
        EXPECT_EQ(describe_preset(kept.preset()), describe_preset(original));
        edit_callback callback(kept);
        callback.on_preset_changed(host_preset(component_guid, {50}));
        callback.on_preset_changed(host_preset(other, {25}));
        EXPECT_EQ(log.lines, c.want);
        // Both presets count in each case, whether the playing DSP took them, refused them or
        // could not be asked. In the same way the last one is kept even when it was refused: the
        // player would build a new instance from it.
        EXPECT_EQ(kept.handed(), 2u);
        EXPECT_EQ(describe_preset(kept.preset()), describe_preset(host_preset(other, {25})));
    }
}

// An entry whose v3 popup is a script: what it does with the callback and
// the result holder, so that each misstep can be shown to the checks.
class scripted_entry_v3 final : public dsp_entry_v3 {
  public:
    using script =
        std::function<service_holder*(dsp_preset_edit_callback_v2& callback, service_holder* out)>;
    explicit scripted_entry_v3(script popup) : popup_(std::move(popup)) {}

    // The entry lives on the test's stack, so these calls count nothing. The popup tests call the
    // v3 popup alone; the other methods are here because the interface demands them.
    int service_release() noexcept override { return 1; }
    int service_add_ref() noexcept override { return 1; }
    bool service_query(service_ptr_t<service_base>&, const GUID&) override { return false; }
    void get_name(pfc::string_base&) override {}
    bool get_default_preset(dsp_preset&) override { return false; }
    bool instantiate(service_ptr_t<dsp>&, const dsp_preset&) override { return false; }
    GUID* get_guid_to(GUID* out) override { return out; }
    bool have_config_popup() override { return true; }
    bool show_config_popup(dsp_preset&, HWND) override { return false; }
    void show_config_popup_v2(const dsp_preset&, HWND, dsp_preset_edit_callback&) override {}
    void get_display_name(const dsp_preset&, pfc::string_base&) override {}
    service_holder* show_config_popup_v3_to(
        service_holder* out, HWND,
        service_holder_argument<dsp_preset_edit_callback_v2> callback) override {
        // The script gets the callback itself instead of the holder it came in. The argument's
        // reference passes to the script along with it: nothing here gives it back, so a script
        // without a service_release() leaves one reference behind.
        return popup_(*holder_argument_object<dsp_preset_edit_callback_v2>(callback), out);
    }

  private:
    script popup_;
};

// What a non-modal popup hands back: the player's hold on its window, whose
// last release runs `closing`, the window's part.
class window_object final : public service_base {
  public:
    // The object belongs to the test, so the last release runs the window's part but deletes
    // nothing. One release too many would take the count to -1 without running it again, and the
    // tests would notice a count other than 0.
    int service_release() noexcept override {
        const int n = --count;
        if (n == 0 && closing)
            closing();
        return n;
    }
    int service_add_ref() noexcept override { return ++count; }
    bool service_query(service_ptr_t<service_base>&, const GUID&) override { return false; }

    // Constructs a holder of it where the player asked for the result.
    service_holder* hand_back(service_holder* out) {
        // The count is set to 1, not raised: that one reference belongs to the holder written to
        // `out`. A count of 0 before this call also lets a test tell whether a script handed the
        // window back.
        count = 1;
        out->object = this;
        return out;
    }

    int count = 0;
    std::function<void()> closing;
};

void hand(dsp_preset_edit_callback_v2& callback, unsigned char level) {
    callback.set_preset(host_preset(component_guid, {level}));
}

using callback_script = std::function<void(dsp_preset_edit_callback_v2& callback)>;

// A popup is opened and, when it handed back an object, its window acts
// while up (`while_up`); then the player, unless the window ended itself,
// ends it (`early`), and lets the object go, which runs the window's part
// (`closing`).
TEST(PopupV3, ReportsEachCallbackCallAndEveryMisstepWithTheHolders) {
    service_holder elsewhere{};
    // The expected reports are joined from these fragments. Their wording must match the reports
    // to the letter, since the lines are compared as whole strings.
    const std::string released = "callback holder: the component released the argument's reference";
    const std::string emptied = " and returned an empty holder";
    const std::string held = " and returned a holder of an object, which the player holds until "
                             "the window is gone";
    const std::string holds_one = "callback holder: the component holds 1 reference while its "
                                  "window is up" +
                                  held;
    const std::string ended = "callback holder: with the window gone and the object released, "
                              "the component ";
    const std::string given_back = ended + "has given every reference back";
    const callback_script done_ok = [](dsp_preset_edit_callback_v2& c) { c.dsp_dialog_done(true); };
    const callback_script let_go = [](dsp_preset_edit_callback_v2& c) { c.service_release(); };
    using popup_script = std::function<service_holder*(dsp_preset_edit_callback_v2&,
                                                       service_holder*, window_object&)>;
    // A non-modal popup that does nothing but open its window.
    const popup_script opens_window = [](dsp_preset_edit_callback_v2&, service_holder* out,
                                         window_object& window) { return window.hand_back(out); };
    struct popup_case {
        const char* name;
        popup_script popup;
        callback_script while_up, closing;
        bool early;
        std::vector<std::string> want;
        // The hex byte of the preset the player is left with: "64" is the original level 100,
        // meaning that nothing was set, "32" is level 50 and "19" is level 25.
        std::string kept;
        bool ok;
        unsigned late; // calls after the player ended it
    };
    const popup_case cases[] = {
        {"AsThePlayerWants",
         [](dsp_preset_edit_callback_v2& c, service_holder* out, window_object&) {
             host_preset p;
             c.get_preset(p);
             service_ptr_t<service_base> self;
             // The result of the query holds a reference of its own until the script returns. The
             // references can therefore be judged only after the popup call, when this one has
             // been given back as well.
             c.service_query(self, dsp_preset_edit_callback_v2::class_guid);
             hand(c, 50);
             hand(c, 25);
             c.dsp_dialog_done(true);
             c.service_release();
             return return_empty_holder(out);
         },
         nullptr,
         nullptr,
         false,
         {"callback: get preset: " + ours + "64",
          "callback: query {904173F6-345E-47D0-8860-63A2C9D00952}: itself",
          "callback: set preset: " + ours + "32", "callback: set preset: " + ours + "19",
          "callback: dialog done (ok true)", released + emptied},
         "19",
         true,
         0},
        {"KeepsItsArgument",
         [](dsp_preset_edit_callback_v2& c, service_holder* out, window_object&) {
             // Leaving out the release is the point of this case: the argument's reference is
             // still held after the popup has returned without a window that could need it.
             c.dsp_dialog_done(false);
             return return_empty_holder(out);
         },
         nullptr,
         nullptr,
         false,
         {"callback: dialog done (ok false)",
          "callback holder: the component kept 1 reference of the argument" + emptied},
         "64",
         false,
         0},
        {"ReleasesTwice",
         [](dsp_preset_edit_callback_v2& c, service_holder* out, window_object&) {
             c.dsp_dialog_done(false);
             c.service_release();
             c.service_release();
             return return_empty_holder(out);
         },
         nullptr,
         nullptr,
         false,
         {"callback: dialog done (ok false)",
          "callback holder: the component released 1 reference more than the argument held" +
              emptied},
         "64",
         false,
         0},
        {"DoneTwiceWithASetBetween",
         [](dsp_preset_edit_callback_v2& c, service_holder* out, window_object&) {
             // The calls after the first dialog done are marked as late but still have their
             // effect: level 50 is kept. The answer of the dialog stays with the first call, so
             // the result is true although the second call said false.
             c.dsp_dialog_done(true);
             hand(c, 50);
             c.dsp_dialog_done(false);
             c.service_release();
             return return_empty_holder(out);
         },
         nullptr,
         nullptr,
         false,
         {"callback: dialog done (ok true)",
          "callback: set preset (after dialog done): " + ours + "32",
          "callback: dialog done (ok false) (after dialog done)", released + emptied,
          "callback: dialog done came 2 times; a v3 popup calls it exactly once, last"},
         "32",
         true,
         0},
        {"NeverDone",
         [](dsp_preset_edit_callback_v2& c, service_holder* out, window_object&) {
             // A preset that was set is kept even when the dialog was not declared done, while the
             // answer stays at false.
             hand(c, 50);
             c.service_release();
             return return_empty_holder(out);
         },
         nullptr,
         nullptr,
         false,
         {"callback: set preset: " + ours + "32", released + emptied,
          "callback: dialog done came 0 times; a v3 popup calls it exactly once, last"},
         "32",
         false,
         0},
        {"HandsBackADialog",
         [](dsp_preset_edit_callback_v2& c, service_holder* out, window_object& window) {
             // The popup gives its reference back at once although its window stays up. The
             // balance at the end is therefore right, and it is the report made while the window
             // is up that names the misstep.
             c.dsp_dialog_done(true);
             c.service_release();
             return window.hand_back(out);
         },
         nullptr,
         nullptr,
         false,
         {"callback: dialog done (ok true)",
          "callback holder: the component holds no reference while its window is up (it is to "
          "keep one until the window is gone)" +
              held,
          given_back},
         "64",
         true,
         0},
        {"ConstructsNoResult",
         [](dsp_preset_edit_callback_v2& c, service_holder* out, window_object&) {
             // The script returns the right address without having written to it. The caller has
             // to tell such untouched storage from an empty holder.
             c.dsp_dialog_done(true);
             c.service_release();
             return out;
         },
         nullptr,
         nullptr,
         false,
         {"callback: dialog done (ok true)", released + "; it constructed no result holder"},
         "64",
         true,
         0},
        {"ReturnsAnotherAddress",
         [&elsewhere](dsp_preset_edit_callback_v2& c, service_holder* out, window_object&) {
             // Two things are checked apart here: the result is properly constructed as empty at
             // `out`, but the address returned is that of another holder. The report has to name
             // the wrong address and still describe the result found in the right place.
             c.dsp_dialog_done(true);
             c.service_release();
             return_empty_holder(out);
             return &elsewhere;
         },
         nullptr,
         nullptr,
         false,
         {"callback: dialog done (ok true)",
          released + "; it did not hand back the result's address" + emptied},
         "64",
         true,
         0},
        // Non-modal: the argument's reference becomes the window's own, given
        // back once the window is gone.
        {"NonModalEndedByTheUser",
         [](dsp_preset_edit_callback_v2& c, service_holder* out, window_object& window) {
             host_preset p;
             c.get_preset(p);
             return window.hand_back(out);
         },
         [](dsp_preset_edit_callback_v2& c) {
             hand(c, 50);
             hand(c, 25);
             c.dsp_dialog_done(true);
             c.service_release();
         },
         nullptr,
         false,
         {"callback: get preset: " + ours + "64", holds_one, "callback: set preset: " + ours + "32",
          "callback: set preset: " + ours + "19", "callback: dialog done (ok true)", given_back},
         "19",
         true,
         0},
        {"NonModalClosedByThePlayer",
         opens_window,
         [](dsp_preset_edit_callback_v2& c) { hand(c, 50); },
         let_go,
         true,
         {holds_one, "callback: set preset: " + ours + "32", given_back},
         "32",
         false,
         0},
        {"NonModalCallsAfterTheRelease",
         opens_window,
         nullptr,
         [](dsp_preset_edit_callback_v2& c) {
             // The player has already ended the popup when these calls come, so both are marked
             // and counted, which gives the 2 below; the release is not counted. Level 50 is still
             // kept.
             hand(c, 50);
             c.dsp_dialog_done(false);
             c.service_release();
         },
         true,
         {holds_one, "callback: set preset (after the object's release): " + ours + "32",
          "callback: dialog done (ok false) (after the object's release)", given_back},
         "32",
         false,
         2},
        {"NonModalLeaksTheCallback",
         opens_window,
         done_ok,
         nullptr,
         false,
         {holds_one, "callback: dialog done (ok true)", ended + "still holds 1 reference: a leak"},
         "64",
         true,
         0},
        {"NonModalReleasesTwice",
         opens_window,
         done_ok,
         [](dsp_preset_edit_callback_v2& c) {
             // The window owns the one reference it took over from the argument, so the second
             // release is one too many.
             c.service_release();
             c.service_release();
         },
         false,
         {holds_one, "callback: dialog done (ok true)",
          ended + "released 1 reference more than it held: an over-release"},
         "64",
         true,
         0},
        {"NonModalWindowGoesWithoutDialogDone",
         opens_window,
         let_go,
         nullptr,
         false,
         {holds_one, given_back,
          "callback: dialog done came 0 times; a v3 popup calls it exactly once, last"},
         "64",
         false,
         0},
    };
    for (const popup_case& c : cases) {
        SCOPED_TRACE(c.name);
        report_log log;
        const host_preset original(component_guid, {100});
        kept_preset kept(original, log.function, nullptr);
        edit_callback_v2 callback(original, kept, log.function);
        // The window is declared before the popup and thus destroyed after it. A popup that goes
        // while it still holds the object can then release it and run the closing part, which uses
        // the callback declared above.
        window_object window;
        window.closing = [&] {
            if (c.closing)
                c.closing(callback);
        };
        scripted_entry_v3 entry([&](dsp_preset_edit_callback_v2& cb, service_holder* out) {
            return c.popup(cb, out, window);
        });
        // The constructor opens the popup: by the time it returns, the script has run and its
        // result has been checked. No parent window is given.
        popup_v3 popup(entry, nullptr, callback, log.function);
        EXPECT_EQ(popup.returned_object(), window.count == 1);
        if (popup.holds_object() && c.while_up)
            c.while_up(callback);
        // The end is announced before the object is released, because the release runs the
        // window's closing part and its calls have to be recognised as late. The text given here
        // appears in the reports as "after the object's release". Where the player ends the popup
        // this way, a missing dialog done is not reported.
        if (c.early)
            callback.ended_by_player("the object's release");
        // For a popup that returned an empty holder there is nothing to let go, and the count
        // stays at 0.
        popup.release();
        EXPECT_EQ(window.count, 0) << "the object was not let go";
        // The final report has to come after the release, since the closing part may still give
        // references back. Asked earlier, it would call a reference a leak that is about to be
        // returned.
        popup.report_end(true);
        EXPECT_EQ(log.lines, c.want);
        EXPECT_EQ(describe_preset(kept.preset()), ours + c.kept);
        EXPECT_EQ(callback.ok(), c.ok);
        EXPECT_EQ(callback.calls_after_end(), c.late);
    }
}

// The player lets the object go once, however often its side lets go (the
// player's close, then the end of the session, then the popup's end): the
// component's object is released once, and its window closes once.
TEST(PopupV3, ASecondReleaseLetsNothingGo) {
    report_log log;
    const host_preset original(component_guid, {100});
    kept_preset kept(original, log.function, nullptr);
    edit_callback_v2 callback(original, kept, log.function);
    window_object window;
    int closings = 0;
    window.closing = [&] {
        ++closings;
        // The closing part gives back the argument's reference as a proper window does, so running
        // it twice would show in the callback's references as well.
        callback.service_release();
    };
    scripted_entry_v3 entry(
        [&](dsp_preset_edit_callback_v2&, service_holder* out) { return window.hand_back(out); });
    {
        // The inner block ends the popup's life before the last checks, so that they also cover a
        // release in its destructor.
        popup_v3 popup(entry, nullptr, callback, log.function);
        ASSERT_TRUE(popup.holds_object());
        popup.release();
        popup.release();
        EXPECT_FALSE(popup.holds_object());
        EXPECT_EQ(window.count, 0);
    }
    EXPECT_EQ(window.count, 0) << "released again as the popup went";
    EXPECT_EQ(closings, 1);
    // The reference that remains is the one the callback had before it was passed as an argument.
    EXPECT_EQ(callback.references(), 1);
}

// The component's own entry, where this build has no dialog: it asks for the
// preset, says the dialog is done, unconfirmed, and leaves the holders right.
TEST(PopupV3, TheComponentsEntryWithoutADialog) {
    service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;
    report_log log;
    // Level 42 appears as 2a in the report. A value other than the usual 100 shows that the entry
    // was given this preset and not a default one.
    const host_preset original(component_guid, {42});
    kept_preset kept(original, log.function, nullptr);
    edit_callback_v2 callback(original, kept, log.function);
    popup_v3 popup(entry, nullptr, callback, log.function);
    EXPECT_FALSE(popup.returned_object());
    popup.report_end(true);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "callback: get preset: " + ours + "2a", "callback: dialog done (ok false)",
                  "callback holder: the component released the argument's reference and "
                  "returned an empty holder"}));
    EXPECT_EQ(callback.references(), 1);
    // An unconfirmed dialog must not hand over any preset, not even the unchanged one it has asked
    // for.
    EXPECT_EQ(kept.handed(), 0u);
}

// The manager this program offers is declared on its own, from the player's
// published slots: its GUID must be the player's.
TEST(DialogManager, HasThePlayersGuid) {
    // The GUIDs are compared as text, so a failure prints both in readable form.
    EXPECT_EQ(format_guid(player_dialog_manager::class_guid),
              "{C71B99BD-12C5-48FE-A9C0-469F6FEA88BF}");
}

TEST(CommandLineText, ParsesStrictlyAndPrintsPlainly) {
    EXPECT_EQ(parse_unsigned("255", 0, 255, "--level"), 255u);
    // Several of these would pass a lenient conversion such as strtoul, which skips blanks and
    // takes signs. The last one is larger than 64 bits can hold and must be refused, not wrapped
    // into the range. 256 is the first value above the limit, which itself is allowed.
    for (const char* bad : {"", "256", "-1", "+1", "1.0", " 1", "0x10", "99999999999999999999"})
        EXPECT_THROW(parse_unsigned(bad, 0, 255, "--level"), std::invalid_argument) << bad;
    EXPECT_EQ(parse_hex("0aFF", "--preset"), (std::vector<unsigned char>{0x0a, 0xff}));
    // No digits at all are a valid preset of zero bytes, unlike an empty number above. An odd
    // number of digits is refused because each byte takes two.
    EXPECT_TRUE(parse_hex("", "--preset").empty());
    for (const char* bad : {"a", "0g", "0x"})
        EXPECT_THROW(parse_hex(bad, "--preset"), std::invalid_argument) << bad;
    // Letters of either case are read, and the braces may be left out, but printing gives one
    // form: capitals within braces.
    const GUID g = parse_guid("{73e42830-293B-4567-9AA3-7DFD78B8D741}", "--owner");
    EXPECT_TRUE(guid_equal(g, component_guid));
    EXPECT_EQ(format_guid(parse_guid("73E42830-293B-4567-9AA3-7DFD78B8D741", "--owner")),
              "{73E42830-293B-4567-9AA3-7DFD78B8D741}");
    // The refused forms are one without dashes, one with a digit too few at the end, one with a
    // digit too many, and one with an underscore in place of the last dash.
    for (const char* bad :
         {"73E42830293B45679AA37DFD78B8D741", "{73E42830-293B-4567-9AA3-7DFD78B8D74}",
          "{73E42830-293B-4567-9AA3-7DFD78B8D7411}", "{73E42830-293B-4567-9AA3_7DFD78B8D741}"})
        EXPECT_THROW(parse_guid(bad, "--owner"), std::invalid_argument) << bad;
    // The quote, the backslash, the line break and the control byte each come out as an escape, so
    // the result stays on one line and shows what the text contained.
    EXPECT_EQ(quoted("a \"b\"\\\n\x01"), "\"a \\\"b\\\"\\\\\\n\\x01\"");
    EXPECT_EQ(parse_seconds("0", 86400, "--close-after"), 0.0);
    // 0.5 and 12.25 are exact in binary, so equality can be asked for without a tolerance. The
    // limit of 86400 seconds, one day, is itself accepted, while 86400.1 below is not.
    EXPECT_EQ(parse_seconds("0.5", 86400, "--close-after"), 0.5);
    EXPECT_EQ(parse_seconds("12.25", 86400, "--close-after"), 12.25);
    EXPECT_EQ(parse_seconds("86400", 86400, "--close-after"), 86400.0);
    // A decimal point needs digits on both sides, and the comma is refused whatever the locale.
    // The exponent, inf, nan and the hex form are all things strtod would accept, so the text has
    // to be checked for more than whether it converts.
    for (const char* bad : {"", "-1", "+1", ".5", "5.", "1e3", "inf", "nan", "0x10", " 1", "1,5",
                            "1.2.3", "86400.1", "99999999999999999999"})
        EXPECT_THROW(parse_seconds(bad, 86400, "--close-after"), std::invalid_argument) << bad;
}

} // namespace
