// Editing a preset through the player: the DSP's apply preset and run v2,
// and the entry's newer slots (display name, the v2 and v3 popups as far as
// they go without a dialog).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "fakes.h"
#include "host/dsp_preset_impl.h"
#include "host/service_impl.h"

namespace {

using instance_ptr = service_ptr_t<service_impl_t<dsp_kelvo>>;

instance_ptr make(frequency_level level) {
    return instance_ptr(new service_impl_t<dsp_kelvo>(level));
}

// Leaves no retune pending from an earlier test.
void settle_live_state() {
    live_retune_gesture();
}

std::vector<audio_sample> signal(size_t frames, double phase) {
    std::vector<audio_sample> v(2 * frames);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<audio_sample>(0.5 * std::sin(phase + 0.05 * static_cast<double>(i)));
    return v;
}

// The two channels run by hand through their filters, as the DSP should.
std::vector<audio_sample> model(boost_filter& l, boost_filter& r, std::vector<audio_sample> v) {
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        v[i] = static_cast<audio_sample>(boost_filter_process(l, v[i]));
        v[i + 1] = static_cast<audio_sample>(boost_filter_process(r, v[i + 1]));
    }
    return v;
}

// The filter redesigned for `cutoff` at `rate`, carrying on from `f`'s
// histories, as an apply preset redesigns.
boost_filter redesigned(const boost_filter& f, double cutoff, double rate) {
    boost_filter g{};
    boost_filter_design_boost(g, cutoff, rate);
    boost_filter_copy_history(f, g);
    return g;
}

std::vector<audio_sample> run(dsp& d, unsigned rate, const std::vector<audio_sample>& in) {
    fake_chunk c(2, rate, in);
    fake_chunk_list list;
    list.add(&c);
    d.run(&list, metadb_handle_ptr(), 0);
    return c.samples();
}

constexpr GUID other_owner = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

struct preset_case {
    const char* what;
    GUID owner;
    std::vector<unsigned char> bytes;
    bool ours;           // a preset of this DSP: applied, and named with its cutoff
    const char* display; // the name the player's chain list shows
};

const preset_case preset_cases[] = {
    {"level 0", component_guid, {0}, true, "Kelvo DSP (1000 Hz)"},
    {"level 1", component_guid, {1}, true, "Kelvo DSP (1000 Hz)"},
    {"level 100", component_guid, {100}, true, "Kelvo DSP (10000 Hz)"},
    {"level 255", component_guid, {255}, true, "Kelvo DSP (20000 Hz)"},
    {"another owner", other_owner, {100}, false, "Kelvo DSP"},
    {"no data", component_guid, {}, false, "Kelvo DSP"},
    {"two bytes", component_guid, {50, 50}, false, "Kelvo DSP"},
};

// An applied preset takes effect at the next chunk, designed at that chunk's
// rate, and the filters carry on from where they were: no restart.
TEST(ApplyPreset, TakesEffectAtTheNextChunkWithHistoriesKept) {
    for (const auto& c : preset_cases) {
        SCOPED_TRACE(c.what);
        settle_live_state();
        auto d = make(100);
        boost_filter l{}, r{};
        boost_filter_design_boost(l, 10000, 44100);
        boost_filter_design_boost(r, 10000, 44100);
        const auto a = signal(300, 0.0), b = signal(200, 1.0);
        EXPECT_EQ(run(*d, 44100, a), model(l, r, a));

        const fake_preset preset(c.owner, c.bytes);
        EXPECT_EQ(d->apply_preset(preset), c.ours);
        EXPECT_EQ(d->cutoff_hz(), 10000.0); // nothing happens before the next chunk
        if (c.ours) {
            const double cutoff = c.bytes[0] * frequency_level_hz;
            boost_filter l2 = redesigned(l, cutoff, 48000), r2 = redesigned(r, cutoff, 48000);
            EXPECT_EQ(run(*d, 48000, b), model(l2, r2, b));
            EXPECT_EQ(d->cutoff_hz(), cutoff);
            EXPECT_EQ(d->design_rate(), 48000.0);
        } else {
            EXPECT_EQ(run(*d, 44100, b), model(l, r, b));
            EXPECT_EQ(d->designs(), 1u);
        }
    }
}

