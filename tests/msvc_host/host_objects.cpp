#include "host_objects.h"

text_receiver::text_receiver(const char* initial) {
    put(0, initial, text_length(initial));
}

void text_receiver::put(usize at, const char* text, usize length) {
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

host_preset::host_preset(const GUID& owner, const u8* data, usize size) : owner_(owner) {
    set_data(data, size);
}

GUID host_preset::get_owner() const {
    ++owner_reads;
    return owner_;
}

void host_preset::set_data(const void* data, usize bytes) {
    const u8* p = static_cast<const u8*>(data);
    size_ = bytes < sizeof data_ ? bytes : sizeof data_;
    for (usize i = 0; i < size_; ++i)
        data_[i] = p[i];
}

host_chunk::host_chunk(u32 channels, u32 rate, usize frames)
    : channels_(channels), rate_(rate), frames_(frames), samples_() {}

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
    for (usize i = index; i + 1 < count_; ++i)
        items_[i] = items_[i + 1];
    --count_;
}
