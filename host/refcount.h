// The reference count of a counted service. On Windows the player's own
// Interlocked functions; elsewhere std::atomic with the same semantics.
#pragma once

#ifdef _WIN32
#include <windows.h>

class refcount {
  public:
    int increment() noexcept { return static_cast<int>(InterlockedIncrement(&count_)); }
    int decrement() noexcept { return static_cast<int>(InterlockedDecrement(&count_)); }

  private:
    volatile LONG count_ = 0;
};
#else
#include <atomic>

class refcount {
  public:
    int increment() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    int decrement() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

  private:
    std::atomic<int> count_{0};
};
#endif
