/*
 * Plays the player's side of the service interface for the component and logs the calls it makes.
 * The component gets a class reference from find_class, passes it to count and create, and
 * receives a service that is a member of host_core; the dark-mode service then hands out hooks
 * objects that the core creates and keeps. References are counted but free nothing, so a call
 * after the last release can still be reported. Once the component is done, report_summary turns
 * the remaining counts into a verdict.
 */
#include "host_core.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <new>

#include "component.h"
#include "console.h"
#include "text.h"

namespace {

// Their addresses are the class references find class hands out for the
// dark-mode service and the dialog manager; the component only passes them
// back.
const char dark_mode_class = 0;
// Only the address counts: it differs from that of dark_mode_class, and count and create tell the
// two classes apart by it. The value is never read.
const char dialog_manager_class = 0;

std::string references_text(int left) {
    return std::to_string(left) + (left == 1 ? " reference" : " references");
}

// Pads to eight hex digits, so 0x1A2B prints as 0x00001A2B; a wider handle prints in full. The
// longest, 16 digits with prefix and terminator, takes 19 of the 32 characters.
std::string handle_text(HWND window) {
    char handle[32];
    std::snprintf(handle, sizeof handle, "0x%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    return handle;
}

// A window handle, and what the window is: its caption and, with `shown`,
// whether it is shown (a window being destroyed has been hidden already).
std::string window_text(HWND window, bool shown = true) {
    const std::string text = handle_text(window);
    if (!IsWindow(window))
        return text + " (no window)";
    wchar_t caption[128] = {};
    // For a window of this process this sends WM_GETTEXT, so the window's own procedure runs in
    // the middle of a report. A longer caption is cut to 127 characters, and a failed call leaves
    // the zeroed buffer, shown as an empty caption.
    GetWindowTextW(window, caption, static_cast<int>(std::size(caption)));
    return text + " (" + quoted(to_utf8(caption)) +
           (!shown                    ? ""
            : IsWindowVisible(window) ? ", shown"
                                      : ", not shown yet") +
           ")";
}

std::string windows_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " window" : " windows");
}

} // namespace

// ------------------------------------------------------------ the objects

reporting_hooks::reporting_hooks(host_core& core, int number, bool automatic, bool dark)
    : core_(core), number_(number), automatic_(automatic), dark_(dark) {}

// Used for calls other than add_ref and release, which print the count themselves.
void reporting_hooks::report(const std::string& what) const {
    core_.report("dark mode: object " + std::to_string(number_) + ": " + what +
                 (references_ <= 0 ? " (after its last release)" : ""));
}

int reporting_hooks::service_add_ref() noexcept {
    const int now = ++references_;
    core_.report("dark mode: object " + std::to_string(number_) + " referenced (" +
                 references_text(now) + ")");
    return now;
}

// Reaching zero deletes nothing, as the core owns the object; a surplus release takes the count
// below zero and shows in the summary.
int reporting_hooks::service_release() noexcept {
    const int left = --references_;
    std::string text = "dark mode: object " + std::to_string(number_) + " released (" +
                       references_text(left) + " left";
    // The hooks are to outlive the dialog: say whether they did.
    if (left == 0 && !dialogs_.empty()) {
        // One surviving window among several is enough for "still open".
        bool open = false;
        for (HWND dialog : dialogs_)
            open = open || IsWindow(dialog);
        text += open ? "; its dialog is still open" : "; its dialog has ended";
    }
    core_.report(text + ")");
    return left;
}

bool reporting_hooks::service_query(service_ptr_t<service_base>& out, const GUID& iid) {
    // The query runs before its report, so a reference it takes is logged ahead of this line.
    const bool mine = service_query_single<coreDarkModeObj>(this, out, iid);
    report("query " + format_guid(iid) + (mine ? ": itself" : ": no"));
    return mine;
}

void reporting_hooks::add_control_auto(HWND control) {
    report("add control auto " + window_text(control));
}

void reporting_hooks::add_dialog(HWND dialog) {
    report("add dialog " + window_text(dialog));
    // Kept as given, repeats included, for service_release to check at the last reference.
    dialogs_.push_back(dialog);
}

void reporting_hooks::add_controls(HWND parent) {
    report("add controls " + window_text(parent));
}

