// The module as the host meets it: the entry point, the factory list, the
// component version record and the configuration block.
#include <gtest/gtest.h>

#include "dsp/dsp_entry.h"
#include "fakes.h"
#include "host/componentversion.h"
#include "host/module.h"

namespace {

// The entry point is called afresh each time and must hand out the same client, so what one test
// sets in it stays for the next.
foobar2000_client* client() {
    return foobar2000_get_interface(nullptr, nullptr);
}

// Builds 16 GUID bytes, a 4-byte size, low byte first, and `actual` bytes of data; 0x00012345 is
// stored as 45 23 01 00. Keeping `size` apart from `actual` lets a record claim more than it
// holds.
std::vector<unsigned char> record(unsigned char tag, uint32_t size, size_t actual) {
    std::vector<unsigned char> r(16, tag);
    for (int i = 0; i < 4; ++i)
        r.push_back(static_cast<unsigned char>(size >> (8 * i)));
    r.insert(r.end(), actual, 0xAB);
    return r;
}

TEST(Module, ClientVersionDebugFlagAndIdentity) {
    EXPECT_EQ(client(), client());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(client()->get_version(), player_api_level);
        EXPECT_FALSE(client()->is_debug());
    }
    client()->services_init(true);
}

TEST(Module, FactoryListYieldsTheDspFactoryThenTheVersionRecord) {
    service_factory_base* f = client()->get_service_list();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(guid_equal(f->interface_guid(), dsp_entry::class_guid));
    service_ptr_t<service_base> entry;
    f->instance_create(entry);
    service_ptr_t<service_base> q;
    ASSERT_TRUE(entry->service_query(q, dsp_entry::class_guid));
    fake_string name;
    static_cast<dsp_entry*>(q.get())->get_name(name);
    EXPECT_EQ(name.text(), "Kelvo DSP");

    service_factory_base* v = f->next();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(guid_equal(v->interface_guid(), componentversion::class_guid));
    EXPECT_EQ(v->next(), nullptr);
    service_ptr_t<service_base> cv;
    v->instance_create(cv);
    service_ptr_t<service_base> q2;
    EXPECT_FALSE(cv->service_query(q2, dsp_entry::class_guid));
    ASSERT_TRUE(cv->service_query(q2, componentversion::class_guid));
    // The cast is right only because the query for this interface's GUID has just succeeded.
    auto* version = static_cast<componentversion*>(q2.get());
    fake_string s;
    version->get_component_name(s);
    EXPECT_EQ(s.text(), "kelvo");
    version->get_component_version(s);
    EXPECT_EQ(s.text(), "1.0");
    version->get_about_message(s);
    EXPECT_EQ(s.text(), "Boost the low frequencies for a bass boot effect.\n");
}

TEST(Module, FileNameIsACopyOfTheSecondPathText) {
    service_ptr_t<service_base> cv;
    client()->get_service_list()->next()->instance_create(cv);
    auto* version = static_cast<componentversion*>(cv.get());
    fake_string s;
    version->get_file_name(s);
    // Holds only while set_library_path has not been called in this process, since the tests share
    // the client.
    EXPECT_EQ(s.text(), "");
    std::string path = "C:\\Program Files\\player\\components", name = "foo_dsp_kelvo.dll";
    client()->set_library_path(path.c_str(), name.c_str());
    // Overwrites or frees the text behind the pointer handed over, so a module that kept the
    // pointer could not still give the old name.
    name.assign("overwritten by the host");
    version->get_file_name(s);
    EXPECT_EQ(s.text(), "foo_dsp_kelvo.dll");
}

