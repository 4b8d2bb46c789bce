// Host-side stand-ins for the tests: chunks, chunk lists, presets, string
// receivers and streams that behave as the player's do, and record what the
// component does with them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "host/audio_chunk.h"
#include "host/dsp.h"
#include "host/stream.h"
#include "tools/kelvo-host/host_objects.h"

// The API level the component must report: the oldest the player loads, 80
// on the 64-bit edition and 72 on the 32-bit one (71 is refused by both).
#ifdef _WIN64
constexpr t_uint32 player_api_level = 80;
#else
constexpr t_uint32 player_api_level = 72;
#endif

class fake_chunk final : public audio_chunk {
  public:
    fake_chunk(unsigned channels, unsigned rate, std::vector<audio_sample> samples)
        : channels_(channels), rate_(rate), samples_(std::move(samples)),
          frames_(channels ? samples_.size() / channels : 0) {}

    const audio_sample* data_const() const override { return samples_.data(); }
    audio_sample* data() override { return samples_.data(); }
    t_size get_data_size() const override { return samples_.size(); }
    void set_data_size(t_size n) override { samples_.resize(n); }
    unsigned get_sample_rate() const override { return rate_; }
    void set_sample_rate(unsigned r) override { rate_ = r; }
    unsigned get_channels() const override { return channels_; }
    unsigned get_channel_config() const override { return 0; }
    void set_channels(unsigned c, unsigned) override { channels_ = c; }
    t_size get_sample_count() const override { return frames_; }
    void set_sample_count(t_size n) override { frames_ = n; }

    std::vector<audio_sample>& samples() { return samples_; }

  private:
    unsigned channels_;
    unsigned rate_;
    std::vector<audio_sample> samples_;
    t_size frames_;
};

class fake_chunk_list final : public dsp_chunk_list {
  public:
    void add(fake_chunk* c) { items_.push_back(c); }
    t_size get_count() const override { return items_.size(); }
    audio_chunk* get_item(t_size i) const override {
        return i < items_.size() ? items_[i] : nullptr;
    }
    void remove_by_idx(t_size i) override {
        removed_.push_back(i);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const std::vector<fake_chunk*>& items() const { return items_; }
    const std::vector<t_size>& removed() const { return removed_; }

  private:
    std::vector<fake_chunk*> items_;
    std::vector<t_size> removed_;
};

// The host program's preset is exactly what the tests need.
using fake_preset = host_preset;

class fake_string final : public pfc::string_base {
  public:
    void add_string(const char* t, t_size n) override { text_.append(t, length(t, n)); }
    const char* get_ptr() const override { return text_.c_str(); }
    void set_string(const char* t, t_size n) override { text_.assign(t, length(t, n)); }
    const std::string& text() const { return text_; }

  private:
    static t_size length(const char* t, t_size n) {
        t_size i = 0;
        while (i < n && t[i])
            ++i;
        return i;
    }
    std::string text_ = "(untouched)";
};

// A counted host object, to see the references the component takes.
class fake_service final : public metadb_handle {
  public:
    int service_release() noexcept override { return --count; }
    int service_add_ref() noexcept override { return ++count; }
    bool service_query(service_ptr_t<service_base>&, const GUID&) override { return false; }
    int count = 1;
};

// A configuration block as the host's stream serves it: read gives fewer
// bytes at the end; the "exactly" operations throw
// exception_io_data_truncation when the bytes run out, which in the player
// no catch of the component could match.
class fake_reader final : public stream_reader {
  public:
    explicit fake_reader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    t_size read(void* buffer, t_size n, abort_callback&) override {
        const t_size k = std::min<t_size>(n, bytes_.size() - pos_);
        std::copy(bytes_.begin() + pos_, bytes_.begin() + pos_ + k,
                  static_cast<unsigned char*>(buffer));
        pos_ += k;
        return k;
    }
    void read_object(void* buffer, t_size n, abort_callback& a) override {
        ++exact_reads;
        if (read(buffer, n, a) != n)
            throw exception_io_data_truncation();
    }
    t_uint64 skip(t_uint64 n, abort_callback&) override {
        const t_uint64 k = std::min<t_uint64>(n, bytes_.size() - pos_);
        pos_ += static_cast<t_size>(k);
        skips.push_back(n);
        return k;
    }
    void skip_object(t_uint64 n, abort_callback& a) override {
        if (skip(n, a) != n)
            throw exception_io_data_truncation();
    }

    std::vector<t_uint64> skips;
    int exact_reads = 0;
    t_size position() const { return pos_; }

  private:
    std::vector<unsigned char> bytes_;
    t_size pos_ = 0;
};

// A writer that counts every call made on it: the component must make none.
class strict_writer final : public stream_writer {
  public:
    void write(const void*, t_size, abort_callback&) override { ++calls; }
    int calls = 0;
};
