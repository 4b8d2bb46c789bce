#include "drive.h"
#include "host_objects.h"
#include "reference.h"

namespace {

constexpr usize frames = 16;
constexpr u32 cd_rate = 44100;
constexpr u32 high_rate = 96000;

// One chunk through an instance in a list of its own, with no track (the
// holder's pointer null); returns how many chunks the list kept.
usize run_one(dsp* instance, host_chunk& chunk, int flags = 0) {
    host_chunk_list list;
    list.add(chunk);
    service_ref<metadb_handle> no_track;
    instance->run(&list, no_track, flags);
    return list.size();
}

bool same_samples(host_chunk& a, host_chunk& b, usize n) {
    for (usize k = 0; k < n; ++k)
        for (u32 channel = 0; channel < 2; ++channel)
            if (a.at(k, channel) != b.at(k, channel))
                return false;
    return true;
}

// The impulse responses the checks compare with: the default level (10000 Hz)
// at 44100 Hz, long enough to follow a stream across three chunks; the same
// level at 96000 Hz; and level 50 at 44100 Hz.
struct responses {
    double cd[3 * frames];
    double high[frames];
    double level_50[frames];
};

void compute(responses& r) {
    reference_impulse(10000.0, cd_rate, r.cd, 3 * frames);
    reference_impulse(10000.0, high_rate, r.high, frames);
    reference_impulse(5000.0, cd_rate, r.level_50, frames);
}

// This host's own arithmetic against the published impulse response, so that
// a fault in it cannot pass for the component's.
void check_reference(checks& check, const responses& r) {
    check.stage("reference response");
    const double published[6] = {0.2218815612, 0.4880939447, 0.3552509145,
                                 0.1591940816, 0.1178344702, 0.08884887169};
    bool ok = true;
    for (int i = 0; i < 6; ++i) {
        const double d = r.cd[i] - published[i];
        ok = ok && d < 1e-10 && d > -1e-10;
    }
    check.that(ok, "this host's design gives the published impulse response");
    const double d = r.high[0] - r.cd[0];
    check.that(d > 0.01 || d < -0.01, "the design at 96000 Hz differs from the one at 44100 Hz");
}

// `n` values of `response` scaled by `gain` and delayed by `delay` samples,
// starting at `offset` into the stream.
void expected(double* out, const double* response, usize offset, usize delay, double gain,
              usize n = frames) {
    for (usize k = 0; k < n; ++k) {
        const usize at = offset + k;
        out[k] = at < delay ? 0.0 : gain * response[at - delay];
    }
}

dsp* make_instance(checks& check, const component& c, u8 level) {
    const u8 data[1] = {level};
    host_preset preset(kelvo_guid, data, 1);
    service_ref<dsp> out;
    if (!check.that(c.entry->instantiate(out, preset), "instantiate") || !out.ptr)
        return nullptr;
    return out.ptr;
}

void done(checks& check, dsp* instance) {
    check.equal("the last release destroys the instance", instance->service_release(), 0);
}

// Left impulse at frame 0 and right impulse of 0.5 at frame 2: the two
// channels come out apart, scaled and delayed, and the stream runs on across
// three run calls (flags end of track, then end of playback, a flush between).
// A second instance plays the same stream with no track, and must not sound
// any different.
void stereo_stream(checks& check, const component& c, const responses& r) {
    check.stage("stereo stream over three run calls");
    dsp* instance = make_instance(check, c, 100);
    dsp* untracked = make_instance(check, c, 100);
    if (!instance || !untracked)
        return;
    counted<metadb_handle> track;
    service_ref<metadb_handle> track_ref;
    track_ref.ptr = &track;
    const int flags[3] = {0, 1, 2};
    for (usize block = 0; block < 3; ++block) {
        host_chunk chunk(2, cd_rate, frames);
        if (block == 0) {
            chunk.at(0, 0) = 1;
            chunk.at(2, 1) = 0.5;
        }
        host_chunk twin = chunk;
        host_chunk_list list(&track);
        list.add(chunk);
        if (block == 2) {
            instance->flush();
            untracked->flush();
        }
        instance->run(&list, track_ref, flags[block]);
        check.equal("the chunk stays with no track",
                    static_cast<int>(run_one(untracked, twin, flags[block])), 1);
        check.that(same_samples(chunk, twin, frames),
                   "a run with no track filters as one with a track");
        check.equal("the chunk stays", static_cast<int>(list.size()), 1);
        check.equal("run holds a track reference while it walks", list.track_count_seen, 2);
        check.equal("and releases it at the end", track.count, 1);
        double want[frames];
        expected(want, r.cd, block * frames, 0, 1.0);
        check.samples("left channel", &chunk.at(0, 0), 2, want, frames);
        expected(want, r.cd, block * frames, 2, 0.5);
        check.samples("right channel", &chunk.at(0, 1), 2, want, frames);
    }
    done(check, instance);
    done(check, untracked);
}

// Chunks with no channels, a rate of 0 or no samples leave the list, and the
// audio around them runs on as one stream.
void empty_chunks(checks& check, const component& c, const responses& r) {
    check.stage("empty chunks in a list");
    dsp* instance = make_instance(check, c, 100);
    if (!instance)
        return;
    constexpr usize half = frames / 2;
    host_chunk no_channels(0, cd_rate, half);
    host_chunk first(2, cd_rate, half);
    host_chunk no_rate(2, 0, half);
    host_chunk no_samples(2, cd_rate, 0);
    host_chunk second(2, cd_rate, half);
    first.at(0, 0) = 1;
    first.at(0, 1) = 1;
    host_chunk_list list;
    host_chunk* const in_order[] = {&no_channels, &first, &no_rate, &no_samples, &second};
    for (host_chunk* chunk : in_order)
        list.add(*chunk);
    service_ref<metadb_handle> no_track;
    instance->run(&list, no_track, 0);
    if (check.equal("chunks left", static_cast<int>(list.size()), 2)) {
        check.same("the first audio chunk is first", list.item(0), &first);
        check.same("the second audio chunk is second", list.item(1), &second);
    }
    double want[half];
    for (u32 channel = 0; channel < 2; ++channel) {
        expected(want, r.cd, 0, 0, 1.0, half);
        check.samples("first chunk", &first.at(0, channel), 2, want, half);
        expected(want, r.cd, half, 0, 1.0, half);
        check.samples("second chunk goes on from the first", &second.at(0, channel), 2, want, half);
    }
    done(check, instance);
}

// One channel: kept, and filtered through the left filter.
void mono(checks& check, const component& c, const responses& r) {
    check.stage("mono chunk");
    dsp* instance = make_instance(check, c, 100);
    if (!instance)
        return;
    host_chunk chunk(1, cd_rate, frames);
    chunk.at(0, 0) = 1;
    check.equal("the mono chunk stays", static_cast<int>(run_one(instance, chunk)), 1);
    check.samples("the one channel", &chunk.at(0, 0), 1, r.cd, frames);
    done(check, instance);
}

// Six channels: channel 0 through the left filter, channel 1 through the
// right, the other four untouched.
void six_channels(checks& check, const component& c, const responses& r) {
    check.stage("six channels");
    dsp* instance = make_instance(check, c, 100);
    if (!instance)
        return;
    host_chunk chunk(6, cd_rate, frames);
    chunk.at(0, 0) = 1;
    chunk.at(1, 1) = 0.25;
    for (usize k = 0; k < frames; ++k)
        for (u32 channel = 2; channel < 6; ++channel)
            chunk.at(k, channel) = channel + 0.125 * k;
    check.equal("the chunk stays", static_cast<int>(run_one(instance, chunk)), 1);
    double want[frames];
    check.samples("channel 0", &chunk.at(0, 0), 6, r.cd, frames);
    expected(want, r.cd, 0, 1, 0.25);
    check.samples("channel 1", &chunk.at(0, 1), 6, want, frames);
    for (u32 channel = 2; channel < 6; ++channel) {
        for (usize k = 0; k < frames; ++k)
            want[k] = channel + 0.125 * k;
        check.samples("channels 2 to 5 untouched", &chunk.at(0, channel), 6, want, frames);
    }
    done(check, instance);
}

// A chunk at another rate than the design's redesigns for its rate, which
// restarts the filters; back at 44100 Hz the design is the first one again.
void rates(checks& check, const component& c, const responses& r) {
    check.stage("96000 Hz, then 44100 Hz");
    dsp* instance = make_instance(check, c, 100);
    if (!instance)
        return;
    const u32 rate_of[2] = {high_rate, cd_rate};
    const double* response_of[2] = {r.high, r.cd};
    for (int i = 0; i < 2; ++i) {
        host_chunk chunk(2, rate_of[i], frames);
        chunk.at(0, 0) = 1;
        chunk.at(0, 1) = 1;
        run_one(instance, chunk);
        check.samples(i == 0 ? "left at 96000 Hz" : "left at 44100 Hz", &chunk.at(0, 0), 2,
                      response_of[i], frames);
        check.samples(i == 0 ? "right at 96000 Hz" : "right at 44100 Hz", &chunk.at(0, 1), 2,
                      response_of[i], frames);
    }
    done(check, instance);
}

// The preset's byte sets the cutoff: level 50 is a first section at 5000 Hz.
void level_50(checks& check, const component& c, const responses& r) {
    check.stage("level 50");
    dsp* instance = make_instance(check, c, 50);
    if (!instance)
        return;
    host_chunk chunk(2, cd_rate, frames);
    chunk.at(0, 0) = 1;
    chunk.at(0, 1) = 1;
    check.equal("the chunk stays", static_cast<int>(run_one(instance, chunk)), 1);
    check.samples("left", &chunk.at(0, 0), 2, r.level_50, frames);
    check.samples("right", &chunk.at(0, 1), 2, r.level_50, frames);
    done(check, instance);
}

} // namespace

void drive_audio(checks& check, const component& c) {
    responses r;
    compute(r);
    check_reference(check, r);
    stereo_stream(check, c, r);
    empty_chunks(check, c, r);
    mono(check, c, r);
    six_channels(check, c, r);
    rates(check, c, r);
    level_50(check, c, r);
}
