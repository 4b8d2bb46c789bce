// The player's core interface, its dark-mode service and its modeless dialog
// manager as the player lays them out, declared here from the player's side
// (nothing of host/), with doubles that record what the component asks of
// them. The dialog test hands this core to the component through the export,
// as the player does.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace player {

class service;

// The player's counted pointer: one pointer.
struct holder {
    service* ptr;
};

class service {
  public:
    virtual int release() = 0;
    virtual int add_ref() = 0;
    virtual bool query(holder& out, const GUID& iid) = 0;

  protected:
    ~service() = default;
};

class core {
  public:
    virtual const void* find_class(const GUID& iid) = 0;
    virtual bool create(holder& out, const void* service_class, std::size_t index) = 0;
    virtual std::size_t count(const void* service_class) = 0;
    virtual HWND main_window() = 0;
    virtual bool assert_main_thread() = 0;
    virtual bool is_main_thread() = 0;
    virtual bool is_shutting_down() = 0;
    virtual const char* profile_path() = 0;
    virtual bool is_initializing() = 0;
    virtual bool is_portable_mode() = 0;
    virtual bool is_quiet_mode() = 0;

  protected:
    ~core() = default;
};

class dark_mode_obj : public service {
  public:
    virtual void add_control_auto(HWND control) = 0;
    virtual void add_dialog(HWND dialog) = 0;
    virtual void add_controls(HWND parent) = 0;
    virtual void set_dark(bool dark) = 0;
    virtual bool is_dark() = 0;

  protected:
    ~dark_mode_obj() = default;
};

// Both operations return a holder by value. The player's compiler passes the
// address of the holder to construct right after `this` and returns it; this
// compiler cannot be asked for that form, so it is written out.
class dark_mode : public service {
  public:
    virtual holder* create(holder* out, bool dark) = 0;
    virtual holder* create_auto(holder* out) = 0;

  protected:
    ~dark_mode() = default;
};

// The player's message loop passes the messages of every window added here
// through IsDialogMessage: what gives a non-modal dialog its keys.
class modeless_dialog_manager : public service {
  public:
    virtual void add(HWND window) = 0;
    virtual void remove(HWND window) = 0;

  protected:
    ~modeless_dialog_manager() = default;
};

} // namespace player

// What the test's core offers when the component looks up the dark-mode service.
enum class core_offer {
    dark_mode,    // the service, as a player 2.x has it
    no_class,     // an older player: no such class
    count_0,      // the class, but no service of it
    count_2,      // two of them: not a core service
    create_fails, // create returns false
    null_object,  // create auto hands back an empty holder
};

// Everything the component asked of the core and the dark-mode objects since
// the last reset, and what the references did.
struct dark_mode_log {
    std::vector<GUID> classes_found;  // find class, in order
    int counts = 0;                   // count calls
    std::vector<std::size_t> created; // create, by index
    int create_autos = 0;
    int creates_with_flag = 0; // create (bool): never asked for
    std::vector<HWND> dialogs_added;
    bool visible_when_added = false; // the dialog window was shown already
    int other_object_calls = 0;      // add control auto, add controls, set dark, is dark
    int other_core_calls = 0;        // main window and the rest: none is needed
    int service_references = 0;      // held by the component now
    int object_references = 0;
    bool last_release_after_end = false; // the window was gone when the object's count hit 0
    // When the service's count last hit 0: the window gone, and the object
    // it made given back first (the player may tear the object down with it).
    int service_last_releases = 0;
    bool service_released_after_end = false;
    int objects_held_at_service_release = 0;
};

player::core* test_core();
void offer(core_offer what); // dark_mode until told otherwise
bool dark_mode_offered();
void reset_dark_mode_log();
dark_mode_log dark_mode_calls();

constexpr GUID core_dark_mode_guid = {
    0xe34839b0, 0xd899, 0x43c5, {0x94, 0x71, 0x14, 0xff, 0x48, 0x1d, 0x5e, 0xe8}};

// Everything the component asked of the modeless dialog manager since the
// last reset: its lookup through the core, and the windows handed to it.
struct dialog_manager_log {
    int classes_found = 0;            // find class with the manager's GUID
    int counts = 0;                   // count of its class
    std::vector<std::size_t> created; // create of its class, by index
    std::vector<HWND> added, removed; // in order
    bool shown_when_added = false;    // a window was visible already
    bool gone_when_removed = false;   // a window was no window any more
    std::vector<DWORD> threads;       // that of each add and remove
    int other_calls = 0;              // query
    int references = 0;               // held by the component now
};

void offer_dialog_manager(bool offered); // offered until told otherwise
bool dialog_manager_offered();
void reset_dialog_manager_log();
dialog_manager_log dialog_manager_calls();
// The windows added and not removed: the player's loop passes their
// messages through IsDialogMessage.
std::vector<HWND> registered_dialogs();

constexpr GUID dialog_manager_guid = {
    0xc71b99bd, 0x12c5, 0x48fe, {0xa9, 0xc0, 0x46, 0x9f, 0x6f, 0xea, 0x88, 0xbf}};
