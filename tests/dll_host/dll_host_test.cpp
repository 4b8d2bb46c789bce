// The built DLL as the player meets it: loaded with LoadLibrary, reached only
// through its one export and the host contract. Nothing of the component is
// linked into this program.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>

#include "fakes.h"
#include "host/client.h"
#include "host/componentversion.h"
#include "host/dsp.h"

namespace {

constexpr GUID kelvo_guid = {
    0x73e42830, 0x293b, 0x4567, {0x9a, 0xa3, 0x7d, 0xfd, 0x78, 0xb8, 0xd7, 0x41}};

using get_interface_fn = foobar2000_client*(__cdecl*)(foobar2000_api*, HINSTANCE);

// Both members stay null when the load fails, and client alone when the export is missing or
// returns null.
struct loaded_component {
    HMODULE module = nullptr;
    foobar2000_client* client = nullptr;
};

// Keeps the directory with its last separator: a program at C:\t\x.exe gives "C:\t\" followed by
// `file`.
std::wstring beside_this_program(const wchar_t* file) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

// The static is filled on the first call and the module is not unloaded afterwards, so pointers
// into it, such as those kept by entry() and version(), stay usable for the whole run.
const loaded_component& component() {
    static loaded_component c = [] {
        loaded_component l;
        l.module = LoadLibraryW(beside_this_program(L"foo_dsp_kelvo.dll").c_str());
        if (!l.module)
            return l;
        auto get = reinterpret_cast<get_interface_fn>(
            reinterpret_cast<void*>(GetProcAddress(l.module, "foobar2000_get_interface")));
        // The API pointer handed over is null, so the tests below run without any services from
        // the player's side.
        if (get)
            l.client = get(nullptr, l.module);
        return l;
    }();
    return c;
}

foobar2000_client& client() {
    return *component().client;
}

// Takes `index` steps from the head of the list and stops at its end, so an index past the last
// factory gives null; FactoryWalk relies on this to prove that there is no third one.
service_factory_base* factory(int index) {
    service_factory_base* f = client().get_service_list();
    for (int i = 0; i < index && f; ++i)
        f = f->next();
    return f;
}

// Created once and shared by the tests. The cast does not ask the object for its interface: it
// rests on factory 0 being the dsp_entry one, which FactoryWalk checks.
dsp_entry& entry() {
    static service_ptr_t<service_base> e;
    if (!e)
        factory(0)->instance_create(e);
    return *static_cast<dsp_entry*>(e.get());
}

componentversion& version() {
    static service_ptr_t<service_base> v;
    if (!v)
        factory(1)->instance_create(v);
    return *static_cast<componentversion*>(v.get());
}

service_ptr_t<dsp> instantiate(unsigned char level) {
    service_ptr_t<dsp> d;
    fake_preset p(kelvo_guid, {level});
    EXPECT_TRUE(entry().instantiate(d, p));
    return d;
}

// One chunk through a DSP; returns what the chain kept.
fake_chunk_list run(dsp& d, fake_chunk& c, int flags = 0) {
    // The list holds pointers, so the copy returned still refers to the caller's chunk, and the
    // filtered samples are read from that chunk.
    fake_chunk_list list;
    list.add(&c);
    d.run(&list, metadb_handle_ptr(), flags);
    return list;
}

TEST(Dll, LoadsAndHasExactlyOneEntryPoint) {
    ASSERT_NE(component().module, nullptr);
    ASSERT_NE(component().client, nullptr);
    EXPECT_EQ(client().get_version(), player_api_level);
    EXPECT_FALSE(client().is_debug());
    client().services_init(true);
}

TEST(Dll, FactoryWalk) {
    ASSERT_NE(factory(0), nullptr);
    EXPECT_TRUE(guid_equal(factory(0)->interface_guid(), dsp_entry::class_guid));
    ASSERT_NE(factory(1), nullptr);
    EXPECT_TRUE(guid_equal(factory(1)->interface_guid(), componentversion::class_guid));
    EXPECT_EQ(factory(2), nullptr);
}

TEST(Dll, ComponentVersionRecord) {
    fake_string s;
    version().get_file_name(s);
    EXPECT_EQ(s.text(), "");
    // The record reports the second argument, the name without directory or extension, and not
    // something cut from the path.
    client().set_library_path("C:\\player\\components\\foo_dsp_kelvo.dll", "foo_dsp_kelvo");
    version().get_file_name(s);
    EXPECT_EQ(s.text(), "foo_dsp_kelvo");
    version().get_component_name(s);
    EXPECT_EQ(s.text(), "kelvo");
    version().get_component_version(s);
    EXPECT_EQ(s.text(), "1.0");
    version().get_about_message(s);
    EXPECT_EQ(s.text(), "Boost the low frequencies for a bass boot effect.\n");
    // version() already holds a reference, yet adding one answers 1 and so does releasing it: the
    // answer is no running count, unlike that of a DSP instance, which goes to 2 and back to 1.
    EXPECT_EQ(version().service_add_ref(), 1);
    EXPECT_EQ(version().service_release(), 1);
}

TEST(Dll, QueriesAnswerOnlyTheirOwnInterface) {
    auto d = instantiate(100);
    GUID near_miss = dsp::class_guid;
    // One flipped bit in the last byte gives a GUID that a comparison of the leading fields alone
    // would take for the right one.
    near_miss.Data4[7] ^= 0x80;
    struct target {
        service_base* object;
        GUID own;
    } targets[] = {{&entry(), dsp_entry::class_guid},
                   {&version(), componentversion::class_guid},
                   {d.get(), dsp::class_guid}};
    const GUID asked[] = {dsp::class_guid, dsp_entry::class_guid, componentversion::class_guid,
                          kelvo_guid, near_miss};
    for (const target& t : targets) {
        for (const GUID& iid : asked) {
            // A fresh pointer for each question, so a refusal must leave it null, and a yes must
            // put the very object asked into it.
            service_ptr_t<service_base> out;
            const bool yes = t.object->service_query(out, iid);
            EXPECT_EQ(yes, guid_equal(iid, t.own));
            EXPECT_EQ(out.get(), yes ? t.object : nullptr);
        }
    }
}

TEST(Dll, EntryNameIdentifierAndPresets) {
    fake_string name;
    entry().get_name(name);
    EXPECT_EQ(name.text(), "Kelvo DSP");
    EXPECT_TRUE(guid_equal(entry().get_guid(), kelvo_guid));
    EXPECT_TRUE(entry().have_config_popup());
    fake_preset preset;
    EXPECT_TRUE(entry().get_default_preset(preset));
    EXPECT_TRUE(guid_equal(preset.get_owner(), kelvo_guid));
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{100});