// Applying the preset already applied is a new apply all the same: the next
// chunk, at another rate, hears it as an apply (histories kept), not as a
// mere change of rate (filters from silence).
TEST(ApplyPreset, ThePresetAppliedAgainIsANewApply) {
    settle_live_state();
    auto d = make(162);
    const fake_preset level13(component_guid, {13});
    const auto a = signal(300, 0.0), b = signal(200, 1.0);
    EXPECT_TRUE(d->apply_preset(level13));
    boost_filter l{}, r{};
    boost_filter_design_boost(l, 1300, 96000);
    boost_filter_design_boost(r, 1300, 96000);
    EXPECT_EQ(run(*d, 96000, a), model(l, r, a));

    EXPECT_TRUE(d->apply_preset(level13));
    boost_filter l2 = redesigned(l, 1300, 8000), r2 = redesigned(r, 1300, 8000);
    EXPECT_EQ(run(*d, 8000, b), model(l2, r2, b)) << "the histories were not kept";
    EXPECT_EQ(d->design_rate(), 8000.0);
}

TEST(ApplyPreset, TheLaterEditWinsWhicheverWayItCame) {
    const auto in = signal(16, 0.0);
    const fake_preset level30(component_guid, {30}), level60(component_guid, {60});
    struct step {
        const char* what;
        void (*edit)(dsp_kelvo&, const fake_preset&, const fake_preset&);
        double cutoff;
    } const steps[] = {
        {"two applies",
         [](dsp_kelvo& d, const fake_preset& a, const fake_preset& b) {
             d.apply_preset(a), d.apply_preset(b);
         },
         6000},
        {"an apply, then a retune",
         [](dsp_kelvo& d, const fake_preset& a, const fake_preset&) {
             d.apply_preset(a);
             live_retune_release(7000);
         },
         7000},
        {"a retune, then an apply",
         [](dsp_kelvo& d, const fake_preset& a, const fake_preset&) {
             live_retune_release(7000);
             d.apply_preset(a);
         },
         3000},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        settle_live_state();
        auto d = make(100);
        s.edit(*d, level30, level60);
        run(*d, 44100, in);
        EXPECT_EQ(d->cutoff_hz(), s.cutoff);
        EXPECT_NE(live_state(), live_state_value::pending); // taken up, whichever won
        // One redesign for the chunk, and none for the next.
        const auto designs = d->designs();
        run(*d, 44100, in);
        EXPECT_EQ(d->designs(), designs);
    }
}

TEST(ApplyPreset, AModuleWideRetuneStillReachesAnInstanceThatTookAnApply) {
    settle_live_state();
    auto playing = make(100), other = make(100);
    const auto in = signal(16, 0.0);
    playing->apply_preset(fake_preset(component_guid, {30}));
    run(*playing, 44100, in);
    EXPECT_EQ(playing->cutoff_hz(), 3000.0);
    EXPECT_EQ(other->cutoff_hz(), 10000.0); // an apply is for one instance alone

    live_retune_release(5000);
    run(*other, 44100, in);
    run(*playing, 44100, in);
    EXPECT_EQ(playing->cutoff_hz(), 5000.0);
}

TEST(ApplyPreset, RunV2IsRun) {
    settle_live_state();
    auto a = make(70), b = make(70);
    abort_callback abort;
    for (double phase : {0.0, 2.0}) {
        const auto in = signal(100, phase);
        fake_chunk c(2, 44100, in);
        fake_chunk_list list;
        list.add(&c);
        b->run_v2(&list, metadb_handle_ptr(), 0, abort);
        EXPECT_EQ(c.samples(), run(*a, 44100, in));
    }
}

