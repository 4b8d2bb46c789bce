/*
 * Records what the component does with the strings, presets, chunk lists and streams it is given.
 * Storage is fixed arrays, so text and preset data past the room are cut. Each reader call goes
 * first through note, which logs it and stops a caller that never ends, then through take, which
 * moves the one read position; an exact call with too few bytes left ends in raise and does not
 * return.
 */
#include "host_objects.h"

text_receiver::text_receiver(const char* initial) {
    put(0, initial, text_length(initial));
}

void text_receiver::put(usize at, const char* text, usize length) {
    // Copying stops at length, at the end of text or at 255 characters in the buffer, whichever
    // comes first. The 0 is written even when nothing was copied, so an empty set clears the text.
    usize n = at;
    for (usize i = 0; i < length && text[i] && n < sizeof text_ - 1; ++i)
        text_[n++] = text[i];
    text_[n] = 0;
}

void text_receiver::add_string(const char* text, usize length) {
    ++appends;
    put(text_length(text_), text, length);
}

void text_receiver::set_string(const char* text, usize length) {
    ++sets;
    put(0, text, length);
}

void text_receiver::truncate(usize length) {
    if (length < text_length(text_))
        text_[length] = 0;
}

// Room for `length` characters and the end: the caller writes them, then
// unlocks. This receiver's buffer is all the room it has.
char* text_receiver::lock_buffer(usize length) {
    // 255 is the most: the 0 then lands in the last of the 256 places.
    if (length >= sizeof text_)
        return nullptr;
    text_[length] = 0;
    return text_;
}

host_preset::host_preset(const GUID& owner, const u8* data, usize size) : owner_(owner) {
    store(data, size);
}

GUID host_preset::get_owner() const {
    ++owner_reads;
    return owner_;
}

void host_preset::set_data(const void* data, usize bytes) {
    ++data_sets;
    store(data, bytes);
}

// As the player's preset does: the next `bytes` of the stream become its data,
// kept as far as they fit.
void host_preset::set_data_from_stream(stream_reader* stream, usize bytes, abort_callback& abort) {
    ++data_sets;
    // Of 20 bytes, 16 are read and 4 skipped, so the stream stands where it would had all fitted.
    // size_ changes last: a read that raises leaves the old size.
    const usize kept = bytes < sizeof data_ ? bytes : sizeof data_;
    stream->read_exactly(data_, kept, abort);
    if (bytes > kept)
        stream->skip_exactly(bytes - kept, abort);
    size_ = kept;
}

void host_preset::store(const void* data, usize bytes) {
    const u8* p = static_cast<const u8*>(data);
    size_ = bytes < sizeof data_ ? bytes : sizeof data_;
    for (usize i = 0; i < size_; ++i)
        data_[i] = p[i];
}

host_chunk::host_chunk(u32 channels, u32 rate, usize frames)
    : channels_(channels), rate_(rate), frames_(frames), samples_() {}

int host_chunk_list::unserved_ = 0;

usize host_chunk_list::get_count() const {
    if (track_)
        track_count_seen = track_->count;
    return count_;
}

audio_chunk* host_chunk_list::get_item(usize index) const {
    return index < count_ ? items_[index] : nullptr;
}

void host_chunk_list::remove_by_idx(usize index) {
    if (index >= count_)
        return;
    // Only pointers move, in order: A, B, C without index 1 is A, C. The chunk itself stays the
    // host's.
    for (usize i = index; i + 1 < count_; ++i)
        items_[i] = items_[i + 1];
    --count_;
}

namespace {

// A component that ignores the end of the block would read on forever.
constexpr int reader_call_limit = 32;

} // namespace

u64 host_reader::take(u64 bytes, void* into) {
    const usize left = size_ - at_;
    // Compared as 64 bits before the cast, so a huge request on x86 cannot wrap to a small one.
    // With 17 bytes and the position at 10, a request for 20 gives 7.
    const usize n = bytes < left ? static_cast<usize>(bytes) : left;
    u8* to = static_cast<u8*>(into);
    for (usize i = 0; to && i < n; ++i)
        to[i] = block_[at_ + i];
    at_ += n;
    return n;
}

void host_reader::take_exactly(u64 bytes, void* into) {
    // Checked before anything moves: a short block gives no bytes and keeps its position.
    if (size_ - at_ < bytes) {
        log_.put(" raises");
        raise();
    }
    take(bytes, into);
}

void call_log::entry(const char* text) {
    if (length_)
        put(", ");
    put(text);
}

void call_log::put(const char* text) {
    while (*text && length_ < sizeof text_ - 1)
        text_[length_++] = *text++;
    text_[length_] = 0;
}

// No 64-bit division here: on x86 it would call the runtime this host lacks.
void call_log::put(u64 v) {
    // From 2^32 on in hex, with all 16 digits: 2^32 itself reads 0x0000000100000000.
    if (v >> 32) {
        char digits[19] = "0x";
        for (int i = 0; i < 16; ++i)
            digits[2 + i] = "0123456789ABCDEF"[(v >> (60 - 4 * i)) & 15];
        put(digits);
        return;
    }
    // Ten digits hold 4294967295, and the last place stays 0. Filled from the back; the do loop
    // gives 0 its one digit.
    char digits[11] = {};
    int n = 10;
    u32 w = static_cast<u32>(v);
    do {
        digits[--n] = static_cast<char>('0' + w % 10);
        w /= 10;
    } while (w);
    put(digits + n);
}

void call_log::clear() {
    length_ = 0;
    text_[0] = 0;
}

void host_reader::note(int slot, const char* operation) {
    int total = 0;
    for (int n : calls)
        total += n;
    // 32 calls pass; the 33rd is logged as "and more", is not counted and ends the thread.
    if (total == reader_call_limit) {
        log_.entry("and more");
        raise();
    }
    ++calls[slot];
    log_.entry(operation);
}

void host_reader::note(int slot, const char* operation, u64 bytes) {
    note(slot, operation);
    log_.put(" ");
    log_.put(bytes);
}

void host_reader::note_given(u64 given) {
    log_.put(" gave ");
    log_.put(given);
}

void host_reader::raise() {
    ExitThread(raised);
}

void host_reader::stray(int slot) {
    note(slot, slot == 4 ? "slot 4" : "slot 5");
    raise();
}

usize host_reader::read(void* buffer, usize bytes, abort_callback&) {
    note(0, "read", bytes);
    const usize given = static_cast<usize>(take(bytes, buffer));
    note_given(given);
    return given;
}

void host_reader::read_exactly(void* buffer, usize bytes, abort_callback&) {
    note(1, "read exactly", bytes);
    take_exactly(bytes, buffer);
}

u64 host_reader::skip(u64 bytes, abort_callback&) {
    note(2, "skip", bytes);
    const u64 given = take(bytes, nullptr);
    note_given(given);
    return given;
}

void host_reader::skip_exactly(u64 bytes, abort_callback&) {
    note(3, "skip exactly", bytes);
    take_exactly(bytes, nullptr);
}

void note_preset(call_log& log, const char* call, const dsp_preset& preset) {
    log.entry(call);
    // The first difference decides, and the data is read only when its size is exactly one byte,
    // so an empty preset is not dereferenced. A byte of 3 under "set preset" gives "set preset 3".
    if (!guid_equal(preset.get_owner(), kelvo_guid)) {
        log.put(" of another owner");
    } else if (preset.get_data_size() != 1) {
        log.put(" of ");
        log.put(preset.get_data_size());
        log.put(" bytes");
    } else {
        log.put(" ");
        log.put(*static_cast<const u8*>(preset.get_data()));
    }
}