    GUID other = kelvo_guid;
    // Differs from the component's GUID in a single bit, so the owner must be compared to its last
    // byte.
    other.Data4[7] ^= 1;
    const struct {
        GUID owner;
        std::vector<unsigned char> data;
        bool accepted;
    } cases[] = {{kelvo_guid, {100}, true}, {kelvo_guid, {0}, true}, {kelvo_guid, {255}, true},
                 {other, {100}, false},     {kelvo_guid, {}, false}, {kelvo_guid, {1, 2}, false}};
    // The accepted rows include both ends of the byte's range, 0 and 255. The refused ones have a
    // foreign owner, no data, or one byte too many.
    for (const auto& c : cases) {
        auto before = instantiate(50);
        // `out` starts out holding a live instance, which shows that a refusal leaves it alone and
        // an acceptance replaces it. `before` keeps the old instance alive, so a new one cannot
        // turn up at the same address.
        service_ptr_t<dsp> out = before;
        fake_preset p(c.owner, c.data);
        EXPECT_EQ(entry().instantiate(out, p), c.accepted);
        EXPECT_EQ(out.get() == before.get(), !c.accepted);
    }
}

TEST(Dll, ReferenceCountsOfAnInstance) {
    auto d = instantiate(100);
    EXPECT_EQ(d->service_add_ref(), 2);
    EXPECT_EQ(d->service_release(), 1);
    EXPECT_EQ(d->get_latency(), 0.0);
    EXPECT_FALSE(d->need_track_change_mark());
    dsp* raw = d.get();
    // The raw reference is taken before the smart pointer lets go; the other way round the object
    // would be gone. The last release then answers 0.
    raw->service_add_ref();
    d.release();
    EXPECT_EQ(raw->service_release(), 0);
}

TEST(Dll, ImpulseResponseOfTheDefaultPreset) {
    auto d = instantiate(100);
    std::vector<audio_sample> in(2 * 6, 0);
    in[0] = in[1] = 1;
    fake_chunk c(2, 44100, in);
    ASSERT_EQ(run(*d, c).get_count(), 1u);
    const double expected[] = {0.2218815612, 0.4880939447, 0.3552509145,
                               0.1591940816, 0.1178344702, 0.08884887169};
    for (int k = 0; k < 6; ++k) {
        // The tolerance leaves room for float samples, which lie about 3e-8 apart just below 0.5.
        // The two channels get equal input and equal arithmetic, so they are compared exactly.
        EXPECT_NEAR(c.samples()[2 * k], expected[k], 1e-7);
        EXPECT_EQ(c.samples()[2 * k], c.samples()[2 * k + 1]);
    }
}

