#include "contract_newer.h"
#include "drive.h"
#include "host_objects.h"
#include "reference.h"

namespace {

constexpr usize frames = 16;
constexpr u32 cd_rate = 44100;
constexpr u8 first_level = 100; // what every instance here starts at
constexpr double level_hz = 100.0;

// The abort object as the player lays it out. Asking it is harmless; a call
// behind its two slots is counted, and none may come.
class host_abort final : public abort_callback {
  public:
    bool is_aborting() const override { return false; }
    void* get_abort_event() const override { return nullptr; }
    virtual void slot_2() const { ++strays; }

    mutable int strays = 0;
};

// Every interface of the newer table, and the older ones beside them.
struct named_guid {
    const GUID* iid;
    const char* name;
};
constexpr named_guid every_interface[] = {
    {&dsp_guid, "dsp"},
    {&dsp_v2_guid, "dsp_v2"},
    {&dsp_v3_guid, "dsp_v3"},
    {&dsp_entry_guid, "dsp_entry"},
    {&dsp_entry_v2_guid, "dsp_entry_v2"},
    {&dsp_entry_v3_guid, "dsp_entry_v3"},
    {&dsp_entry_v4_guid, "dsp_entry_v4"},
    {&dsp_entry_v5_guid, "dsp_entry_v5"},
    {&dsp_preset_edit_callback_v2_guid, "dsp_preset_edit_callback_v2"},
    {&componentversion_guid, "componentversion"},
};

// An object of version N answers N and every version below it, and nothing
// else; what it hands back is the object itself, holding one more reference,
// and a refusal leaves the out reference alone.
void answers(checks& check, service_base* object, const GUID* const (&own)[3], const char* stage) {
    check.stage(stage);
    for (const named_guid& asked : every_interface) {
        bool expected = false;
        for (const GUID* o : own)
            expected = expected || (o && guid_equal(*o, *asked.iid));
        counted<service_base> previous;
        service_ref<service_base> out;
        out.ptr = &previous;
        if (!check.equal(asked.name, object->service_query(out, *asked.iid), expected))
            continue;
        if (expected) {
            check.same("the holder holds the object asked", out.ptr, object);
            check.equal("references left on what the holder held", previous.count, 0);
            out.ptr->service_release();
        } else {
            check.same("a refusal leaves the holder alone", out.ptr, &previous);
        }
    }
}

// A new instance at `level`, asked for the newest interface it has, as the
// player holds it; null when that fails.
dsp_v3* make_instance(checks& check, const component& c, u8 level) {
    const u8 data[1] = {level};
    host_preset preset(kelvo_guid, data, 1);
    service_ref<dsp> made;
    if (!check.that(c.entry->instantiate(made, preset) && made.ptr, "instantiate"))
        return nullptr;
    service_ref<service_base> v3;
    const bool answered = made.ptr->service_query(v3, dsp_v3_guid);
    made.ptr->service_release();
    return check.that(answered, "the instance answers dsp_v3") ? static_cast<dsp_v3*>(v3.ptr)
                                                               : nullptr;
}

void done(checks& check, dsp_v3* instance) {
    if (instance)
        check.equal("the last release destroys the instance", instance->service_release(), 0);
}

// One chunk through run v2 with no track, as the player runs a DSP that answers v2.
void play(dsp_v3* instance, host_chunk& chunk) {
    host_chunk_list list;
    list.add(chunk);
    service_ref<metadb_handle> no_track;
    host_abort abort;
    instance->run_v2(&list, no_track, 0, abort);
}

// The largest difference between two chunks' samples.
double difference(const host_chunk& a, const host_chunk& b) {
    const audio_sample* p = a.get_data_const();
    const audio_sample* q = b.get_data_const();
    double most = 0;
    for (usize i = 0; i < host_chunk::capacity; ++i) {
        const double d = p[i] > q[i] ? p[i] - q[i] : q[i] - p[i];
        most = d > most ? d : most;
    }
    return most;
}

// A preset of the table, for the display name and apply preset alike.
struct preset_case {
    const GUID* owner;
    u8 data[2];
    usize size;
    bool ours;
    const char* display_name;
    const char* what;
};
constexpr preset_case presets[] = {
    {&kelvo_guid, {0}, 1, true, "Kelvo DSP (1000 Hz)", "a preset of level 0"},
    {&kelvo_guid, {1}, 1, true, "Kelvo DSP (1000 Hz)", "a preset of level 1"},
    {&kelvo_guid, {100}, 1, true, "Kelvo DSP (10000 Hz)", "a preset of level 100"},
    {&kelvo_guid, {255}, 1, true, "Kelvo DSP (20000 Hz)", "a preset of level 255"},
    {&near_miss, {100}, 1, false, "Kelvo DSP", "a preset of another owner"},
    {&kelvo_guid, {}, 0, false, "Kelvo DSP", "a preset of no data"},
    {&kelvo_guid, {100, 7}, 2, false, "Kelvo DSP", "a preset of two bytes"},
};
constexpr preset_case level_50 = {&kelvo_guid, {50}, 1, true, "", "level 50"};

void display_names(checks& check, dsp_entry_v3* entry) {
    check.stage("display names");
    for (const preset_case& p : presets) {
        host_preset preset(*p.owner, p.data, p.size);
        text_receiver name("stale text");
        entry->get_display_name(preset, name);
        check.equal(p.what, name.get_ptr(), p.display_name);
        check.that(name.sets == 1 && name.appends == 0, "the name arrives by one set text call");
    }
}

// Two chunks of a stream, each channel apart: A rings on into B, which adds
// samples of its own.
struct pulse {
    int chunk;
    usize frame;
    u32 channel;
    double value;
};
constexpr pulse pulses[] = {{0, 12, 0, 1.0}, {0, 15, 1, 0.5}, {1, 3, 0, 0.25}, {1, 0, 1, -0.5}};

double input(int chunk, usize frame, u32 channel) {
    for (const pulse& p : pulses)
        if (p.chunk == chunk && p.frame == frame && p.channel == channel)
            return p.value;
    return 0.0;
}

void fill(host_chunk& chunk, int which) {
    for (usize k = 0; k < frames; ++k)
        for (u32 channel = 0; channel < 2; ++channel)
            chunk.at(k, channel) = static_cast<audio_sample>(input(which, k, channel));
}

// What one channel should give: chunk A at the first level and A's rate, then
// chunk B with both sections redesigned for `cutoff_b` at B's rate, from the
// histories A left (the same cutoff and rate again: the filter just goes on).
void expected(double* a_out, double* b_out, u32 channel, u32 rate_a, double cutoff_b, u32 rate_b) {
    reference_boost filter(first_level * level_hz, rate_a);
    for (usize k = 0; k < frames; ++k)
        a_out[k] = filter.step(input(0, k, channel));
    filter.redesign(cutoff_b, rate_b);
    for (usize k = 0; k < frames; ++k)
        b_out[k] = filter.step(input(1, k, channel));
}

// Chunk A, apply preset, chunk B: an edit the DSP takes sounds from B on at
// the new level and B's rate, carrying on from A's histories, unlike a fresh
// instance at that level; one it refuses changes nothing at all.
void apply_between_chunks(checks& check, const component& c, const preset_case& p, u32 rate_a,
                          u32 rate_b) {
    dsp_v3* instance = make_instance(check, c, first_level);
    dsp_v3* twin = make_instance(check, c, p.ours ? p.data[0] : first_level);
    if (!instance || !twin) {
        done(check, instance);
        done(check, twin);
        return;
    }
    host_chunk a(2, rate_a, frames), b(2, rate_b, frames);
    fill(a, 0);
    fill(b, 1);
    host_chunk twin_a = a, twin_b = b;

    play(instance, a);
    host_preset preset(*p.owner, p.data, p.size);
    check.equal("apply preset's answer", instance->apply_preset(preset), p.ours);
    check.equal("the preset is left as it was", preset.data_sets, 0);
    play(instance, b);

    const double cutoff_b = (p.ours ? p.data[0] : first_level) * level_hz;
    double want_a[frames], want_b[frames];
    for (u32 channel = 0; channel < 2; ++channel) {
        expected(want_a, want_b, channel, rate_a, cutoff_b, rate_b);
        check.samples(channel ? "right, before the apply" : "left, before the apply",
                      &a.at(0, channel), 2, want_a, frames);
        check.samples(channel ? "right, after the apply" : "left, after the apply",
                      &b.at(0, channel), 2, want_b, frames);
    }
    if (p.ours) {
        // Only B through a fresh instance at the new level: a restart would sound so.
        play(twin, twin_b);
        check.that(difference(b, twin_b) > 1e-3,
                   "not a restart: B differs from a fresh instance's B");
    } else {
        play(twin, twin_a);
        play(twin, twin_b);
        check.that(difference(b, twin_b) == 0, "the same as an instance never given the preset");
    }
    done(check, instance);
    done(check, twin);
}

void apply_presets(checks& check, const component& c) {
    for (const preset_case& p : presets) {
        check.stage(p.what);
        apply_between_chunks(check, c, p, cd_rate, cd_rate);
    }
    // The redesign is for the rate of the chunk that first hears the edit.
    const struct {
        u32 rate_a, rate_b;
        const char* what;
    } rates[] = {{cd_rate, 96000, "level 50 applied, then a chunk at 96000 Hz"},
                 {48000, 48000, "level 50 applied to a stream at 48000 Hz"}};
    for (const auto& r : rates) {
        check.stage(r.what);
        apply_between_chunks(check, c, level_50, r.rate_a, r.rate_b);
    }
}

// Two instances play the same lists, one through run, the other through run
// v2: the same chunks come out, sample for sample, and the track is held as
// run holds it.
void run_v2_as_run(checks& check, const component& c) {
    check.stage("run v2 against run");
    dsp_v3* by_run = make_instance(check, c, first_level);
    dsp_v3* by_v2 = make_instance(check, c, first_level);
    if (by_run && by_v2) {
        counted<metadb_handle> track;
        service_ref<metadb_handle> track_ref;
        track_ref.ptr = &track;
        host_abort abort;
        const int flags[3] = {0, 1, 2};
        for (int block = 0; block < 3; ++block) {
            host_chunk chunk(2, cd_rate, frames), empty(0, cd_rate, frames);
            fill(chunk, block == 1 ? 1 : 0);
            host_chunk twin = chunk, twin_empty = empty;
            host_chunk_list list(&track), twin_list(&track);
            list.add(empty);
            list.add(chunk);
            twin_list.add(twin_empty);
            twin_list.add(twin);
            by_run->run(&list, track_ref, flags[block]);
            by_v2->run_v2(&twin_list, track_ref, flags[block], abort);
            check.equal("chunks kept", static_cast<int>(twin_list.size()),
                        static_cast<int>(list.size()));
            check.that(difference(chunk, twin) == 0, "the same output");
            check.equal("a track reference held while it walks", twin_list.track_count_seen, 2);
            check.equal("and released at the end", track.count, 1);
        }
        check.equal("calls behind the abort object's two slots", abort.strays, 0);
    }
    done(check, by_run);
    done(check, by_v2);
}

} // namespace

void drive_newer(checks& check, const component& c) {
    const GUID* const entry_versions[3] = {&dsp_entry_guid, &dsp_entry_v2_guid, &dsp_entry_v3_guid};
    const GUID* const dsp_versions[3] = {&dsp_guid, &dsp_v2_guid, &dsp_v3_guid};
    const GUID* const version_record[3] = {&componentversion_guid, nullptr, nullptr};
    answers(check, c.entry, entry_versions, "newer interfaces: the entry");
    answers(check, c.version, version_record, "newer interfaces: the version record");
    check.stage("newer interfaces: the instance");
    dsp_v3* instance = make_instance(check, c, first_level);
    if (instance) {
        answers(check, instance, dsp_versions, "newer interfaces: the instance");
        done(check, instance);
    }

    check.stage("the entry as v3");
    service_ref<service_base> entry;
    if (!check.that(c.entry->service_query(entry, dsp_entry_v3_guid), "the entry answers v3"))
        return;
    display_names(check, static_cast<dsp_entry_v3*>(entry.ptr));
    entry.ptr->service_release();

    apply_presets(check, c);
    run_v2_as_run(check, c);
}
