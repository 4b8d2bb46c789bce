// Tells, from the audio alone, when a playing instance took a new design and
// to which cutoff: the host contract offers no way to ask the component.
//
// A new design lands before a chunk's first sample, its first cutoff designed
// at the chunk's rate, in one of two ways: a module-wide retune restarts both
// filters from silence, an applied preset carries on from their histories.
// So the observer replays the design it believes in alongside the instance; a
// chunk that departs from the replay is matched against a fresh design for
// every level a preset byte can hold, restarted and carried on, and the one
// that explains it is the retune. Silence out of silence in tells nothing of
// the design, only that the histories are silent; a retune made then is
// reported with the first chunk that has sound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boost_model.h"
#include "host/platform.h"

class retune_observer {
  public:
    enum class verdict {
        unchanged,   // the chunk is what the current design gives
        retuned,     // the chunk starts a new design: see cutoff_hz() and start()
        unexplained, // no level explains it; the observer stops judging
        lost,        // every chunk after an unexplained one
    };
    // How the last retune met the filters' histories.
    enum class start {
        restarted,    // from silence, as a module-wide retune does
        carried_on,   // from the histories, as an applied preset does
        from_silence, // the histories were silent, or too quiet to tell the two apart
    };

    // The design the instance starts from: the preset's cutoff at the stream's rate.
    retune_observer(double first_cutoff_hz, unsigned rate);

    // One chunk as fed (`in`) and as returned (`out`), `channels` interleaved.
    verdict observe(const audio_sample* in, const audio_sample* out, std::size_t frames,
                    unsigned channels, unsigned rate);

    double cutoff_hz() const { return cutoff_hz_; }
    start how_started() const { return start_; }

  private:
    struct pair {
        model::channel left, right;
    };
    // The largest difference between `out` and `p` run over `in`; stops early
    // once it passes `give_up`. `p` is left after the chunk.
    static double departure(pair& p, const audio_sample* in, const audio_sample* out,
                            std::size_t frames, unsigned channels, double give_up);

    double cutoff_hz_;
    start start_ = start::restarted;
    pair replay_;
    bool lost_ = false;
};
