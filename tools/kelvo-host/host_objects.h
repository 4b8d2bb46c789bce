// The host's side of the contract: the objects a player hands a component.
// Chunks, the chunk list, presets, string receivers, the configuration
// stream and the track handle, as this program implements them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/audio_chunk.h"
#include "host/dsp.h"
#include "host/stream.h"

// The host's abort object, laid out as the player's: is aborting, then the
// event to wait on. Nothing here is ever aborted.
class abort_callback final {
  public:
    virtual bool is_aborting() const { return false; }
    virtual void* get_abort_event() const { return nullptr; }
};

class host_chunk final : public audio_chunk {
  public:
    const audio_sample* data_const() const override { return samples_.data(); }
    audio_sample* data() override { return samples_.data(); }
    t_size get_data_size() const override { return samples_.size(); }
    void set_data_size(t_size samples) override { samples_.resize(samples); }
    unsigned get_sample_rate() const override { return rate_; }
    void set_sample_rate(unsigned rate) override { rate_ = rate; }
    unsigned get_channels() const override { return channels_; }
    unsigned get_channel_config() const override { return mask_; }
    void set_channels(unsigned count, unsigned mask) override {
        channels_ = count;
        mask_ = mask;
    }
    t_size get_sample_count() const override { return frames_; }
    void set_sample_count(t_size frames) override { frames_ = frames; }

    // Fills the chunk with `frames` frames of interleaved audio.
    void set(const audio_sample* samples, t_size frames, unsigned channels, unsigned rate,
             unsigned mask) {
        samples_.assign(samples, samples + frames * channels);
        frames_ = frames;
        channels_ = channels;
        rate_ = rate;
        mask_ = mask;
    }

  private:
    std::vector<audio_sample> samples_;
    t_size frames_ = 0;
    unsigned channels_ = 0;
    unsigned rate_ = 0;
    unsigned mask_ = 0;
};

class host_chunk_list final : public dsp_chunk_list {
  public:
    t_size get_count() const override { return items_.size(); }
    audio_chunk* get_item(t_size index) const override {
        return index < items_.size() ? items_[index] : nullptr;
    }
    void remove_by_idx(t_size index) override {
        if (index < items_.size())
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    void clear() { items_.clear(); }
    void add(audio_chunk* chunk) { items_.push_back(chunk); }

  private:
    std::vector<audio_chunk*> items_;
};

class host_preset final : public dsp_preset {
  public:
    host_preset() = default;
    host_preset(const GUID& owner, std::vector<unsigned char> data)
        : owner_(owner), data_(std::move(data)) {}

    GUID* get_owner_to(GUID* out) const override {
        *out = owner_;
        return out;
    }
    void set_owner(const GUID& owner) override { owner_ = owner; }
    const void* get_data() const override { return data_.data(); }
    t_size get_data_size() const override { return data_.size(); }
    void set_data(const void* data, t_size bytes) override {
        const auto* p = static_cast<const unsigned char*>(data);
        data_.assign(p, p + bytes);
    }
    void set_data_from_stream(stream_reader* stream, t_size bytes, abort_callback& abort) override {
        data_.assign(bytes, 0);
        stream->read_object(data_.data(), bytes, abort);
    }

    GUID owner() const { return owner_; }
    const std::vector<unsigned char>& bytes() const { return data_; }

  private:
    GUID owner_{};
    std::vector<unsigned char> data_;
};

class host_string final : public pfc::string_base {
  public:
    void add_string(const char* text, t_size length) override {
        text_.append(text, span(text, length));
    }
    const char* get_ptr() const override { return text_.c_str(); }
    void set_string(const char* text, t_size length) override {
        text_.assign(text, span(text, length));
    }
    const std::string& str() const { return text_; }

  private:
    // Up to `length` bytes, stopping early at a terminating zero.
    static t_size span(const char* text, t_size length) {
        t_size n = 0;
        while (n < length && text[n])
            ++n;
        return n;
    }
    std::string text_;
};

// The stored configuration block as a stream. Plain reads and skips give
// fewer bytes at the end; the "exactly" operations raise
// exception_io_data_truncation when the block runs out, as the player's do.
//
// Raising means throwing, unless the reader is given a way to leave: where a
// throw could not unwind through the component's frames (the x86 DLL has its
// own runtime and unwinder), the reader keeps the error for raised() and
// calls `leave`, which must not return (it ends the thread the call runs on).
class block_reader final : public stream_reader {
  public:
    using leave_function = void (*)();

    explicit block_reader(std::vector<unsigned char> bytes, leave_function leave = nullptr)
        : bytes_(std::move(bytes)), leave_(leave) {}

    t_size read(void* buffer, t_size bytes, abort_callback&) override {
        const t_size n = std::min(bytes, bytes_.size() - pos_);
        if (n)
            std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    void read_object(void* buffer, t_size bytes, abort_callback& abort) override {
        if (read(buffer, bytes, abort) != bytes)
            fall_short();
    }
    t_uint64 skip(t_uint64 bytes, abort_callback&) override {
        const t_uint64 n = std::min<t_uint64>(bytes, bytes_.size() - pos_);
        pos_ += static_cast<t_size>(n);
        return n;
    }
    void skip_object(t_uint64 bytes, abort_callback& abort) override {
        if (skip(bytes, abort) != bytes)
            fall_short();
    }

    // What an exact operation raised by leaving, if one did.
    const exception_io_data* raised() const { return raised_ ? &*raised_ : nullptr; }

  private:
    [[noreturn]] void fall_short() {
        if (!leave_)
            throw exception_io_data_truncation();
        raised_.emplace();
        leave_();
        std::abort(); // `leave` returned: nowhere left to go
    }

    std::vector<unsigned char> bytes_;
    t_size pos_ = 0;
    leave_function leave_;
    std::optional<exception_io_data_truncation> raised_;
};

// The track being played, as the component sees it: an opaque counted
// handle. The count lets the host see that every reference taken is returned.
class host_track final : public metadb_handle {
  public:
    int service_release() noexcept override { return --count_; }
    int service_add_ref() noexcept override { return ++count_; }
    bool service_query(service_ptr_t<service_base>&, const GUID&) override { return false; }
    int references() const { return count_; }

  private:
    std::atomic<int> count_{0};
};
