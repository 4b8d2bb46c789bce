#include "host_core.h"

namespace {

// The class reference the core hands out: only its address matters.
const u8 dark_mode_class = 0;

} // namespace

int host_dark_mode_obj::service_release() {
    if (--count == 0) {
        ++last_releases;
        window_gone_at_last_release = !IsWindow(added);
    }
    return count;
}

bool host_dark_mode_obj::service_query(service_ref<service_base>&, const GUID&) {
    log_.entry("query the object");
    return false;
}

void host_dark_mode_obj::add_dialog(HWND dialog) {
    log_.entry("add dialog");
    added = dialog;
    live_when_added = IsWindow(dialog) != 0;
    visible_when_added = IsWindowVisible(dialog) != 0;
}

bool host_dark_mode_obj::is_dark() {
    log_.entry("is dark");
    return false;
}

void host_dark_mode_obj::reset() {
    count = 0;
    added = nullptr;
    live_when_added = visible_when_added = false;
    last_releases = 0;
    window_gone_at_last_release = false;
}

int host_dark_mode::service_release() {
    if (--count == 0) {
        ++last_releases;
        window_gone_at_last_release = !IsWindow(object_.added);
        object_count_at_last_release = object_.count;
    }
    return count;
}

void host_dark_mode::reset() {
    count = 0;
    last_releases = 0;
    window_gone_at_last_release = false;
    object_count_at_last_release = 0;
}

bool host_dark_mode::service_query(service_ref<service_base>&, const GUID&) {
    log_.entry("query the service");
    return false;
}

service_holder<coreDarkModeObj> host_dark_mode::create(bool) {
    log_.entry("create (bool)");
    return service_holder<coreDarkModeObj>(nullptr);
}

// Constructed right where the caller's hidden pointer says, owning one
// reference: no copy is made on the way out.
service_holder<coreDarkModeObj> host_dark_mode::create_auto() {
    log_.entry("create auto");
    return service_holder<coreDarkModeObj>(hands_out_empty ? nullptr : &object_);
}

void host_core::offer(core_offer what) {
    offer_ = what;
    log_.clear();
    object.reset();
    service.reset();
    service.hands_out_empty = what == core_offer::empty_object;
}

bool host_core::ours(const void* service_class) const {
    return service_class == &dark_mode_class && offer_ != core_offer::no_class;
}

const void* host_core::find_class(const GUID& iid) {
    const bool dark_mode = guid_equal(iid, core_dark_mode_guid);
    log_.entry(dark_mode ? "find class coreDarkMode" : "find class of another GUID");
    return dark_mode && offer_ != core_offer::no_class ? &dark_mode_class : nullptr;
}

usize host_core::count(const void* service_class) {
    log_.entry(ours(service_class) ? "count" : "count of another class");
    if (!ours(service_class))
        return 0;
    return offer_ == core_offer::count_0 ? 0 : offer_ == core_offer::count_2 ? 2 : 1;
}

bool host_core::create(service_ref<service_base>& out, const void* service_class, usize index) {
    if (!ours(service_class)) {
        log_.entry("create of another class");
        return false;
    }
    log_.entry("create ");
    log_.put(index);
    if (index != 0 || offer_ == core_offer::count_0 || offer_ == core_offer::create_fails)
        return false;
    if (out.ptr)
        out.ptr->service_release();
    out.ptr = &service;
    service.service_add_ref();
    return true;
}
