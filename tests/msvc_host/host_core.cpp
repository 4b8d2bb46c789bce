/*
 * Answers the component in place of the player's core, one dialog at a time: offer sets the
 * scenario and wipes the notes, then find_class, count and create reply from it. The class
 * reference from the lookup is compared by address in the later calls. Calls from the component go
 * into one shared log, while references only move plain counts. The dark-mode service and object
 * note the state of the window when their count reaches 0, and check_dark_mode_let_go judges those
 * notes afterwards.
 */
#include "host_core.h"

#include "dialog_watch.h"

namespace {

// The class references the core hands out: only their addresses matter, and
// two elements of one array cannot share one.
const u8 class_references[2] = {};
const u8* const dark_mode_class = &class_references[0];
const u8* const manager_class = &class_references[1];

// `out` then holds one reference to `service`, and nothing of what it held.
bool hand_out(service_ref<service_base>& out, service_base& service) {
    if (out.ptr)
        out.ptr->service_release();
    out.ptr = &service;
    service.service_add_ref();
    return true;
}

} // namespace

int host_dark_mode_obj::service_release() {
    // Nothing is deleted at 0: the object lives in the core, so its notes can still be read
    // afterwards. Only a count of exactly 0 is noted; a release too many takes it to -1 and leaves
    // last_releases as it was.
    if (--count == 0) {
        ++last_releases;
        window_gone_at_last_release = window_gone(added);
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
        window_gone_at_last_release = window_gone(object_.added);
        // A snapshot, since the object may still be released later: if it is held once when this
        // count goes from 1 to 0, the value kept is 1 and check_dark_mode_let_go reports it.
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

bool host_dialog_manager::service_query(service_ref<service_base>&, const GUID&) {
    log_.entry("query the manager");
    return false;
}

void host_dialog_manager::add(HWND window) {
    log_.entry("manager add");
    added = window;
    visible_when_added = IsWindowVisible(window) != 0;
    // Four places: a fifth window is still logged and kept in added, but dialog_message would not
    // see it.
    if (registered_ < sizeof windows_ / sizeof windows_[0])
        windows_[registered_++] = window;
}

void host_dialog_manager::remove(HWND window) {
    log_.entry("manager remove");
    removed = window;
    live_when_removed = IsWindow(window) != 0;
    for (usize i = 0; i < registered_; ++i) {
        if (windows_[i] == window) {
            // The last window fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B. One place is freed per call, so a window added twice needs two removes.
            windows_[i] = windows_[--registered_];
            return;
        }
    }
    log_.put(" of a window not added");
}

// True means that a dialog has already processed the message, so the caller must not translate or
// dispatch it again.
bool host_dialog_manager::dialog_message(MSG& message) {
    for (usize i = 0; i < registered_; ++i)
        if (IsDialogMessageW(windows_[i], &message))
            return true;
    return false;
}

void host_dialog_manager::reset() {
    count = 0;
    added = removed = nullptr;
    visible_when_added = live_when_removed = false;
    registered_ = 0;
}

// To be called when the component holds no reference any more: the counts restart at 0, and a late
// release would take them to -1.
void host_core::offer(core_offer what, manager_offer manager_is) {
    offer_ = what;
    manager_offer_ = manager_is;
    log_.clear();
    object.reset();
    service.reset();
    manager.reset();
    service.hands_out_empty = what == core_offer::empty_object;
}

bool host_core::ours(const void* service_class) const {
    return service_class == dark_mode_class && offer_ != core_offer::no_class;
}

bool host_core::is_manager(const void* service_class) const {
    return service_class == manager_class && manager_offer_ == manager_offer::offered;
}

const void* host_core::find_class(const GUID& iid) {
    if (guid_equal(iid, modeless_dialog_manager_guid)) {
        log_.entry("find class modeless_dialog_manager");
        return manager_offer_ == manager_offer::offered ? manager_class : nullptr;
    }
    const bool dark_mode = guid_equal(iid, core_dark_mode_guid);
    log_.entry(dark_mode ? "find class coreDarkMode" : "find class of another GUID");
    return dark_mode && offer_ != core_offer::no_class ? dark_mode_class : nullptr;
}

usize host_core::count(const void* service_class) {
    if (is_manager(service_class)) {
        log_.entry("manager count");
        return 1;
    }
    log_.entry(ours(service_class) ? "count" : "count of another class");
    if (!ours(service_class))
        return 0;
    // create_fails and empty_object count 1 as well, so that the component goes on to the step
    // that lets it down.
    return offer_ == core_offer::count_0 ? 0 : offer_ == core_offer::count_2 ? 2 : 1;
}

bool host_core::create(service_ref<service_base>& out, const void* service_class, usize index) {
    if (is_manager(service_class)) {
        log_.entry("manager create ");
        log_.put(index);
        return index == 0 && hand_out(out, manager);
    }
    if (!ours(service_class)) {
        log_.entry("create of another class");
        return false;
    }
    log_.entry("create ");
    log_.put(index);
    // Refused only after the index is logged. With count_2, index 0 would still be served, so the
    // log shows whether the component stopped at the count.
    if (index != 0 || offer_ == core_offer::count_0 || offer_ == core_offer::create_fails)
        return false;
    return hand_out(out, service);
}

void check_dark_mode_let_go(checks& check, const host_core& core, HWND dialog) {
    check.same("add dialog got the dialog", core.object.added, dialog);
    check.that(core.object.live_when_added, "the window was live when added");
    check.that(!core.object.visible_when_added, "the window was not shown yet when added");
    // Exactly 1: 0 would mean that the object was never taken or never let go, 2 that it was taken
    // again after its last release.
    check.equal("times the object's count came down to 0", core.object.last_releases, 1);
    check.that(core.object.window_gone_at_last_release,
               "the object's last release came after the dialog was gone");
    check.equal("times the service's count came down to 0", core.service.last_releases, 1);
    check.that(core.service.window_gone_at_last_release,
               "the service's last release came after the dialog was gone");
    check.equal("references on the object at the service's last release",
                core.service.object_count_at_last_release, 0);
}