TEST(Module, ReadingTheConfigurationBlock) {
    // Each row: a block, whether reading it must let the failure through, and
    // the sizes it must skip: every byte of a record's size counts.
    std::vector<unsigned char> two = record(1, 3, 3);
    const auto second = record(2, 0, 0);
    two.insert(two.end(), second.begin(), second.end());
    // The size needs three of its four bytes. Cut to 16 bits it would be 0x2345, and the reader
    // would take the middle of the data for the next header and miss the record of 2.
    std::vector<unsigned char> long_then_short = record(5, 0x00012345, 0x00012345);
    const auto short_one = record(6, 2, 2);
    long_then_short.insert(long_then_short.end(), short_one.begin(), short_one.end());
    const struct {
        const char* name;
        std::vector<unsigned char> block;
        bool throws;
        std::vector<t_uint64> skips;
    } cases[] = {
        {"empty", {}, false, {}},
        {"two records", two, false, {3, 0}},
        {"ends 10 bytes into a GUID", std::vector<unsigned char>(10, 7), false, {}},
        {"ends inside the size", std::vector<unsigned char>(18, 7), false, {}},
        {"data shorter than its size", record(3, 1000, 10), true, {1000}},
        {"size near 4 GiB", record(4, 0xFFFFFFFFu, 2), true, {0xFFFFFFFFu}},
        {"0x12345 bytes, then a record of 2", long_then_short, false, {0x00012345, 2}},
        {"0xFFFFFFF0 bytes over 10", record(7, 0xFFFFFFF0u, 10), true, {0xFFFFFFF0u}},
    };
    // The rows near 4 GiB guard the arithmetic: 0xFFFFFFF0 plus the 20 header bytes wraps to 4 in
    // 32 bits, which would seem to fit in the block.
    for (const auto& c : cases) {
        fake_reader reader(c.block);
        abort_callback abort;
        if (c.throws)
            EXPECT_THROW(client()->set_config(&reader, abort), exception_io_data) << c.name;
        else
            EXPECT_NO_THROW(client()->set_config(&reader, abort)) << c.name;
        // The list holds the sizes asked for, not the bytes gained: a record of 1000 over 10 bytes
        // shows 1000, and a size of 0 still counts as a skip.
        EXPECT_EQ(reader.skips, c.skips) << c.name;
        // The end of the block is told by a short plain read, never by an
        // exact read raising: the player's exception would pass our catch.
        EXPECT_EQ(reader.exact_reads, 0) << c.name;
    }
}

TEST(Module, EveryTruncationOfABlockEndsQuietlyOrReportsTheCut) {
    std::vector<unsigned char> block = record(1, 5, 5);
    const auto second = record(2, 2, 2);
    block.insert(block.end(), second.begin(), second.end());
    for (size_t cut = 0; cut <= block.size(); ++cut) {
        fake_reader reader({block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut)});
        abort_callback abort;
        // A cut inside a header ends reading; a cut inside a record's data is damage.
        const bool in_data = (cut >= 20 && cut < 25) || (cut >= 45 && cut < 47);
        if (in_data)
            EXPECT_THROW(read_configuration(&reader, abort), exception_io_data) << cut;
        else
            EXPECT_NO_THROW(read_configuration(&reader, abort)) << cut;
    }
}

TEST(Module, OtherErrorsReachTheHost) {
    struct failing_reader final : stream_reader {
        // Fails on the first read with an error that is not about the data, which must not be
        // mistaken for the end of the block.
        t_size read(void*, t_size, abort_callback&) override { throw exception_io("device"); }
        void read_object(void*, t_size, abort_callback&) override {}
        t_uint64 skip(t_uint64, abort_callback&) override { return 0; }
        void skip_object(t_uint64, abort_callback&) override {}
    } reader;
    abort_callback abort;
    EXPECT_THROW(read_configuration(&reader, abort), exception_io);
}

TEST(Module, WriteConfigurationMakesNoCall) {
    strict_writer writer;
    abort_callback abort;
    // Writing nothing leaves an empty block, which the reading test above shows set_config
    // accepts.
    client()->get_config(&writer, abort);
    EXPECT_EQ(writer.calls, 0);
}

} // namespace
