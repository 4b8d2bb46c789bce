// The player's side of the calls: string receivers, presets, chunks, chunk
// lists, a writer and counted services as this host provides them. Each one
// records what the component did with it, so the checks can see the calls.
#pragma once

#include "contract.h"

class text_receiver final : public pfc::string_base {
  public:
    explicit text_receiver(const char* initial);

    void add_string(const char* text, usize length) override;
    const char* get_ptr() const override { return text_; }
    void set_string(const char* text, usize length) override;
    void truncate(usize length) override;
    usize get_length() const override { return text_length(text_); }
    char* lock_buffer(usize length) override;
    void unlock_buffer() override {}

    int appends = 0;
    int sets = 0;

  private:
    void put(usize at, const char* text, usize length);

    char text_[256];
};

class host_preset final : public dsp_preset {
  public:
    host_preset(const GUID& owner, const u8* data, usize size);

    GUID get_owner() const override;
    void set_owner(const GUID& owner) override { owner_ = owner; }
    const void* get_data() const override { return data_; }
    usize get_data_size() const override { return size_; }
    void set_data(const void* data, usize bytes) override;
    void set_data_from_stream(stream_reader* stream, usize bytes, abort_callback& abort) override;

    const GUID& owner() const { return owner_; }
    const u8* bytes() const { return data_; }
    mutable int owner_reads = 0;
    int data_sets = 0; // calls of set data, from memory or from a stream

  private:
    void store(const void* data, usize bytes);

    GUID owner_;
    u8 data_[16];
    usize size_ = 0;
};

// A chunk with room for sixteen frames of six channels, zero at the start.
class host_chunk final : public audio_chunk {
  public:
    static constexpr usize capacity = 96;

    host_chunk(u32 channels, u32 rate, usize frames);

    const audio_sample* get_data_const() const override { return samples_; }
    audio_sample* get_data() override { return samples_; }
    usize get_data_size() const override { return capacity; }
    void set_data_size(usize) override {}
    u32 get_srate() const override { return rate_; }
    void set_srate(u32 rate) override { rate_ = rate; }
    u32 get_channels() const override { return channels_; }
    u32 get_channel_config() const override { return 0; }
    void set_channels(u32 count, u32) override { channels_ = count; }
    usize get_sample_count() const override { return frames_; }
    void set_sample_count(usize frames) override { frames_ = frames; }

    audio_sample& at(usize frame, u32 channel) { return samples_[frame * channels_ + channel]; }

  private:
    u32 channels_;
    u32 rate_;
    usize frames_;
    audio_sample samples_[capacity];
};

// A service whose count this host keeps: probes placed in out references,
// the track handle passed to run.
template <class Interface> class counted final : public Interface {
  public:
    int service_release() override { return --count; }
    int service_add_ref() override { return ++count; }
    bool service_query(service_ref<service_base>&, const GUID&) override { return false; }

    int count = 1; // the host's own reference
};

class host_chunk_list final : public dsp_chunk_list {
  public:
    explicit host_chunk_list(const counted<metadb_handle>* watched_track = nullptr)
        : track_(watched_track) {}

    void add(host_chunk& chunk) { items_[count_++] = &chunk; }

    usize get_count() const override;
    audio_chunk* get_item(usize index) const override;
    void remove_by_idx(usize index) override;
    // This host has no bit array to read and no chunks to add: each call is
    // counted in unserved_calls(), and insert hands back none.
    void remove_mask(const bit_array&) override { ++unserved_; }
    audio_chunk* insert_item(usize, usize) override { return ++unserved_, nullptr; }

    // Calls of the two above on every list so far, for a check at the end.
    static int unserved_calls() { return unserved_; }

    usize size() const { return count_; }
    host_chunk* item(usize index) const { return items_[index]; }
    // The track's count as seen while the list was walked: the run holds its
    // own reference for as long as it walks.
    mutable int track_count_seen = 0;

  private:
    static int unserved_; // zero before the first list: no constructor runs for it

    const counted<metadb_handle>* track_;
    host_chunk* items_[8] = {};
    usize count_ = 0;
};

// A writer that counts every call.
class host_writer final : public stream_writer {
  public:
    void write(const void*, usize, abort_callback&) override { ++calls; }

    int calls = 0;
};

// Calls as text, entries separated by commas, cut when full: a check can then
// show the whole sequence.
class call_log {
  public:
    void entry(const char* text); // starts the next entry
    void put(const char* text);   // more of the current one
    void put(u64 v);
    const char* text() const { return text_; }
    void clear();

  private:
    char text_[400] = {};
    usize length_ = 0;
};

// A preset handed over, as one log entry: its level, or what keeps it from
// being one of this DSP's. Its owner comes back by value, through the hidden
// pointer, from the component's own preset object.
void note_preset(call_log& log, const char* call, const dsp_preset& preset);

// A reader over a stored block, behaving as the player's. This host has no
// runtime to throw with, so a raise ends the calling thread from inside the
// call instead (ExitThread unwinds nothing, and the player's exception would
// pass through the component's frames without stopping either): run the call
// that reads on a thread of its own and look at its exit code. Every call is
// logged as text, one entry per call, so that a check can show the whole
// sequence.
class host_reader final : public stream_reader {
  public:
    static constexpr u32 raised = 0xE06D7363; // the code of a Microsoft C++ exception

    host_reader(const u8* block, usize size) : block_(block), size_(size) {}

    usize read(void* buffer, usize bytes, abort_callback& abort) override;
    void read_exactly(void* buffer, usize bytes, abort_callback& abort) override;
    u64 skip(u64 bytes, abort_callback& abort) override;
    void skip_exactly(u64 bytes, abort_callback& abort) override;

    // Past the player's four slots. A call that lands here has arguments this
    // host cannot know, so it must not return: logged, it ends the thread.
    [[noreturn]] virtual void slot_4() { stray(4); }
    [[noreturn]] virtual void slot_5() { stray(5); }

    const char* log() const { return log_.text(); }
    int calls[6] = {}; // per slot

  private:
    u64 take(u64 bytes, void* into); // advances by up to `bytes`; how many it gave
    void take_exactly(u64 bytes, void* into);
    void note(int slot, const char* operation);
    void note(int slot, const char* operation, u64 bytes);
    void note_given(u64 given);
    [[noreturn]] void raise();
    [[noreturn]] void stray(int slot);

    const u8* block_;
    usize size_;
    usize at_ = 0;
    call_log log_;
};
