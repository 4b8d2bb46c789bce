// One block of interleaved audio as the host hands it over. The component
// only reads the format and writes the samples in place through data().
// Overloads get distinct names: Microsoft's compiler lays overloaded virtuals
// out in an order of its own, which would not match ours.
#pragma once

#include "platform.h"

class audio_chunk {
  public:
    virtual const audio_sample* data_const() const = 0;
    virtual audio_sample* data() = 0;
    virtual t_size get_data_size() const = 0; // capacity, in samples
    virtual void set_data_size(t_size samples) = 0;
    virtual unsigned get_sample_rate() const = 0;
    virtual void set_sample_rate(unsigned rate) = 0;
    virtual unsigned get_channels() const = 0;
    virtual unsigned get_channel_config() const = 0;
    virtual void set_channels(unsigned count, unsigned layout_mask) = 0;
    virtual t_size get_sample_count() const = 0; // frames: samples per channel
    virtual void set_sample_count(t_size frames) = 0;

  protected:
    ~audio_chunk() = default;
};

class dsp_chunk_list {
  public:
    virtual t_size get_count() const = 0;
    virtual audio_chunk* get_item(t_size index) const = 0;
    // Later items move down by one: the next item takes the removed one's index.
    virtual void remove_by_idx(t_size index) = 0;

  protected:
    ~dsp_chunk_list() = default;
};
