// The host's streams and the errors they raise. The configuration block is
// read through a stream_reader whose "exactly" operations throw
// exception_io_data (or something derived from it) when the stream runs out.
#pragma once

#include <stdexcept>

#include "service.h"

class abort_callback;  // the host's; only ever passed on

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

class stream_reader : public service_base {
  public:
    virtual t_size read(void* buffer, t_size bytes, abort_callback& abort) = 0;
    virtual void read_object(void* buffer, t_size bytes, abort_callback& abort) = 0;
    virtual t_uint64 skip(t_uint64 bytes, abort_callback& abort) = 0;
    virtual void skip_object(t_uint64 bytes, abort_callback& abort) = 0;

  protected:
    ~stream_reader() = default;
};

class stream_writer : public service_base {
  public:
    virtual void write(const void* buffer, t_size bytes, abort_callback& abort) = 0;
    virtual void write_object(const void* buffer, t_size bytes, abort_callback& abort) = 0;

  protected:
    ~stream_writer() = default;
};
