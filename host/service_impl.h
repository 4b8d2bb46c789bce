// The two ways a service object lives: counted and destroyed by its last
// release (service_impl_t), or static for the module's lifetime, counting
// nothing (service_impl_single_t).
#pragma once

#include <utility>

#include "refcount.h"

template <class T> class service_impl_t final : public T {
  public:
    template <class... Args>
    explicit service_impl_t(Args&&... args) : T(std::forward<Args>(args)...) {}

    int service_release() noexcept override {
        const int n = count_.decrement();
        if (n == 0)
            delete this;
        return n;
    }
    int service_add_ref() noexcept override { return count_.increment(); }

  private:
    refcount count_;
};

template <class T> class service_impl_single_t : public T {
  public:
    using T::T;
    int service_release() noexcept override { return 1; }
    int service_add_ref() noexcept override { return 1; }
};
