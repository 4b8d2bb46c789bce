/*
 * Doubles of the player's core, dark-mode service and dialog manager, each a static object that
 * writes what it is asked into one of two shared logs. A component goes from find_class through
 * count and create to a service, and from the dark-mode service on to the hooks object. The chosen
 * offer makes one of those steps fail, while the manager is switched on and off separately.
 * Reference counts live in the logs, so a count of zero is recorded and destroys nothing, and both
 * resets carry the counts over.
 */
#include "player_core.h"

#include <algorithm>
#include <cstring>

namespace {

core_offer offered = core_offer::dark_mode;
dark_mode_log log;
char dark_mode_class; // its address is the class reference the core hands out

bool manager_offered = true;
dialog_manager_log manager_log;
// Kept apart from the manager's log, so a reset of that log leaves the windows registered.
std::vector<HWND> registered;
char manager_class;

bool same_guid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every dialog handed to dark mode is gone (two may be up at once).
bool dialog_gone() {
    // The empty case is tested first because none_of is true for an empty list: a release before
    // any dialog was added must not count as one after the end.
    return !log.dialogs_added.empty() &&
           std::none_of(log.dialogs_added.begin(), log.dialogs_added.end(), IsWindow);
}

class hooks final : public player::dark_mode_obj {
  public:
    int release() override {
        if (--log.object_references == 0)
            log.last_release_after_end = dialog_gone();
        return log.object_references;
    }
    int add_ref() override { return ++log.object_references; }
    // The comma operator counts the call and then yields the fixed answer; the holder stays
    // untouched.
    bool query(player::holder&, const GUID&) override { return ++log.other_object_calls, false; }
    void add_control_auto(HWND) override { ++log.other_object_calls; }
    void add_dialog(HWND dialog) override {
        log.dialogs_added.push_back(dialog);
        log.visible_when_added = IsWindowVisible(dialog) != FALSE;
    }
    void add_controls(HWND) override { ++log.other_object_calls; }
    void set_dark(bool) override { ++log.other_object_calls; }
    bool is_dark() override { return ++log.other_object_calls, true; }
} the_hooks;

class dark_mode_service final : public player::dark_mode {
  public:
    int release() override {
        if (--log.service_references == 0) {
            ++log.service_last_releases;
            log.service_released_after_end = dialog_gone();
            // Zero here means the hooks object was given back before the service; 1 means one
            // reference to it was still out.
            log.objects_held_at_service_release = log.object_references;
        }
        return log.service_references;
    }
    int add_ref() override { return ++log.service_references; }
    bool query(player::holder&, const GUID&) override { return false; }
    player::holder* create(player::holder* out, bool) override {
        ++log.creates_with_flag;
        return hand_out(out);
    }
    player::holder* create_auto(player::holder* out) override {
        ++log.create_autos;
        return hand_out(out);
    }

