// The host's string receiver. The component only ever replaces a receiver's
// whole text, with UTF-8.
#pragma once

#include "platform.h"

namespace pfc {

class string_base {
  public:
    static constexpr t_size npos = ~t_size(0); // length up to the terminating zero

    virtual void add_string(const char* text, t_size length = npos) = 0;
    virtual const char* get_ptr() const = 0;
    virtual void set_string(const char* text, t_size length = npos) = 0;

  protected:
    ~string_base() = default;
};

} // namespace pfc
