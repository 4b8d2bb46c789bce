// The hand-off from the settings dialog to playing DSPs.
//
// The dialog publishes a cutoff; a slider release marks it pending; the next
// chunk any instance processes takes it up, and every other live instance
// follows with the same cutoff at its own next chunk. Audio threads only load
// and compare-exchange: no lock, no allocation, no waiting.
//
// The cutoff travels in the same 64-bit word as the state, as a float: every
// cutoff the dialog publishes (a level byte x 100) is exact in a float, and
// one word means a retune can never pair a pending state with a torn or newer
// cutoff.
#pragma once

#include <cstdint>

enum class live_state_value : std::int32_t { idle = 0, tracking = 1, pending = 2 };

// Writers: the dialog's side.
void live_retune_set_cutoff(double cutoff_hz); // the dialog opened; state unchanged
void live_retune_gesture();                    // the slider moves: withdraws a pending retune
void live_retune_release(double cutoff_hz);    // the slider was let go: retune pending

// Readers, for the dialog, tests and tools.
double live_cutoff_hz();
live_state_value live_state();

// A retune an instance has to apply: the cutoff and the publication it came
// from, so an instance can tell whether it has already applied it.
struct live_retune {
    double cutoff_hz;
    std::uint32_t serial;
};

// Audio side. Takes up a pending retune (state back to idle) and records it as
// the one every instance should follow. False when nothing is pending, or when
// the dialog changed the hand-off meanwhile (the next chunk looks again).
bool live_retune_take(live_retune& out);

// The last retune any instance took up (serial 0 before the first).
live_retune live_retune_latest();

// The cutoff the dialog side published last, with the serial a retune taking
// it up would carry: a retune with a newer serial was published later.
live_retune live_retune_published();

// Serials wrap; "newer" is decided on the difference, as for sequence numbers.
inline bool live_retune_newer(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}