  private:
    // Constructs the holder in place, as the player's compiler does: what
    // the memory held before is not looked at.
    static player::holder* hand_out(player::holder* out) {
        out->ptr = nullptr;
        // For null_object the holder stays empty and no reference is counted, so there is nothing
        // for the caller to give back.
        if (offered != core_offer::null_object) {
            out->ptr = &the_hooks;
            the_hooks.add_ref();
        }
        return out;
    }
} the_service;

class dialog_manager final : public player::modeless_dialog_manager {
  public:
    int release() override { return --manager_log.references; }
    int add_ref() override { return ++manager_log.references; }
    bool query(player::holder&, const GUID&) override { return ++manager_log.other_calls, false; }
    void add(HWND window) override {
        manager_log.added.push_back(window);
        // Accumulates with |=, so one window already visible keeps the flag set until the next
        // reset, whatever later windows do.
        manager_log.shown_when_added |= IsWindowVisible(window) != FALSE;
        manager_log.threads.push_back(GetCurrentThreadId());
        registered.push_back(window);
    }
    void remove(HWND window) override {
        manager_log.removed.push_back(window);
        manager_log.gone_when_removed |= !IsWindow(window);
        manager_log.threads.push_back(GetCurrentThreadId());
        // Removes every entry equal to the handle: a window added twice is gone after one remove,
        // and an unknown handle changes nothing.
        registered.erase(std::remove(registered.begin(), registered.end(), window),
                         registered.end());
    }
} the_manager;

// Create's assignment into the caller's holder: the new reference first.
void hand_over(player::holder& out, player::service& service) {
    // If the holder already has this same service as its sole reference, the count goes 1, 2, 1.
    // Releasing first would take it through 0 and log a last release that did not happen.
    service.add_ref();
    if (out.ptr)
        out.ptr->release();
    out.ptr = &service;
}

class core final : public player::core {
  public:
    const void* find_class(const GUID& iid) override {
        // Answered before the dark-mode part, so a lookup of the manager leaves no entry in the
        // dark-mode log.
        if (same_guid(iid, dialog_manager_guid)) {
            ++manager_log.classes_found;
            return manager_offered ? &manager_class : nullptr;
        }
        log.classes_found.push_back(iid);
        if (offered == core_offer::no_class || !same_guid(iid, core_dark_mode_guid))
            return nullptr;
        return &dark_mode_class;
    }
    bool create(player::holder& out, const void* service_class, std::size_t index) override {
        if (service_class == &manager_class) {
            manager_log.created.push_back(index);
            // One manager exists, so index 0 is the valid one; other indexes are logged and leave
            // the holder as it was.
            if (index != 0)
                return false;
            hand_over(out, the_manager);
            return true;
        }
        log.created.push_back(index);
        if (offered == core_offer::create_fails || service_class != &dark_mode_class || index != 0)
            return false;
        hand_over(out, the_service);
        return true;
    }
    std::size_t count(const void* service_class) override {
        if (service_class == &manager_class)
            return ++manager_log.counts, 1;
        ++log.counts;
        if (service_class != &dark_mode_class)
            return 0;
        switch (offered) {
        case core_offer::count_0:
            return 0;
        case core_offer::count_2:
            return 2;
        // Includes create_fails and null_object, which must pass the count so that the failure
        // shows up in the later step they are meant for.
        default:
            return 1;
        }
    }
    HWND main_window() override { return ++log.other_core_calls, nullptr; }
    bool assert_main_thread() override { return ++log.other_core_calls, true; }
    bool is_main_thread() override { return ++log.other_core_calls, true; }
    bool is_shutting_down() override { return ++log.other_core_calls, false; }
    const char* profile_path() override { return ++log.other_core_calls, "Z:\\tmp\\"; }
    bool is_initializing() override { return ++log.other_core_calls, false; }
    bool is_portable_mode() override { return ++log.other_core_calls, false; }
    bool is_quiet_mode() override { return ++log.other_core_calls, false; }
} the_core;

} // namespace

player::core* test_core() {
    return &the_core;
}

void offer(core_offer what) {
    offered = what;
}

bool dark_mode_offered() {
    return offered == core_offer::dark_mode;
}

void reset_dark_mode_log() {
    // For example, with one service reference held, a reset empties the lists and leaves
    // service_references at 1, so the later release brings it to 0 and not to -1.
    const int services = log.service_references, objects = log.object_references;
    log = dark_mode_log{};
    // References still held are not forgiven by a reset.
    log.service_references = services;
    log.object_references = objects;
}

dark_mode_log dark_mode_calls() {
    // A copy: calls made afterwards don't show up in it.
    return log;
}

void offer_dialog_manager(bool offered) {
    // The parameter hides the file's own `offered`, so the dark-mode choice is not touched here.
    manager_offered = offered;
}

bool dialog_manager_offered() {
    return manager_offered;
}

void reset_dialog_manager_log() {
    const int references = manager_log.references;
    manager_log = dialog_manager_log{};
    manager_log.references = references;
}

dialog_manager_log dialog_manager_calls() {
    return manager_log;
}

std::vector<HWND> registered_dialogs() {
    return registered;
}
