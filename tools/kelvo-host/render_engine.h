// Plays a stream of frames through one DSP instance as a player does: chunk
// lists of a fixed number of frames, one run (or run v2) call each, then the end of
// playback. What the chain returns goes to a sink; what it removed is counted.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/dsp.h"

struct stream_format {
    unsigned channels = 0;
    unsigned rate = 0;
    std::uint32_t channel_mask = 0;
};

class frame_source {
  public:
    // Up to `frames` interleaved frames into `out`; 0 at the end.
    virtual std::size_t read(audio_sample* out, std::size_t frames) = 0;

  protected:
    ~frame_source() = default;
};

class frame_sink {
  public:
    virtual void write(const audio_sample* samples, std::size_t frames) = 0;

  protected:
    ~frame_sink() = default;
};

// A source over samples held in memory.
class memory_source final : public frame_source {
  public:
    memory_source(const std::vector<audio_sample>& samples, unsigned channels)
        : samples_(samples), channels_(channels) {}
    std::size_t read(audio_sample* out, std::size_t frames) override;

  private:
    const std::vector<audio_sample>& samples_;
    unsigned channels_;
    std::size_t pos_ = 0; // in samples
};

// A sink that keeps everything in memory.
class memory_sink final : public frame_sink {
  public:
    explicit memory_sink(unsigned channels) : channels_(channels) {}
    void write(const audio_sample* samples, std::size_t frames) override {
        data.insert(data.end(), samples, samples + frames * channels_);
    }
    std::vector<audio_sample> data;

  private:
    unsigned channels_;
};

// Runs an instance the way the player does: through run v2, with the
// player's abort object, when the instance answers dsp_v2; through run
// otherwise.
class player_run {
  public:
    explicit player_run(dsp& instance);
    void operator()(dsp_chunk_list* list, const metadb_handle_ptr& track, int flags) const;

  private:
    dsp& instance_;
    service_ptr_t<dsp_v2> v2_;
};

struct render_counts {
    std::uint64_t chunks_in = 0, chunks_out = 0;
    std::uint64_t frames_in = 0, frames_out = 0;
};

// Called after every chunk with the frames fed so far; may throw to stop.
using render_progress = std::function<void(std::uint64_t frames_done)>;

// Feeds the whole source through `instance`. A returned chunk whose channel
// count or rate differ from the stream's cannot go into one output file: that
// throws std::runtime_error.
render_counts render_stream(dsp& instance, const stream_format& format, frame_source& source,
                            frame_sink& sink, std::size_t chunk_frames,
                            const render_progress& progress = {});
