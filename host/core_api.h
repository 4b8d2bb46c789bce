// The player's core interface: the first argument of the exported entry
// point, valid for the module's lifetime. It is not a service (no release,
// add reference or query before its operations). Through it a component
// finds the player's own services by the interface they serve.
#pragma once

#include "service.h"

class foobar2000_api {
  public:
    // A reference to the class of services that serve `iid`; null when the
    // player has none (an older player, say).
    virtual const void* find_class(const GUID& iid) = 0;
    // Stores service number `index` of that class in `out`, which then owns
    // one reference.
    virtual bool create(service_ptr_t<service_base>& out, const void* service_class,
                        t_size index) = 0;
    virtual t_size count(const void* service_class) = 0;
    virtual HWND main_window() = 0;
    virtual bool assert_main_thread() = 0;
    virtual bool is_main_thread() = 0;
    virtual bool is_shutting_down() = 0;
    virtual const char* profile_path() = 0;
    virtual bool is_initializing() = 0;
    virtual bool is_portable_mode() = 0;
    virtual bool is_quiet_mode() = 0;

  protected:
    ~foobar2000_api() = default;
};

// A service the player itself provides exactly once: its class must count
// one, and that one is number 0. Null (and nothing held) otherwise: no core,
// no such class, another count or a failed create. Call on the player's main
// thread, after services init.
template <class Interface> service_ptr_t<Interface> core_service(foobar2000_api* core) {
    if (!core)
        return nullptr;
    const void* service_class = core->find_class(Interface::class_guid);
    if (!service_class || core->count(service_class) != 1)
        return nullptr;
    service_ptr_t<service_base> made;
    if (!core->create(made, service_class, 0) || !made)
        return nullptr;
    // The class serves this interface, and single inheritance puts the
    // interface at the object's own address.
    return static_cast<Interface*>(made.get());
}
