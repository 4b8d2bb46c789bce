// Work on a thread of its own: whatever the work throws is rethrown on the
// calling thread once that thread has ended.
#pragma once

#include <exception>
#include <thread>

template <class Work> void on_thread_of_its_own(Work&& work) {
    std::exception_ptr failure;
    std::thread thread([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// The player runs DSP instances on a playback thread of its own, not on the
// thread that made them; so does this program.
template <class Work> void on_playback_thread(Work&& work) {
    on_thread_of_its_own(work);
}
