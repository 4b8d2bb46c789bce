// Waiting on another thread of a stress test without counting on its pace.
#pragma once

#include <chrono>
#include <thread>

// Only a thread gone stuck takes this long, however busy the machine.
constexpr std::chrono::seconds stuck_after(20);

// True once `done()` holds; false if it still does not after stuck_after.
template <class Condition> bool wait_until(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + stuck_after;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}
