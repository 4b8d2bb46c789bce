// The DSP entry and its preset format.
#include <gtest/gtest.h>

#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "fakes.h"
#include "host/componentversion.h"
#include "host/service_impl.h"

namespace {

// Runs presets through one shared entry object and checks what comes out: its name and identifier,
// the one-byte level preset, the filters an accepted preset yields, and the refusal of others. A
// preset is accepted when its owner is component_guid and its data is exactly one byte;
// instantiate then hands back a new DSP through its out reference. The entry is a static object
// shared by the tests, so its reference count must not govern its lifetime.
service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;

// The cast is unchecked: it holds only for a DSP that this entry made.
dsp_kelvo* as_kelvo(const service_ptr_t<dsp>& p) {
    return static_cast<dsp_kelvo*>(p.get());
}

TEST(DspEntry, NameIdentifierAndDefaultPreset) {
    fake_string name;
    entry.get_name(name);
    EXPECT_EQ(name.text(), "Kelvo DSP");
    const GUID id = entry.get_guid();
    // Compared as they lie in memory, so a GUID with the right fields but another layout would
    // fail too.
    const unsigned char bytes[16] = {0x30, 0x28, 0xE4, 0x73, 0x3B, 0x29, 0x67, 0x45,
                                     0x9A, 0xA3, 0x7D, 0xFD, 0x78, 0xB8, 0xD7, 0x41};
    EXPECT_EQ(std::memcmp(&id, bytes, 16), 0);
    // The player's compiler may read the result through the pointer handed
    // back instead of the one it passed.
    GUID out{};
    EXPECT_EQ(entry.get_guid_to(&out), &out);
    EXPECT_EQ(std::memcmp(&out, bytes, 16), 0);
    EXPECT_TRUE(entry.have_config_popup());

    fake_preset preset;
    EXPECT_TRUE(entry.get_default_preset(preset));
    EXPECT_TRUE(guid_equal(preset.get_owner(), component_guid));
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{100});
}

// kelvo-host's preset stands in for the player's, whose compiler hands back
// the pointer it was given for a returned GUID.
TEST(DspEntry, HostPresetHandsBackTheOwnersPointer) {
    const fake_preset preset(component_guid, {100});
    GUID owner{};
    EXPECT_EQ(preset.get_owner_to(&owner), &owner);
    EXPECT_TRUE(guid_equal(owner, component_guid));
}

TEST(DspEntry, InstantiateDesignsForTheLevelAt44100) {
    // A retune still pending from another test could otherwise reach the new instances and change
    // their cutoff.
    live_retune_gesture();
    const struct {
        // One level step is 100 Hz: level 9 gives 900 Hz and level 255 gives 25500 Hz, though half
        // of 44100 is only 22050.
        int level;
        double cutoff;
    } cases[] = {{100, 10000}, {0, 0}, {1, 100}, {9, 900}, {201, 20100}, {255, 25500}};
    for (const auto& c : cases) {
        service_ptr_t<dsp> out;
        fake_preset p(component_guid, {static_cast<unsigned char>(c.level)});
        ASSERT_TRUE(entry.instantiate(out, p)) << c.level;
        EXPECT_EQ(as_kelvo(out)->cutoff_hz(), c.cutoff);
        EXPECT_EQ(as_kelvo(out)->design_rate(), 44100.0);
        // Zeroed first because memcmp covers the whole struct, histories included: a new instance
        // must start from silence.
        boost_filter expected{};
        boost_filter_design_boost(expected, c.cutoff, 44100);
        EXPECT_EQ(std::memcmp(&as_kelvo(out)->left(), &expected, sizeof expected), 0);
        EXPECT_EQ(std::memcmp(&as_kelvo(out)->right(), &expected, sizeof expected), 0);
        EXPECT_EQ(out->service_add_ref(), 2); // the out reference held the only one
        // Gives back the reference just taken, so that out's destructor drops the last one.
        out->service_release();
    }
}

// Level 221 asks for 22100 Hz, the first step above 22050, half the design rate; from there on the
// coefficients no longer change.
TEST(DspEntry, LevelsFrom221UpShareOneDesign) {
    service_ptr_t<dsp> a, b;
    fake_preset p221(component_guid, {221}), p255(component_guid, {255});
    ASSERT_TRUE(entry.instantiate(a, p221));
    ASSERT_TRUE(entry.instantiate(b, p255));
    EXPECT_EQ(std::memcmp(&as_kelvo(a)->left(), &as_kelvo(b)->left(), sizeof(boost_filter)), 0);
}

TEST(DspEntry, RefusedPresetsLeaveTheOutReferenceAlone) {
    GUID near_miss = component_guid;
    near_miss.Data4[7] ^= 0x01;
    GUID first = component_guid;
    first.Data1 ^= 0x80000000u;
    const struct {
        const char* name;
        GUID owner;
        std::vector<unsigned char> data;
    } cases[] = {
        {"last byte differs", near_miss, {100}}, {"first byte differs", first, {100}},
        {"no data", component_guid, {}},         {"two bytes", component_guid, {100, 100}},
        {"other owner, no data", near_miss, {}}, {"zero owner", GUID{}, {100}},
    };
    service_ptr_t<dsp> earlier;
    fake_preset good(component_guid, {42});
    ASSERT_TRUE(entry.instantiate(earlier, good));
    for (const auto& c : cases) {
        // Starts out holding a live instance, so a refusal that cleared or replaced it would show.
        service_ptr_t<dsp> out = earlier;
        fake_preset p(c.owner, c.data);
        EXPECT_FALSE(entry.instantiate(out, p)) << c.name;
        EXPECT_EQ(out.get(), earlier.get()) << c.name;
    }
}

TEST(DspEntry, QueryAnswersOnlyItsOwnInterface) {
    service_ptr_t<service_base> out;
    EXPECT_TRUE(entry.service_query(out, dsp_entry::class_guid));
    EXPECT_EQ(out.get(), static_cast<service_base*>(&entry));
    for (const GUID& other : {dsp::class_guid, componentversion::class_guid, component_guid}) {
        service_ptr_t<service_base> o;
        EXPECT_FALSE(entry.service_query(o, other));
        EXPECT_EQ(o.get(), nullptr);
    }
    // Both calls return 1, even while out still holds the entry: nothing is counted, and a release
    // can't destroy the static object.
    EXPECT_EQ(entry.service_add_ref(), 1);
    EXPECT_EQ(entry.service_release(), 1);
}

} // namespace
