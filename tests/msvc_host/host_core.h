// The player's core interface as this host provides it, with the dark-mode
// service and the modeless dialog manager behind it. What it offers is set
// before each dialog. Every call the component makes is logged as text (add
// reference and release are counted instead), so that a check compares the
// whole sequence at once.
#pragma once

#include "checks.h"
#include "contract_newer.h"
#include "host_objects.h"

// What the core has when the component looks up dark mode.
enum class core_offer {
    dark_mode,    // as player 2.0 and later have it
    no_class,     // an older player: no such class
    count_0,      // the class, but no service of it
    count_2,      // two services of it: not a core service
    create_fails, // create returns false
    empty_object, // create auto hands back an empty holder
};

// Whether the core has the modeless dialog manager, as today's players do.
enum class manager_offer { offered, no_class };

class host_dark_mode_obj final : public coreDarkModeObj {
  public:
    explicit host_dark_mode_obj(call_log& log) : log_(log) {}

    int service_release() override;
    int service_add_ref() override { return ++count; }
    bool service_query(service_ref<service_base>& out, const GUID& iid) override;
    void add_control_auto(HWND) override { log_.entry("add control auto"); }
    void add_dialog(HWND dialog) override;
    void add_controls(HWND) override { log_.entry("add controls"); }
    void set_dark_mode(bool) override { log_.entry("set dark mode"); }
    bool is_dark() override;

    void reset();

    int count = 0; // every reference is the component's
    HWND added = nullptr;
    bool live_when_added = false;
    bool visible_when_added = false;
    int last_releases = 0; // how often the count came down to 0
    bool window_gone_at_last_release = false;

  private:
    call_log& log_;
};

class host_dark_mode final : public coreDarkMode {
  public:
    host_dark_mode(call_log& log, host_dark_mode_obj& object) : log_(log), object_(object) {}

    int service_release() override;
    int service_add_ref() override { return ++count; }
    bool service_query(service_ref<service_base>& out, const GUID& iid) override;
    service_holder<coreDarkModeObj> create(bool dark) override;
    service_holder<coreDarkModeObj> create_auto() override;

    void reset();

    int count = 0;
    bool hands_out_empty = false;
    // When the count came down to 0: the player may tear down what the
    // service made with it, so the dialog and the object must be gone first.
    int last_releases = 0;
    bool window_gone_at_last_release = false;
    int object_count_at_last_release = 0;

  private:
    call_log& log_;
    host_dark_mode_obj& object_;
};

class host_dialog_manager final : public modeless_dialog_manager {
  public:
    explicit host_dialog_manager(call_log& log) : log_(log) {}

    int service_release() override { return --count; }
    int service_add_ref() override { return ++count; }
    bool service_query(service_ref<service_base>& out, const GUID& iid) override;
    void add(HWND window) override;
    void remove(HWND window) override;

    // What the player's message loop does with each message: one of a
    // window added here goes through IsDialogMessage, which may take it.
    bool dialog_message(MSG& message);
    usize registered() const { return registered_; }

    void reset();

    int count = 0;
    // The window of the last add, and of the last remove.
    HWND added = nullptr;
    bool visible_when_added = false;
    HWND removed = nullptr;
    bool live_when_removed = false;

  private:
    call_log& log_;
    HWND windows_[4] = {};
    usize registered_ = 0;
};

class host_core final : public foobar2000_api {
    call_log log_; // first: the objects below keep a reference to it

  public:
    host_core() : object(log_), service(log_, object), manager(log_) {}

    // Forgets what was asked before.
    void offer(core_offer what, manager_offer manager_is = manager_offer::offered);
    const char* log() const { return log_.text(); }

    const void* find_class(const GUID& iid) override;
    bool create(service_ref<service_base>& out, const void* service_class, usize index) override;
    usize count(const void* service_class) override;
    // The rest answers as the player's main thread would, and is logged: the
    // component needs none of it.
    HWND main_window() override { return needless("main window", HWND{}); }
    bool assert_main_thread() override { return needless("assert main thread", true); }
    bool is_main_thread() override { return needless("is main thread", true); }
    bool is_shutting_down() override { return needless("is shutting down", false); }
    const char* profile_path() override { return needless("profile path", "file://Z:\\"); }
    bool is_initializing() override { return needless("is initializing", false); }
    bool is_portable_mode() override { return needless("is portable mode", false); }
    bool is_quiet_mode() override { return needless("is quiet mode", false); }

    host_dark_mode_obj object;
    host_dark_mode service;
    host_dialog_manager manager;

  private:
    bool ours(const void* service_class) const;
    bool is_manager(const void* service_class) const;
    template <class T> T needless(const char* call, T answer) {
        log_.entry(call);
        return answer;
    }

    core_offer offer_ = core_offer::no_class;
    manager_offer manager_offer_ = manager_offer::offered;
};

// Dark mode took `dialog` and let go of it as the player needs: the dialog
// handed to add dialog while live and not yet shown, the object's last
// release after the dialog was gone, then the service's, with nothing left on
// the object by then.
void check_dark_mode_let_go(checks& check, const host_core& core, HWND dialog);
