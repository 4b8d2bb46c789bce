// The host's streams and the errors they raise. Neither stream is a service:
// the player's reader has exactly four operations and its writer one, with
// no release, add reference or query before them.
//
// The player's errors are its own compiler's exceptions, which no catch in
// this module can match; the classes below exist so that hosts built with
// this module's compiler (the tests, kelvo-host) can raise the same kinds.
// The component must not depend on catching one.
#pragma once

#include <stdexcept>

#include "platform.h"

class abort_callback; // the host's; only ever passed on

class exception_io : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class exception_io_data : public exception_io {
  public:
    exception_io_data() : exception_io("Unsupported format or corrupted file") {}
    using exception_io::exception_io;
};

class exception_io_data_truncation : public exception_io_data {
  public:
    exception_io_data_truncation() : exception_io_data("Unexpected end of file") {}
};

class stream_reader {
  public:
    // The bytes given; fewer than asked only at the end of the stream, which
    // is not an error and raises nothing.
    virtual t_size read(void* buffer, t_size bytes, abort_callback& abort) = 0;
    // Raises exception_io_data (or a type derived from it) when fewer remain.
    virtual void read_object(void* buffer, t_size bytes, abort_callback& abort) = 0;
    virtual t_uint64 skip(t_uint64 bytes, abort_callback& abort) = 0;
    virtual void skip_object(t_uint64 bytes, abort_callback& abort) = 0; // raises likewise

  protected:
    ~stream_reader() = default;
};

class stream_writer {
  public:
    virtual void write(const void* buffer, t_size bytes, abort_callback& abort) = 0;

  protected:
    ~stream_writer() = default;
};
