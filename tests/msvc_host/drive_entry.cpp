/*
 * Drives the component's entry through the parts that need no dialog on screen: its name,
 * identifier and default preset, the interfaces its objects answer to, reference counts, and
 * instantiation. The two static objects are checked first, then an instance is made and taken
 * through the same query checks. Much of the proof lies in what a call must leave alone, so out
 * references and presets are filled beforehand with values that would show a wrong write.
 */
#include "drive.h"
#include "host_objects.h"

namespace {

constexpr u8 default_level = 100;

// The entry as the player's compiler calls its identifier: the hidden pointer
// explicit, and handed back, which that compiler may read the result through.
// Only slot 6 is called through it.
class dsp_entry_guid_out : public service_base {
  public:
    // These three hold slots 3 to 5, after the three of service_base, so that get_guid lands on
    // slot 6; adding or removing one would call another method.
    virtual void slot_3() = 0;
    virtual void slot_4() = 0;
    virtual void slot_5() = 0;
    virtual GUID* get_guid(GUID* out) = 0;

  protected:
    // Protected, so that no one can delete the component's object through this borrowed view of
    // it.
    ~dsp_entry_guid_out() = default;
};

void names(checks& check, const component& c) {
    check.stage("entry name and identifier");
    // Starts with text in it, so the name has to replace what is there; appending would leave the
    // stale text in front.
    text_receiver name("stale text");
    c.entry->get_name(name);
    check.equal("name", name.get_ptr(), "Kelvo DSP");
    check.that(name.sets == 1 && name.appends == 0, "the name arrives by one set text call");
    check.equal("identifier", c.entry->get_guid(), kelvo_guid);
    check.equal("identifier, asked again", c.entry->get_guid(), kelvo_guid);
    GUID out = {};
    // The plain call above returns the GUID by value and hides the pointer; this view shows both
    // the pointer handed in and the one that comes back.
    GUID* const handed_back = reinterpret_cast<dsp_entry_guid_out*>(c.entry)->get_guid(&out);
    check.same("identifier: the pointer handed back is the one given", handed_back, &out);
    check.equal("identifier through the pointer given", out, kelvo_guid);
    check.that(c.entry->have_config_popup(), "has a configuration dialog");

    check.stage("default preset");
    const u8 junk[3] = {1, 2, 3};
    // Wrong in owner, size and first byte, so each must be written by the call: the size goes from
    // 3 to 1 and byte 0 from 1 to 100.
    host_preset preset(near_miss, junk, 3);
    check.that(c.entry->get_default_preset(preset), "default preset gives true");
    check.equal("default preset owner", preset.owner(), kelvo_guid);
    check.equal("default preset size", static_cast<int>(preset.get_data_size()), 1);
    check.equal("default preset level", preset.bytes()[0], default_level);
}

// Every object answers its own interface and no other, all sixteen bytes
// compared; a successful query replaces what the out reference held.
void queries(checks& check, service_base* object, const GUID& own, const char* stage) {
    check.stage(stage);
    struct {
        const GUID* iid;
        const char* what;
    } const asked[] = {{&dsp_guid, "answer to dsp"},
                       {&dsp_entry_guid, "answer to dsp_entry"},
                       {&componentversion_guid, "answer to componentversion"},
                       {&near_miss, "answer to a GUID one byte off"}};
    for (const auto& a : asked) {
        // True for just one of the four rows, the object's own interface; the near miss must be
        // refused like the other two.
        const bool expected = guid_equal(*a.iid, own);
        counted<service_base> previous;
        service_ref<service_base> out;
        // Set directly, with no reference added: the single one that previous starts with counts
        // as out's. A successful query takes it from 1 to 0, a refused one leaves it at 1.
        out.ptr = &previous;
        const bool answered = object->service_query(out, *a.iid);
        // After a wrong answer the checks below would not fit what out holds, so the row is left
        // there.
        if (!check.equal(a.what, answered, expected))
            continue;
        if (expected) {
            check.same("query yields the object itself", out.ptr, object);
            check.equal("references left on what out held before", previous.count, 0);
            // Gives back the query's reference, so that the object leaves this function with the
            // count it came with.
            out.ptr->service_release();
        } else {
            check.same("a refused query leaves out alone", out.ptr, &previous);
            check.equal("a refused query leaves its count alone", previous.count, 1);
        }
    }
}

// Counts through add reference and release: the instance starts with the one
// reference that instantiate handed over.
void counts(checks& check, dsp* instance) {
    check.equal("add reference on a fresh instance", instance->service_add_ref(), 2);
    check.equal("release back", instance->service_release(), 1);
    service_ref<service_base> out;
    check.that(instance->service_query(out, dsp_guid), "query dsp");
    // The count can be seen only through what these calls return: 1 from instantiate, 1 from the
    // query and 1 from this call make 3. The two releases below bring it back to 1, still the
    // caller's.
    check.equal("query added a reference", instance->service_add_ref(), 3);
    check.equal("release", instance->service_release(), 2);
    check.equal("release the query's reference", out.ptr->service_release(), 1);
}

void instantiate(checks& check, const component& c) {
    check.stage("instantiate");
    const u8 one[1] = {default_level};
    const u8 two[2] = {default_level, default_level};
    host_preset good(kelvo_guid, one, 1);

    service_ref<dsp> out;
    if (!check.that(c.entry->instantiate(out, good), "the default level by the component's owner"))
        return;
    if (!check.that(out.ptr != nullptr, "instantiate stored an instance"))
        return;
    // A borrowed pointer with no reference of its own: it stays good only while out holds the
    // instance, or while an extra reference is taken, as further down.
    dsp* first = out.ptr;
    check.that(good.owner_reads > 0, "instantiate read the preset's owner");

    // Each row spoils one condition, the owner or the size of exactly one byte. The row of no data
    // still passes a pointer to a byte, so its size of 0 alone has to cause the refusal.
    struct {
        const GUID* owner;
        const u8* data;
        usize size;
        const char* what;
    } const refused[] = {
        {&near_miss, one, 1, "another owner"},
        {&kelvo_guid, one, 0, "no data"},
        {&kelvo_guid, two, 2, "two data bytes"},
    };
    for (const auto& r : refused) {
        host_preset preset(*r.owner, r.data, r.size);
        check.that(!c.entry->instantiate(out, preset), r.what);
        check.same("a refusal leaves out as it was", out.ptr, first);
    }
    // Three refusals have gone by, and the count must still be 1, which this call makes 2. The
    // release after it restores the 1 that counts() starts from.
    check.equal("a refusal leaves the held instance's count", first->service_add_ref(), 2);
    first->service_release();

    check.stage("instance");
    check.that(first->get_latency() == 0.0, "latency 0.0");
    check.that(!first->need_track_change_mark(), "no track-change mark");
    first->flush();
    counts(check, first);
    queries(check, first, dsp_guid, "queries on the instance");

    check.stage("instantiate over an instance");
    // Keeps the first instance alive through the next call, which drops the reference out held: 2
    // becomes 1, and the release below must then give 0. Without it that release would touch an
    // object already gone.
    check.equal("hold one more reference", first->service_add_ref(), 2);
    if (check.that(c.entry->instantiate(out, good), "instantiate again into the same out")) {
        check.that(out.ptr != first, "a new instance");
        check.equal("the one out held was released", first->service_release(), 0);
        check.equal("the new one holds one reference", out.ptr->service_release(), 0);
    }
}

// Show configuration with presets it must refuse before any dialog: that
// needs no display, and still proves the slot and how the preset and the
// parent window cross. It never looks at the owner.
void refused_configuration(checks& check, const component& c) {
    check.stage("show configuration, refused presets");
    const u8 two[2] = {default_level, 7};
    const struct {
        const u8* data;
        usize size;
        const char* what;
    } cases[] = {{nullptr, 0, "no data"}, {two, 2, "two bytes"}};
    for (const auto& k : cases) {
        // The owner is a foreign one, yet it must not be read at all: the refusal has to come from
        // the size.
        host_preset preset(near_miss, k.data, k.size);
        check.that(!c.entry->show_config_popup(preset, nullptr), k.what);
        check.equal("size unchanged", static_cast<int>(preset.get_data_size()),
                    static_cast<int>(k.size));
        // The other case has no bytes to look at.
        if (k.size == 2)
            check.that(preset.bytes()[0] == default_level && preset.bytes()[1] == 7,
                       "bytes unchanged");
        check.equal("owner never read", preset.owner_reads, 0);
        check.equal("owner unchanged", preset.owner(), near_miss);
    }
}

} // namespace

void drive_entry(checks& check, const component& c) {
    names(check, c);

    check.stage("static counts");
    service_base* const statics[] = {c.entry, c.version};
    for (service_base* s : statics) {
        // Static objects do not count: both calls answer 1, where a fresh instance answers 2 and
        // then 1.
        check.equal("add reference on a static object", s->service_add_ref(), 1);
        check.equal("release on a static object", s->service_release(), 1);
    }

    queries(check, c.entry, dsp_entry_guid, "queries on the entry");
    queries(check, c.version, componentversion_guid, "queries on the version record");

    instantiate(check, c);
    refused_configuration(check, c);
}
