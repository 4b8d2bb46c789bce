#include "live_retune.h"

#include <atomic>
#include <cstring>

namespace {

// live word: cutoff float bits (63..32) | serial (31..2) | state (1..0).
// Every write of the cutoff takes a new serial, so a compare-exchange that
// succeeds proves the cutoff it read is the one published with the state.
// latest word: cutoff float bits (63..32) | serial of that retune (31..0).
constexpr std::uint64_t state_mask = 3;
constexpr std::uint32_t serial_step = 4;

std::uint32_t float_bits(double v) {
    const float f = static_cast<float>(v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

double bits_float(std::uint64_t word) {
    const std::uint32_t bits = static_cast<std::uint32_t>(word >> 32);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

constexpr std::uint64_t initial_cutoff_bits = 0x447a0000; // 1000.0f

std::atomic<std::uint64_t> live_word{initial_cutoff_bits << 32};
std::atomic<std::uint64_t> latest_word{0};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the audio thread must never wait on a lock");

std::uint32_t serial_of(std::uint64_t word) {
    return static_cast<std::uint32_t>(word) & ~static_cast<std::uint32_t>(state_mask);
}

// Publishes a new word built from the current one; the dialog is the only
// writer in practice, but the loop keeps concurrent writers honest too.
template <class Make> void publish(Make make) {
    std::uint64_t old = live_word.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t next = make(old);
        if (live_word.compare_exchange_weak(old, next, std::memory_order_release,
                                            std::memory_order_relaxed))
            return;
    }
}

std::uint64_t make_word(std::uint32_t cutoff_bits, std::uint32_t serial, live_state_value state) {
    return (std::uint64_t(cutoff_bits) << 32) | serial | std::uint64_t(state);
}

// Serial 0 means "none yet"; a wrapped serial of 0 is published as 1.
std::uint32_t retune_serial(std::uint64_t word) {
    return serial_of(word) | (serial_of(word) == 0 ? 1u : 0u);
}

} // namespace

void live_retune_set_cutoff(double cutoff_hz) {
    const std::uint32_t bits = float_bits(cutoff_hz);
    publish([bits](std::uint64_t old) {
        return make_word(bits, serial_of(old) + serial_step,
                         static_cast<live_state_value>(old & state_mask));
    });
}

void live_retune_gesture() {
    publish([](std::uint64_t old) {
        return (old & ~state_mask) | std::uint64_t(live_state_value::tracking);
    });
}

void live_retune_release(double cutoff_hz) {
    const std::uint32_t bits = float_bits(cutoff_hz);
    publish([bits](std::uint64_t old) {
        return make_word(bits, serial_of(old) + serial_step, live_state_value::pending);
    });
}

double live_cutoff_hz() {
    return bits_float(live_word.load(std::memory_order_acquire));
}

live_state_value live_state() {
    return static_cast<live_state_value>(live_word.load(std::memory_order_acquire) & state_mask);
}

bool live_retune_take(live_retune& out) {
    std::uint64_t word = live_word.load(std::memory_order_acquire);
    if ((word & state_mask) != std::uint64_t(live_state_value::pending))
        return false;
    const std::uint64_t idle = word & ~state_mask;
    if (!live_word.compare_exchange_strong(word, idle, std::memory_order_acq_rel,
                                           std::memory_order_relaxed))
        return false;
    const std::uint32_t serial = retune_serial(word);
    out = live_retune{bits_float(word), serial};
    const std::uint64_t latest = (word & 0xffffffff00000000ull) | serial;
    std::uint64_t old = latest_word.load(std::memory_order_relaxed);
    // Two instances may take up two retunes in quick succession; the newer wins.
    while ((old == 0 || live_retune_newer(serial, static_cast<std::uint32_t>(old))) &&
           !latest_word.compare_exchange_weak(old, latest, std::memory_order_release,
                                              std::memory_order_relaxed)) {
    }
    return true;
}

live_retune live_retune_latest() {
    const std::uint64_t word = latest_word.load(std::memory_order_acquire);
    return live_retune{bits_float(word), static_cast<std::uint32_t>(word)};
}

live_retune live_retune_published() {
    const std::uint64_t word = live_word.load(std::memory_order_acquire);
    return live_retune{bits_float(word), retune_serial(word)};
}