void reporting_hooks::set_dark(bool dark) {
    report(std::string("set dark mode ") + (dark ? "on" : "off") +
           (automatic_ ? " (ignored: only for an object made by create (bool))" : ""));
    // An automatic object keeps the value it was created with, so is_dark goes on answering that
    // after an ignored call.
    if (!automatic_)
        dark_ = dark;
}

bool reporting_hooks::is_dark() {
    report(std::string("is dark: ") + (dark_ ? "yes" : "no"));
    return dark_;
}

// ------------------------------------------------------------ the service

int reporting_dark_mode::service_add_ref() noexcept {
    const int now = ++references_;
    core_.report("dark mode: service referenced (" + references_text(now) + ")");
    return now;
}

int reporting_dark_mode::service_release() noexcept {
    const int left = --references_;
    core_.report("dark mode: service released (" + references_text(left) + " left)");
    return left;
}

bool reporting_dark_mode::service_query(service_ptr_t<service_base>& out, const GUID& iid) {
    const bool mine = service_query_single<coreDarkMode>(this, out, iid);
    core_.report("dark mode: service: query " + format_guid(iid) + (mine ? ": itself" : ": no"));
    return mine;
}

dark_mode_hooks* reporting_dark_mode::hand_out(dark_mode_hooks* out, const std::string& how,
                                               bool automatic, bool dark) {
    reporting_hooks& hooks = core_.new_hooks(automatic, dark);
    // Reported before the holder exists, so that the log names the object ahead of its first
    // "referenced" line.
    core_.report("dark mode: " + how + ": object " + std::to_string(hooks.number()));
    // The holder is constructed in place, as the player's compiler does for
    // a holder returned by value: what the memory held before is not read.
    // It takes the object's first reference.
    return new (out) dark_mode_hooks(&hooks);
}

dark_mode_hooks* reporting_dark_mode::create_to(dark_mode_hooks* out, bool dark) {
    // Not automatic, so a later set_dark takes effect on this object.
    return hand_out(out, std::string("create (") + (dark ? "dark" : "light") + ")", false, dark);
}

dark_mode_hooks* reporting_dark_mode::create_auto_to(dark_mode_hooks* out) {
    // The program has no dark-mode setting of its own: it follows light.
    return hand_out(out, "create auto (this program's setting: light)", true, false);
}

// ------------------------------------------------------------ the dialog manager

int reporting_dialog_manager::service_add_ref() noexcept {
    // Counted silently, unlike the dark-mode objects: an imbalance shows only in the summary.
    return ++references_;
}

int reporting_dialog_manager::service_release() noexcept {
    return --references_;
}

bool reporting_dialog_manager::service_query(service_ptr_t<service_base>& out, const GUID& iid) {
    const bool mine = service_query_single<player_dialog_manager>(this, out, iid);
    core_.report("dialog manager: query " + format_guid(iid) + (mine ? ": itself" : ": no"));
    return mine;
}

// Keeps two lists: registered_ holds the windows registered now, added_ each window ever added,
// once. Adding A, removing it and adding it again leaves A in both, and the summary says 1 window
// added, 1 removed, A still registered.
void reporting_dialog_manager::add(HWND window) {
    const bool known =
        std::find(registered_.begin(), registered_.end(), window) != registered_.end();
    core_.report("dialog manager: add " + window_text(window) +
                 (known ? " (registered already)" : ""));
    if (known)
        return;
    registered_.push_back(window);
    if (std::find(added_.begin(), added_.end(), window) == added_.end())
        added_.push_back(window);
}

void reporting_dialog_manager::remove(HWND window) {
    const auto at = std::find(registered_.begin(), registered_.end(), window);
    core_.report("dialog manager: remove " + window_text(window, false) +
                 (at == registered_.end() ? " (not registered)" : ""));
    // A removal without a registration is reported but not counted in removes_.
    if (at == registered_.end())
        return;
    registered_.erase(at);
    ++removes_;
}

// ------------------------------------------------------------ the core

host_core::host_core(bool dark_mode)
    : dark_mode_offered_(dark_mode), main_thread_(GetCurrentThreadId()),
      profile_path_(program_folder()), dark_mode_(*this), dialog_manager_(*this) {}

void host_core::report(const std::string& what) {
    // The main thread is the one that constructed the core. Reports may come from others, and say
    // keeps their lines whole.
    say(is_main_thread() ? what : what + " [not on the main thread]");
}

