// How far a playback thread has got, in chunks, for the thread that hands
// the playing instance its edits and waits until each has been heard.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class played_chunks {
  public:
    // The playback thread, once a chunk has been played.
    void played() { ++count_; }
    // The playback thread, once it plays no more.
    void stopped() { stopped_ = true; }

    // Taken just after an edit was handed over.
    std::uint64_t mark() const { return count_.load(); }
    // Whether a chunk handed over after `mark` was taken has been played.
    bool heard_since(std::uint64_t mark) const {
        // The chunk under way at the mark may have started before the edit:
        // the one after it has not.
        return count_.load() >= mark + 2;
    }

    // Returns once a chunk handed over after this call has been played, the
    // playback has stopped, or `limit` has passed; false unless heard.
    bool wait_until_heard(std::chrono::milliseconds limit) const {
        const std::uint64_t at = mark();
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (!heard_since(at) && !stopped_.load() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return heard_since(at);
    }

  private:
    std::atomic<std::uint64_t> count_{0};
    std::atomic<bool> stopped_{false};
};
