#include "drive.h"
#include "host_objects.h"

namespace {

constexpr u32 returned = 0;

struct set_config_call {
    foobar2000_client* client;
    host_reader* reader;
};

u32 __stdcall set_config_thread(void* parameter) {
    const set_config_call& call = *static_cast<set_config_call*>(parameter);
    u8 abort_object = 0; // only passed on
    call.client->set_config(call.reader, *reinterpret_cast<abort_callback*>(&abort_object));
    return returned;
}

// Set config on a thread of its own, so that the reader's raise can end it;
// how the thread ended: `returned` or host_reader::raised.
u32 set_config_on_thread(checks& check, foobar2000_client* client, host_reader& reader) {
    set_config_call call = {client, &reader};
    u32 code = 1;
    check.that(on_own_thread(&set_config_thread, &call, code), "a thread for set config");
    return code;
}

// A record as the player stores it: a GUID, the body's size (32 bits, little
// endian), the body. Returns the bytes written.
usize put_record(u8* to, u8 tag, u32 size, usize body) {
    for (int i = 0; i < 16; ++i)
        to[i] = static_cast<u8>(tag + i);
    for (int i = 0; i < 4; ++i)
        to[16 + i] = static_cast<u8>(size >> (8 * i));
    for (usize i = 0; i < body; ++i)
        to[20 + i] = 0xEE;
    return 20 + body;
}

} // namespace

void drive_config(checks& check, const component& c) {
    u8 two_records[64];
    usize two_size = put_record(two_records, 0x10, 5, 5);
    two_size += put_record(two_records + two_size, 0x40, 2, 2);
    u8 cut_record[32];
    const usize cut_size = put_record(cut_record, 0x70, 1000, 10);
    // Sizes that need the upper two bytes: one whole, with a record after it,
    // and one near 4 GiB with 10 bytes behind it.
    constexpr u32 long_body = 0x00012345;
    static u8 long_records[2 * 20 + long_body + 2];
    usize long_size = put_record(long_records, 0x20, long_body, long_body);
    long_size += put_record(long_records + long_size, 0x30, 2, 2);
    u8 huge_record[32];
    const usize huge_size = put_record(huge_record, 0x50, 0xFFFFFFF0, 10);

    // The end of the block shows only as a short plain read of a header: no
    // exact read may come near it, for the player's would raise. Only a body
    // cut short is damage, and its exact skip must raise out of set config.
    struct {
        const char* stage;
        const u8* block;
        usize size;
        const char* calls;
        bool raises;
    } const cases[] = {
        {"read configuration: empty block", two_records, 0, "read 16 gave 0", false},
        {"read configuration: two complete records", two_records, two_size,
         "read 16 gave 16, read 4 gave 4, skip exactly 5, read 16 gave 16, read 4 gave 4, "
         "skip exactly 2, read 16 gave 0",
         false},
        {"read configuration: block ends inside a GUID", two_records, 10, "read 16 gave 10", false},
        {"read configuration: block ends inside a size", two_records, 18,
         "read 16 gave 16, read 4 gave 2", false},
        {"read configuration: a record shorter than its size", cut_record, cut_size,
         "read 16 gave 16, read 4 gave 4, skip exactly 1000 raises", true},
        {"read configuration: a record of 0x12345 bytes, then another", long_records, long_size,
         "read 16 gave 16, read 4 gave 4, skip exactly 74565, read 16 gave 16, read 4 gave 4, "
         "skip exactly 2, read 16 gave 0",
         false},
        {"read configuration: a size of 0xFFFFFFF0 over 10 bytes", huge_record, huge_size,
         "read 16 gave 16, read 4 gave 4, skip exactly 4294967280 raises", true},
    };
    for (const auto& t : cases) {
        check.stage(t.stage);
        host_reader reader(t.block, t.size);
        const u32 ended = set_config_on_thread(check, c.client, reader);
        check.equal("calls on the reader", reader.log(), t.calls);
        check.equal("read exactly calls", reader.calls[1], 0);
        if (t.raises) {
            check.that(ended == host_reader::raised, "the exact skip's raise leaves set config");
        } else {
            check.that(ended == returned, "set config returns, raising nothing");
        }
    }
}