TEST(Dll, ChunkListsOfEveryShape) {
    auto d = instantiate(100);
    fake_chunk mono(1, 44100, {1, 0, 0});
    fake_chunk six(6, 44100, {1, 2, 3, 4, 5, 6, 0, 0, 3, 4, 5, 6});
    fake_chunk empty(2, 44100, {});
    fake_chunk no_rate(2, 0, {1, 1});
    {
        fake_chunk_list list;
        list.add(&empty);
        list.add(&mono);
        list.add(&no_rate);
        list.add(&six);
        d->run(&list, metadb_handle_ptr(), dsp::end_of_track | dsp::end_of_playback);
        // One of the dropped chunks stood first and one between the survivors, whose order has to
        // hold.
        EXPECT_EQ(list.items(), (std::vector<fake_chunk*>{&mono, &six}));
    }
    // The mono chunk is the first to reach the filter, so its first output is that of an impulse
    // into silence, the first value of the test above.
    EXPECT_NEAR(mono.samples()[0], 0.2218815612, 1e-7);
    // Channels 2 to 5 of both frames: index 8 is channel 2 of the second frame, and 8 % 6 + 1
    // gives its input, 3.
    for (int k : {2, 3, 4, 5, 8, 9, 10, 11})
        EXPECT_EQ(six.samples()[k], k % 6 + 1);
    // Only a difference is asked for here: the left filter still carries the history of the mono
    // chunk, so the value is not a fresh impulse response.
    EXPECT_NE(six.samples()[0], 1);
    EXPECT_NE(six.samples()[1], 2);
}

TEST(Dll, Win32AndWin64AgreeBitForBit) {
    // Samples are floats in the 32-bit edition and doubles in the 64-bit one;
    // the filter's state is the same double arithmetic in both, so the 64-bit
    // output narrowed to float is the 32-bit output, bit for bit. Both builds
    // check the same fingerprint.
    auto d = instantiate(73);
    std::vector<audio_sample> in(2 * 4096);
    // Rounding to float first gives both editions the same input values; a double sine would
    // already differ from its float twin before any filtering.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<audio_sample>(static_cast<float>(std::sin(i * 0.013) * 0.8));
    std::uint32_t hash = 2166136261u;
    // One instance plays both rates in turn, so the fingerprint also covers the redesign at the
    // change of rate.
    for (unsigned rate : {44100u, 96000u}) {
        fake_chunk c(2, rate, in);
        run(*d, c);
        for (audio_sample v : c.samples()) {
            const float f = static_cast<float>(v);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // The multiplication after each XOR makes the result depend on the order of the
            // samples too. It wraps at 32 bits, which is defined for unsigned values.
            hash = (hash ^ bits) * 16777619u;
        }
    }
    EXPECT_EQ(hash, 0x0d011ad5u) << "fingerprint 0x" << std::hex << hash;
}

TEST(Dll, WriteConfigurationMakesNoCall) {
    strict_writer writer;
    abort_callback abort;
    client().get_config(&writer, abort);
    EXPECT_EQ(writer.calls, 0);
}

// A block that ends at a record boundary or inside a header ends reading
// without an exception, on both editions: the player's own would pass
// through every catch of the component.
TEST(Dll, ReadConfigurationEndsWithoutAnException) {
    // One whole record: a header of 20 bytes, ending in the length 3 with its low byte first, then
    // three bytes of data. Cutting it at 18 bytes, as below, ends inside the length.
    std::vector<unsigned char> two(16, 1);
    two.insert(two.end(), {3, 0, 0, 0, 9, 9, 9});
    const std::vector<unsigned char> blocks[] = {
        {}, two, std::vector<unsigned char>(10, 0), {two.begin(), two.begin() + 18}};
    for (const auto& block : blocks) {
        fake_reader reader(block);
        abort_callback abort;
        EXPECT_NO_THROW(client().set_config(&reader, abort));
        EXPECT_EQ(reader.exact_reads, 0);
    }
}

#ifdef _WIN64
// Only here can an exception thrown by this program pass through the DLL:
// with 32-bit DWARF unwinding and a runtime in each module it ends the process.
TEST(Dll, ReadConfigurationLetsADamagedRecordsFailureThrough) {
    std::vector<unsigned char> cut(16, 1);
    // The header promises three bytes but only two follow, so the block ends inside the data and
    // not at one of the places where reading simply stops.
    cut.insert(cut.end(), {3, 0, 0, 0, 9, 9});
    fake_reader reader(cut);
    abort_callback abort;
    EXPECT_THROW(client().set_config(&reader, abort), exception_io_data);
}
#endif

} // namespace
