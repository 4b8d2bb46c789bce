#include "module.h"

#include <cstring>
#include <string>

namespace {

HINSTANCE g_instance = nullptr;
foobar2000_api* g_core = nullptr; // the player's, valid for the module's lifetime
std::string g_file_name;          // a copy: the host's text need not outlive the call

class client_impl final : public foobar2000_client {
  public:
    t_uint32 get_version() override { return client_version; }
    service_factory_base* get_service_list() override { return service_factory_base::list_head(); }
    // The component has no configuration variables of its own: nothing to store.
    void get_config(stream_writer*, abort_callback&) override {}
    void set_config(stream_reader* reader, abort_callback& abort) override {
        read_configuration(reader, abort);
    }
    void set_library_path(const char*, const char* name) override { g_file_name = name; }
    void services_init(bool) override {}
    bool is_debug() override { return false; }
};

client_impl g_client;

} // namespace

const char* module_file_name() {
    return g_file_name.c_str();
}

HINSTANCE module_instance() {
    return g_instance;
}

foobar2000_api* module_core() {
    return g_core;
}

void read_configuration(stream_reader* reader, abort_callback& abort) {
    for (;;) {
        // Plain reads for the header: the player's reader gives fewer bytes
        // at the end and raises nothing, whereas its exact read would raise
        // an exception this module cannot catch. A short header is the end.
        unsigned char header[16 + 4];
        if (reader->read(header, 16, abort) != 16)
            return;
        if (reader->read(header + 16, 4, abort) != 4)
            return;
        const t_uint64 size = t_uint64(header[16]) | t_uint64(header[17]) << 8 |
                              t_uint64(header[18]) << 16 | t_uint64(header[19]) << 24;
        // No variable of ours carries this GUID. A record cut short makes the
        // skip raise, and that is meant to reach the host: the block is damaged.
        reader->skip_object(size, abort);
    }
}

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* core, HINSTANCE instance) {
    g_core = core;
    g_instance = instance;
    return &g_client;
}
