// What the playing side hears of the live retune, told from a DSP's output:
// after a redesign a filter restarts from silence, so a chunk that opens
// with an impulse shows the fresh design's impulse response, which names its
// cutoff. The component's module-wide retune state is only reachable this
// way, as for the player.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/dsp.h"

// The cutoff (a level x 100 Hz) whose fresh design at `rate` yields this
// impulse response on channel 0 of interleaved stereo `samples`; NaN if none.
double cutoff_of_impulse_response(const audio_sample* samples, unsigned frames, double rate);

// Takes up a pending retune the way a DSP created now would, at its first
// chunk, and returns its cutoff; nullopt when none is pending. Taking it up
// ends it, as playback would.
std::optional<double> take_pending_retune(dsp_entry& entry);

// Plays a DSP made from a preset of `level` on a thread of its own, one
// chunk every few milliseconds, and notes every redesign it hears.
class audio_thread {
  public:
    audio_thread(dsp_entry& entry, unsigned char level);
    ~audio_thread();
    audio_thread(const audio_thread&) = delete;
    audio_thread& operator=(const audio_thread&) = delete;

    // The cutoffs of the redesigns heard so far, in order (NaN: unknown).
    std::vector<double> retunes() const;
    unsigned chunks() const { return chunks_; }

  private:
    void play(service_ptr_t<dsp> instance, double cutoff);

    mutable std::mutex mutex_;
    std::vector<double> retunes_;
    std::atomic<unsigned> chunks_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
