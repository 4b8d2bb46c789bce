// The client object: the one thing the exported entry point returns, and
// the host's way in to everything else the module offers.
#pragma once

#include "core_api.h"
#include "service_factory.h"
#include "stream.h"

class foobar2000_client {
  public:
    virtual t_uint32 get_version() = 0;
    virtual service_factory_base* get_service_list() = 0;
    virtual void get_config(stream_writer* writer, abort_callback& abort) = 0;
    virtual void set_config(stream_reader* reader, abort_callback& abort) = 0;
    virtual void set_library_path(const char* path, const char* name) = 0;
    virtual void services_init(bool initialised) = 0;
    virtual bool is_debug() = 0;

  protected:
    ~foobar2000_client() = default;
};

// Reads the host's stored configuration block record by record and skips
// every record: the component keeps no configuration variables. A stream
// that ends inside a record header ends reading quietly.
void read_configuration(stream_reader* reader, abort_callback& abort);

// The module's instance handle, as the entry point received it.
HINSTANCE module_instance();

// The player's core interface, as the entry point received it (null before,
// or from a host that has none to give).
foobar2000_api* module_core();
