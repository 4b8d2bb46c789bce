// The settings dialog run as the player runs it, through the entry's show
// configuration on this thread, while a driver works it from a second
// thread: with real input through the X server (xdotool), or with messages
// where a case must be exact.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes.h"
#include "player_core.h"
#include "shared_log.h"

struct open_dialog {
    HWND window;      // the dialog, as WM_INITDIALOG handed it to shared.dll
    std::string x_id; // its X window
};

struct dialog_session {
    bool result = false;                      // what show configuration returned
    HWND dialog = nullptr;                    // null when no dialog came up
    bool driven = false;                      // the dialog was up and handed to the driver
    std::vector<shared_switch_call> switches; // the modal switch calls it made
    dark_mode_log dark_mode;                  // what it asked of the core and the dark-mode service
};

// Runs show configuration over `preset` and `parent`, with a modal state of
// the player's own in force; once the dialog is up, shown and has the
// keyboard, calls `drive` on a second thread. A dialog the driver leaves open
// fails the test and is closed, and so, at once, is one that came up without
// switching the modal state on. Every dialog that came up must have switched
// the modal state to its window and back with the same record, leaving the
// player's as it was, and must have given back every reference of the
// dark-mode service it took; with the service offered, it must have handed
// its window to it once, before it was shown, and released the object, then
// the service, after the dialog had ended. Nothing of a modal dialog goes to
// the player's modeless dialog manager. A call that neither returns nor
// brings up a dialog, or a dialog that does not end when closed, ends the run.
dialog_session run_dialog(fake_preset& preset, HWND parent,
                          const std::function<void(const open_dialog&)>& drive);

// Show configuration where no dialog may come up: one that does anyway fails
// the test and is closed. Nothing may be asked of the dark-mode service, and
// the player's modal state stays as it was.
dialog_session run_without_dialog(fake_preset& preset, HWND parent);

// The same sessions over any popup of the entry: `show` opens it, as the
// player would, and returns what the popup returned (true when it has nothing
// to say).
dialog_session run_popup(const std::function<bool()>& show,
                         const std::function<void(const open_dialog&)>& drive);
dialog_session run_popup_without_dialog(const std::function<bool()>& show);

// A popup that leaves a window of its own beside the player, as the v3
// popup does.
struct modeless_popup {
    // Opens it over `owner`, as the player does; says whether it must have
    // left its window up.
    std::function<bool(HWND owner)> open;
    // Whether it has said dialog done.
    std::function<bool()> done;
};

using modeless_drive = std::function<void(const std::vector<open_dialog>&)>;

struct modeless_session {
    std::vector<HWND> windows;                // each popup's, null where none came up
    std::vector<shared_switch_call> switches; // the modal switch calls made: none may be
    dark_mode_log dark_mode;
    dialog_manager_log manager;
};

// Opens the popups one after the other on this thread, over the player's
// main window and with a modal state of the player's own in force: each must
// return at once with its window shown and owned by the main window, or with
// none where `open` says so. Then runs a message loop of the player's kind,
// which passes the messages of the windows registered with its modeless
// dialog manager through IsDialogMessage, until each popup has said dialog
// done or its window is gone; meanwhile `drive` works the windows from a
// second thread, the last one opened having the keyboard. Throughout, the
// main window stays enabled and no modal switch is made; every window is gone
// once its popup has said dialog done. Dark mode as in run_dialog, its object
// held while the windows are up and let go of once they are gone; the dialog
// manager, where the core offers it, is handed each window once, hidden,
// and told of its going, on this thread. A window the driver leaves up fails
// the test and is closed; one that does not end then ends the run.
modeless_session run_modeless(const std::vector<modeless_popup>& popups,
                              const modeless_drive& drive);

// From the driver: runs `action` on the thread of run_modeless's loop, as
// the player acts on its main thread, and waits for it to be done.
void as_the_player(const std::function<void()>& action);

// Hands the keyboard to that dialog; false, with a failure, if it never
// becomes the foreground window.
bool hand_keyboard_to(const open_dialog& dialog);

// Real input: xdotool with these arguments (a key press: "key Right").
void xdo(const std::string& args);

// Polls `condition` every few milliseconds; false if it is still false after
// `timeout_ms`, by default a time only a stuck dialog takes, however busy the
// machine.
bool wait_until(const std::function<bool()>& condition, unsigned timeout_ms = 15000);

// True once the dialog's thread has handled a message sent now: whatever
// the input before it set going there has run (a box it shows has been asked
// for). False if the dialog stopped answering.
bool dialog_caught_up(HWND dialog);

std::string label_text(HWND dialog);
int slider_position(HWND dialog);
HWND focused_window(HWND dialog); // the control with the keyboard focus in the dialog's thread
bool dialog_open(HWND dialog);

// A top-level window of this process with that caption, other than `except`.
HWND find_window(const wchar_t* caption, HWND except = nullptr);

// Hands the keyboard to the top-level window with this caption (X name).
void focus_window_named(const std::string& caption);

// A left click, through the X server, at a point of the screen.
void click_at(POINT screen);

// A point of `window` where a click lands on its caption's close button.
bool close_button_point(HWND window, POINT& out);

// The texts of `window`'s static controls (a message box's text is one).
std::vector<std::wstring> static_texts(HWND window);

// Puts this thread, and every driver thread after it, on a desktop of this
// process's own. Wine then starts a desktop process for it that inherits
// this process's display, whatever desktop an earlier program of the same
// Wine session made without one. Call before the first window.
bool enter_own_desktop();

// The whole virtual screen, as PNG, into the directory of artifacts.
void screenshot(const std::string& file_name);
void set_artifact_dir(const std::string& unix_dir);
