// Tells, from the audio alone, when a playing instance was retuned and to
// which cutoff: the host contract offers no way to ask the component.
//
// A retune restarts both filters from silence, before a chunk's first
// sample, with a new first cutoff designed at the chunk's rate. So the
// observer replays the design it believes in alongside the instance; a chunk
// that departs from the replay is matched against a fresh design for every
// level a preset byte can hold, and the one that explains it is the retune.
// A retune during silence cannot be heard; it is reported with the first
// chunk that has sound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boost_model.h"
#include "host/platform.h"

class retune_observer {
  public:
    enum class verdict {
        unchanged,   // the chunk is what the current design gives
        retuned,     // the chunk starts a new design: see cutoff_hz()
        unexplained, // no level explains it; the observer stops judging
        lost,        // every chunk after an unexplained one
    };

    // The design the instance starts from: the preset's cutoff at the stream's rate.
    retune_observer(double first_cutoff_hz, unsigned rate);

    // One chunk as fed (`in`) and as returned (`out`), `channels` interleaved.
    verdict observe(const audio_sample* in, const audio_sample* out, std::size_t frames,
                    unsigned channels, unsigned rate);

    double cutoff_hz() const { return cutoff_hz_; }

  private:
    struct pair {
        model::channel left, right;
    };
    // The largest difference between `out` and `p` run over `in`; stops early
    // once it passes `give_up`. `p` is left after the chunk.
    static double departure(pair& p, const audio_sample* in, const audio_sample* out,
                            std::size_t frames, unsigned channels, double give_up);

    double cutoff_hz_;
    pair replay_;
    bool restarted_unheard_ = false; // restarted during silence, cutoff not yet heard
    bool lost_ = false;
};