// Each object answers for the versions it implements and nothing newer.
TEST(NewerInterfaces, QueriesAnswerEachVersionImplemented) {
    service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;
    auto d = make(100);
    const GUID entry_v4 = {
        0xf13a5ce9, 0xd6e8, 0x4ad8, {0x9e, 0xba, 0x9d, 0x6a, 0x34, 0x84, 0x29, 0x61}};
    const GUID entry_v5 = {
        0x7325e6ce, 0x945b, 0x4f58, {0xa7, 0x62, 0xfc, 0xa1, 0x38, 0x4c, 0xe5, 0xeb}};
    const struct {
        const char* name;
        GUID iid;
        bool entry, dsp;
    } cases[] = {
        {"dsp", dsp::class_guid, false, true},
        {"dsp_v2", dsp_v2::class_guid, false, true},
        {"dsp_v3", dsp_v3::class_guid, false, true},
        {"dsp_entry", dsp_entry::class_guid, true, false},
        {"dsp_entry_v2", dsp_entry_v2::class_guid, true, false},
        {"dsp_entry_v3", dsp_entry_v3::class_guid, true, false},
        {"dsp_entry_v4", entry_v4, false, false},
        {"dsp_entry_v5", entry_v5, false, false},
        {"dsp_preset_edit_callback_v2", dsp_preset_edit_callback_v2::class_guid, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_ptr_t<service_base> out;
        EXPECT_EQ(entry.service_query(out, c.iid), c.entry);
        EXPECT_EQ(out.get(), c.entry ? static_cast<service_base*>(&entry) : nullptr);
        out.release();
        EXPECT_EQ(d->service_query(out, c.iid), c.dsp);
        EXPECT_EQ(out.get(), c.dsp ? static_cast<service_base*>(d.get()) : nullptr);
    }
}

TEST(NewerInterfaces, DisplayNameShowsTheCutoffTheDialogsLabelWould) {
    service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;
    for (const auto& c : preset_cases) {
        fake_string name;
        entry.get_display_name(fake_preset(c.owner, c.bytes), name);
        EXPECT_EQ(name.text(), c.display) << c.what;
    }
}

// The player's v3 callback: a counted service that records what it is asked.
class recording_callback final : public dsp_preset_edit_callback_v2 {
  public:
    explicit recording_callback(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    int service_release() noexcept override { return --count; }
    int service_add_ref() noexcept override { return ++count; }
    bool service_query(service_ptr_t<service_base>&, const GUID&) override { return false; }
    void get_preset(dsp_preset& out) override {
        calls.push_back("get preset");
        out.set_owner(component_guid);
        out.set_data(bytes_.data(), bytes_.size());
    }
    void set_preset(const dsp_preset&) override { calls.push_back("set preset"); }
    void dsp_dialog_done(bool ok) override { calls.push_back(ok ? "done ok" : "done cancel"); }

    int count = 1; // the caller's own reference
    std::vector<std::string> calls;

  private:
    std::vector<unsigned char> bytes_;
};

// The v3 popup as the player calls it: the callback's holder by value (the
// argument holds one more reference, which the callee gives back), the
// result through the hidden pointer.
service_holder* call_popup_v3(service_holder& result,
                              service_holder_of<dsp_preset_edit_callback_v2>& argument) {
    service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;
#ifdef _WIN64
    return entry.show_config_popup_v3_to(&result, nullptr, &argument);
#else
    return entry.show_config_popup_v3_to(&result, nullptr, argument);
#endif
}

std::vector<std::string> popup_v3(std::vector<unsigned char> bytes) {
    recording_callback callback(std::move(bytes));
    service_holder_of<dsp_preset_edit_callback_v2> argument{&callback};
    callback.service_add_ref();
    service_holder result{&callback}; // anything but empty, to see it written
    service_holder* returned = call_popup_v3(result, argument);
    EXPECT_EQ(returned, &result);
    EXPECT_EQ(result.object, nullptr);
    EXPECT_EQ(callback.count, 1); // the argument's reference was given back
    return callback.calls;
}

TEST(NewerInterfaces, PopupV3RefusesAPresetOfAnotherSizeAndStillSaysDone) {
    for (const auto& bytes : {std::vector<unsigned char>{}, std::vector<unsigned char>{1, 2}}) {
        const std::vector<std::string> expected = {"get preset", "done cancel"};
        EXPECT_EQ(popup_v3(bytes), expected) << bytes.size() << " bytes";
    }
}

// An empty callback holder: no preset to edit and nobody to tell, so no
// dialog, and still an empty holder where the player asked for the result.
TEST(NewerInterfaces, PopupV3WithAnEmptyCallbackHolderReturnsAnEmptyHolder) {
    recording_callback stale({}); // what the result's memory held: not the callee's to release
    service_holder_of<dsp_preset_edit_callback_v2> argument{nullptr};
    service_holder result{&stale};
    EXPECT_EQ(call_popup_v3(result, argument), &result);
    EXPECT_EQ(result.object, nullptr);
    EXPECT_EQ(stale.count, 1);
    EXPECT_TRUE(stale.calls.empty());
}

#ifndef _WIN32
// Without a Windows user interface there is no dialog: nothing is handed
// over, and the v3 popup says it ended without OK.
TEST(NewerInterfaces, WithoutADialogNothingIsHandedOver) {
    const std::vector<std::string> expected = {"get preset", "done cancel"};
    EXPECT_EQ(popup_v3({100}), expected);

    struct counting final : dsp_preset_edit_callback {
        void on_preset_changed(const dsp_preset&) override { ++changes; }
        int changes = 0;
    } callback;
    service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;
    entry.show_config_popup_v2(fake_preset(component_guid, {100}), nullptr, callback);
    EXPECT_EQ(callback.changes, 0);
}
#endif

// The component's own preset: what the player reads back is what was put in,
// whatever its size, and a preset set from its own bytes stays intact.
TEST(PresetImpl, HoldsAnySizeAndItsOwnBytes) {
    for (size_t size : {size_t(0), size_t(1), size_t(16), size_t(17), size_t(1000)}) {
        std::vector<unsigned char> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        dsp_preset_impl p(component_guid, bytes.data(), bytes.size());
        ASSERT_EQ(p.get_data_size(), size);
        const auto* data = static_cast<const unsigned char*>(p.get_data());
        EXPECT_EQ(std::vector<unsigned char>(data, data + size), bytes);
        p.set_data(p.get_data(), p.get_data_size());
        data = static_cast<const unsigned char*>(p.get_data());
        EXPECT_EQ(std::vector<unsigned char>(data, data + size), bytes) << "set from itself";
        p.set_data(data + size / 2, size - size / 2); // shrinking into the inline room
        EXPECT_EQ(p.get_data_size(), size - size / 2);
        data = static_cast<const unsigned char*>(p.get_data());
        EXPECT_EQ(std::vector<unsigned char>(data, data + size - size / 2),
                  std::vector<unsigned char>(bytes.begin() + size / 2, bytes.end()));
    }
    dsp_preset_impl p;
    p.set_owner(other_owner);
    EXPECT_TRUE(guid_equal(p.get_owner(), other_owner));
    GUID out;
    EXPECT_EQ(p.get_owner_to(&out), &out);
}

TEST(PresetImpl, SetFromAStreamReadsExactly) {
    dsp_preset_impl p(component_guid, "\x05", 1);
    abort_callback abort;
    fake_reader reader({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    p.set_data_from_stream(&reader, 18, abort);
    ASSERT_EQ(p.get_data_size(), 18u);
    EXPECT_EQ(static_cast<const unsigned char*>(p.get_data())[17], 18);
    EXPECT_EQ(reader.exact_reads, 1);
    // Too few bytes left: the stream raises, and the preset holds nothing.
    EXPECT_THROW(p.set_data_from_stream(&reader, 5, abort), exception_io_data);
    EXPECT_EQ(p.get_data_size(), 0u);
}

// Storage no allocator can give, asked at run time: the compiler cannot see
// the size, so it neither folds the request nor warns of it.
t_size impossible_size() {
    volatile t_size most = std::numeric_limits<t_size>::max();
    return most;
}

// A preset whose storage cannot be had is left empty, whatever it held, and
// the stream is not read; the component refuses it as any other empty
// preset, and the preset takes data again afterwards. (Its ctest entry lets
// a sanitizer's allocator refuse such a request instead of ending the run.)
TEST(PresetImplWithoutStorage, IsLeftEmptyAndStillServes) {
    service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;
    const std::vector<unsigned char> level50 = {50}, large(100, 7); // held inline, on the heap
    for (bool from_stream : {false, true}) {
        for (const auto* held : {&level50, &large}) {
            SCOPED_TRACE(std::string(from_stream ? "from a stream" : "set data") + " over " +
                         std::to_string(held->size()) + " bytes");
            dsp_preset_impl p(component_guid, held->data(), held->size());
            fake_reader reader({50, 51, 52});
            abort_callback abort;
            if (from_stream)
                p.set_data_from_stream(&reader, impossible_size(), abort);
            else
                p.set_data(level50.data(), impossible_size());
            EXPECT_EQ(p.get_data_size(), 0u);
            EXPECT_EQ(reader.exact_reads, 0);
            EXPECT_EQ(reader.position(), 0u);

            service_ptr_t<dsp> made;
            EXPECT_FALSE(entry.instantiate(made, p));
            EXPECT_FALSE(make(100)->apply_preset(p));
            fake_string name;
            entry.get_display_name(p, name);
            EXPECT_EQ(name.text(), "Kelvo DSP");

            p.set_data(level50.data(), 1);
            ASSERT_EQ(p.get_data_size(), 1u);
            EXPECT_EQ(*static_cast<const unsigned char*>(p.get_data()), 50);
            EXPECT_TRUE(entry.instantiate(made, p));
        }
    }
}

} // namespace
