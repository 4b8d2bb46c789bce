/*
 * Loads the component once, on the first call to component(), and shares the cached module,
 * export, client and entry with every later caller. Loading stops at the first missing piece, so
 * the fields after it stay null. hand_core() calls the cached export again but leaves the cached
 * client and entry unchanged.
 */
#include "component.h"

#include <commctrl.h>

#include <string>

#include "player_core.h"

namespace {

std::wstring beside_this_program(const wchar_t* file) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

loaded_component load() {
    loaded_component c;
    c.module = LoadLibraryW(beside_this_program(L"foo_dsp_kelvo.dll").c_str());
    if (!c.module)
        return c;
    c.get_interface = reinterpret_cast<get_interface_fn>(
        reinterpret_cast<void*>(GetProcAddress(c.module, "foobar2000_get_interface")));
    if (!c.get_interface)
        return c;
    c.client = c.get_interface(reinterpret_cast<foobar2000_api*>(test_core()), c.module);
    for (service_factory_base* f = c.client->get_service_list(); f; f = f->next()) {
        if (!guid_equal(f->interface_guid(), dsp_entry::class_guid))
            continue;
        service_ptr_t<service_base> service;
        f->instance_create(service);
        service_ptr_t<service_base> asked;
        if (service && service->service_query(asked, dsp_entry::class_guid))
            c.entry = static_cast<dsp_entry*>(asked.get()); // static: it outlives the reference
        // Stops at the first factory of this class even when its query fails, leaving entry null.
        break;
    }
    return c;
}

} // namespace

const loaded_component& component() {
    static const loaded_component c = load();
    return c;
}

dsp_entry& entry() {
    // Callers must know that component().entry is non-null.
    return *component().entry;
}

void hand_core(bool given) {
    component().get_interface(given ? reinterpret_cast<foobar2000_api*>(test_core()) : nullptr,
                              component().module);
}

bool provide_common_controls() {
    // The reference is kept, so the registered window classes outlive this call.
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    if (!comctl)
        return false;
    using init_fn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = reinterpret_cast<init_fn>(
        reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
    return init && init(&icc);
}
