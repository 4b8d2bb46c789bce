// A preset of the component's own making, handed to the player (a changed
// preset from a settings popup) or filled by it (the preset a popup edits).
// The player calls into it from its own frames, where nothing may be thrown:
// storage that cannot be had leaves the preset empty, which every reader of
// a preset here refuses.
#pragma once

#include <cstdlib>
#include <cstring>

#include "dsp.h"

class dsp_preset_impl final : public dsp_preset {
  public:
    dsp_preset_impl() = default;
    dsp_preset_impl(const GUID& owner, const void* data, t_size bytes) : owner_(owner) {
        set_data(data, bytes);
    }
    dsp_preset_impl(const dsp_preset_impl&) = delete;
    dsp_preset_impl& operator=(const dsp_preset_impl&) = delete;
    ~dsp_preset_impl() { std::free(heap_); }

    GUID* get_owner_to(GUID* out) const override {
        *out = owner_;
        return out;
    }
    void set_owner(const GUID& owner) override { owner_ = owner; }
    const void* get_data() const override { return heap_ ? heap_ : inline_; }
    t_size get_data_size() const override { return size_; }
    void set_data(const void* data, t_size bytes) override {
        unsigned char* target = room(bytes);
        if (target && bytes)
            std::memmove(target, data, bytes); // may be our own bytes
        keep(target, bytes);
    }
    void set_data_from_stream(stream_reader* stream, t_size bytes, abort_callback& abort) override {
        // A raise from the stream passes through to the player with the
        // preset left empty, and nothing to clean up.
        keep(nullptr, 0);
        unsigned char* target = room(bytes);
        keep(target, 0); // held, so a raise leaks nothing
        if (!target || !bytes)
            return;
        stream->read_object(target, bytes, abort);
        size_ = bytes;
    }

  private:
    // Where `bytes` bytes can go: the inline room, or a new block (null
    // when there is none).
    unsigned char* room(t_size bytes) {
        return bytes <= sizeof inline_ ? inline_ : static_cast<unsigned char*>(std::malloc(bytes));
    }
    // Makes `target` the data, releasing what was held; a null target (no
    // room) leaves the preset empty.
    void keep(unsigned char* target, t_size bytes) {
        if (target != heap_)
            std::free(heap_);
        heap_ = target == inline_ ? nullptr : target;
        size_ = target ? bytes : 0;
    }

    GUID owner_{};
    unsigned char inline_[16]{}; // every preset of this DSP fits, without an allocation
    unsigned char* heap_ = nullptr;
    t_size size_ = 0;
};
