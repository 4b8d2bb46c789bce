// The core interface this program hands the component, as the player hands
// it its own: find class, create, count and the six questions about the
// player's state. It has the player's modeless dialog manager, which reports
// each window added and removed and gives configure's message loop the
// windows whose messages go through IsDialogMessage. With dark mode offered
// it has the player's dark-mode service too, whose objects report on stdout
// every call the component makes of them. They theme nothing: the program
// has no dark mode to give, so a dialog looks as it always does.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "dialog_manager.h"
#include "host/core_api.h"
#include "host/dark_mode.h"

class host_core;

// One dark-mode object as a create of the service hands it out.
class reporting_hooks final : public coreDarkModeObj {
  public:
    // `automatic`: made by create auto, which follows the player's setting.
    reporting_hooks(host_core& core, int number, bool automatic, bool dark);

    int service_release() noexcept override;
    int service_add_ref() noexcept override;
    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override;
    void add_control_auto(HWND control) override;
    void add_dialog(HWND dialog) override;
    void add_controls(HWND parent) override;
    void set_dark(bool dark) override;
    bool is_dark() override;

    int number() const { return number_; } // 1 for the first the service made
    int references() const { return references_; }
    std::size_t dialogs_added() const { return dialogs_.size(); }

  private:
    void report(const std::string& what) const;

    host_core& core_;
    const int number_;
    const bool automatic_;
    bool dark_;
    std::atomic<int> references_{0};
    std::vector<HWND> dialogs_;
};

class reporting_dark_mode final : public coreDarkMode {
  public:
    explicit reporting_dark_mode(host_core& core) : core_(core) {}

    int service_release() noexcept override;
    int service_add_ref() noexcept override;
    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override;
    dark_mode_hooks* create_to(dark_mode_hooks* out, bool dark) override;
    dark_mode_hooks* create_auto_to(dark_mode_hooks* out) override;

    int references() const { return references_; }

  private:
    dark_mode_hooks* hand_out(dark_mode_hooks* out, const std::string& how, bool automatic,
                              bool dark);

    host_core& core_;
    std::atomic<int> references_{0};
};

class reporting_dialog_manager final : public player_dialog_manager {
  public:
    explicit reporting_dialog_manager(host_core& core) : core_(core) {}

    int service_release() noexcept override;
    int service_add_ref() noexcept override;
    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override;
    void add(HWND window) override;
    void remove(HWND window) override;

    // The windows registered now, whose messages go through IsDialogMessage.
    const std::vector<HWND>& registered() const { return registered_; }
    // Every window ever added, registered or not.
    const std::vector<HWND>& added() const { return added_; }
    unsigned removes() const { return removes_; }
    int references() const { return references_; }

  private:
    host_core& core_;
    std::atomic<int> references_{0};
    std::vector<HWND> registered_, added_;
    unsigned removes_ = 0;
};

class host_core final : public foobar2000_api {
  public:
    // Made on the thread that is to be the main thread. Without dark mode
    // the core has the dialog manager alone, as a player older than 2.0.
    explicit host_core(bool dark_mode);
    host_core(const host_core&) = delete;
    host_core& operator=(const host_core&) = delete;

    const void* find_class(const GUID& iid) override;
    bool create(service_ptr_t<service_base>& out, const void* service_class, t_size index) override;
    t_size count(const void* service_class) override;
    HWND main_window() override { return main_window_; }
    bool assert_main_thread() override { return is_main_thread(); }
    bool is_main_thread() override { return GetCurrentThreadId() == main_thread_; }
    bool is_shutting_down() override { return false; }
    const char* profile_path() override { return profile_path_.c_str(); }
    bool is_initializing() override { return initializing_; }
    bool is_portable_mode() override { return false; }
    bool is_quiet_mode() override { return false; }

    void set_main_window(HWND window) { main_window_ = window; }
    // The calling thread is the main thread from now on: the one that runs
    // the dialog, when it is not the thread that started the program.
    void become_main_thread() { main_thread_ = GetCurrentThreadId(); }
    void initialized() { initializing_ = false; } // services init has been sent

    // `what` on stdout, with a note when the caller is not on the main
    // thread, where the player's core services are meant to be used.
    void report(const std::string& what);
    // A line on the windows the component registered with the dialog
    // manager, if it looked for it; one on what it did with dark mode, if
    // offered: what it was handed. Each says whether every reference came
    // back.
    void report_summary();

    reporting_dialog_manager& dialog_manager() { return dialog_manager_; }

    // A new object, kept until the core goes: a call after its last release
    // is reported instead of landing on freed memory.
    reporting_hooks& new_hooks(bool automatic, bool dark);

  private:
    const bool dark_mode_offered_;
    DWORD main_thread_;
    HWND main_window_ = nullptr;
    bool initializing_ = true;
    bool looked_up_ = false; // the component asked for the dark-mode class
    bool manager_looked_up_ = false;
    std::string profile_path_;
    reporting_dark_mode dark_mode_;
    reporting_dialog_manager dialog_manager_;
    std::vector<std::unique_ptr<reporting_hooks>> hooks_;
};
