// The player runs DSP instances on a playback thread of its own, not on the
// thread that made them; so does this program. Whatever the work throws is
// rethrown on the calling thread once the playback thread has ended.
#pragma once

#include <exception>
#include <thread>

template <class Work> void on_playback_thread(Work&& work) {
    std::exception_ptr failure;
    std::thread playback([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    playback.join();
    if (failure)
        std::rethrow_exception(failure);
}