const void* host_core::find_class(const GUID& iid) {
    // Every player has the dialog manager; it says nothing of being found.
    if (guid_equal(iid, player_dialog_manager::class_guid)) {
        // Without a lookup the summary leaves out the dialog manager altogether.
        manager_looked_up_ = true;
        return &dialog_manager_class;
    }
    // With dark mode not offered, its lookup fails without a word, as does that of any other class
    // but the dialog manager.
    if (!dark_mode_offered_)
        return nullptr;
    if (guid_equal(iid, coreDarkMode::class_guid)) {
        looked_up_ = true;
        report("dark mode: find class coreDarkMode: found");
        return &dark_mode_class;
    }
    report("core: find class " + format_guid(iid) + ": none");
    return nullptr;
}

t_size host_core::count(const void* service_class) {
    if (service_class == &dialog_manager_class)
        return 1;
    const t_size n = service_class == &dark_mode_class ? 1 : 0;
    if (dark_mode_offered_)
        report(n ? "dark mode: count: 1" : "core: count of an unknown class: 0");
    return n;
}

// Index 0 is the only valid one, matching the count of 1. On failure `out` is left untouched.
bool host_core::create(service_ptr_t<service_base>& out, const void* service_class, t_size index) {
    if (service_class == &dialog_manager_class && index == 0) {
        out = &dialog_manager_;
        return true;
    }
    const bool ours = service_class == &dark_mode_class;
    if (!ours || index != 0) {
        if (dark_mode_offered_)
            report(std::string(ours ? "dark mode" : "core") + ": create index " +
                   std::to_string(index) + ": none");
        return false;
    }
    // Reported first, because assigning to `out` takes a reference, which logs a line of its own.
    report("dark mode: create index 0: the service");
    out = &dark_mode_;
    return true;
}

reporting_hooks& host_core::new_hooks(bool automatic, bool dark) {
    // The number is the position plus one, worked out before the push: the first object is 1.
    // report_summary relies on this when it names objects by index. Each object has its own
    // allocation, so the returned reference stays valid as hooks_ grows.
    hooks_.push_back(std::make_unique<reporting_hooks>(*this, static_cast<int>(hooks_.size()) + 1,
                                                       automatic, dark));
    return *hooks_.back();
}

// Call it after the component has let go of everything: a reference still held at this moment is
// reported as out of balance. It prints through say, so its lines carry no thread note.
void host_core::report_summary() {
    if (manager_looked_up_) {
        const reporting_dialog_manager& m = dialog_manager_;
        std::string line = "dialog manager: " + windows_text(m.added().size()) + " added, " +
                           std::to_string(m.removes()) + " removed";
        for (HWND window : m.registered())
            line += ", " + handle_text(window) + " still registered";
        // Compared with zero rather than tested for being positive, so that one release too many
        // shows as well, as "holds -1".
        say(line + "; " +
            (m.references() == 0 ? "every reference was returned"
                                 : "references out of balance: the service holds " +
                                       std::to_string(m.references())));
    }
    if (!dark_mode_offered_)
        return;
    if (!looked_up_) {
        say("dark mode: the component did not look for the dark-mode service");
        return;
    }
    const std::size_t objects = hooks_.size();
    std::size_t dialogs = 0;
    for (const auto& hooks : hooks_)
        dialogs += hooks->dialogs_added();
    std::string line = "dark mode: " + std::to_string(objects) +
                       (objects == 1 ? " object" : " objects") + " handed out, " +
                       std::to_string(dialogs) + (dialogs == 1 ? " dialog" : " dialogs") +
                       " added; ";
    // Collects only the counts that are not zero. If the service holds 1 and the second object 2,
    // it becomes "the service holds 1, object 2 holds 2"; left empty, it means that everything was
    // returned.
    std::string kept;
    if (dark_mode_.references() != 0)
        kept += "the service holds " + std::to_string(dark_mode_.references());
    for (std::size_t i = 0; i < objects; ++i)
        if (hooks_[i]->references() != 0)
            kept += (kept.empty() ? "object " : ", object ") + std::to_string(i + 1) + " holds " +
                    std::to_string(hooks_[i]->references());
    say(line +
        (kept.empty() ? "every reference was returned" : "references out of balance: " + kept));
}
