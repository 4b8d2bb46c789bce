// The newer settings popups as the player opens them: the entry asked for
// dsp_entry_v2 and dsp_entry_v3, and the player's side of each (its preset,
// the plain callback of the v2 popup, the callback service of the v3 popup)
// declared here as the player lays it out, with nothing of host/. What the
// popup tells the player is recorded as lines, in order.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "player_core.h"

namespace player {

class string_base;
class stream_reader;
class abort_callback;

// Not a service. Get owner returns its GUID by value: through a hidden
// pointer after `this` in the player's compiler, written out here.
class preset {
  public:
    virtual GUID* get_owner(GUID* out) const = 0;
    virtual void set_owner(const GUID& owner) = 0;
    virtual const void* get_data() const = 0;
    virtual std::size_t get_data_size() const = 0;
    virtual void set_data(const void* data, std::size_t bytes) = 0;
    virtual void set_data_from_stream(stream_reader* stream, std::size_t bytes,
                                      abort_callback& abort) = 0;

  protected:
    ~preset() = default;
};

// The v2 popup's callback: a plain object of one operation.
class preset_edit_callback {
  public:
    virtual void on_preset_changed(const preset& changed) = 0;

  protected:
    ~preset_edit_callback() = default;
};

class preset_edit_callback_v2 : public service {
  public:
    virtual void get_preset(preset& out) = 0;
    virtual void set_preset(const preset& changed) = 0;
    virtual void dialog_done(bool ok) = 0;

  protected:
    ~preset_edit_callback_v2() = default;
};

// A holder passed by value: on x86 the holder itself in the stack arguments,
// on x64 a pointer to the caller's copy. The callee releases it either way.
#ifdef _WIN64
using holder_argument = holder*;
inline holder_argument by_value(holder& copy) {
    return &copy;
}
#else
using holder_argument = holder;
inline holder_argument by_value(holder& copy) {
    return copy;
}
#endif

class dsp_entry : public service {
  public:
    virtual void get_name(string_base& out) = 0;
    virtual bool get_default_preset(preset& out) = 0;
    virtual bool instantiate(holder& out, const preset& settings) = 0;
    virtual GUID* get_guid(GUID* out) = 0;
    virtual bool have_config_popup() = 0;
    virtual bool show_config_popup(preset& settings, HWND parent) = 0;

  protected:
    ~dsp_entry() = default;
};

class dsp_entry_v2 : public dsp_entry {
  public:
    virtual void show_config_popup_v2(const preset& settings, HWND parent,
                                      preset_edit_callback& callback) = 0;

  protected:
    ~dsp_entry_v2() = default;
};

// The v3 popup returns a holder by value: through the hidden pointer after
// `this`, as a GUID comes back.
class dsp_entry_v3 : public dsp_entry_v2 {
  public:
    virtual void get_display_name(const preset& settings, string_base& out) = 0;
    virtual holder* show_config_popup_v3(holder* out, HWND parent, holder_argument callback) = 0;

  protected:
    ~dsp_entry_v3() = default;
};

} // namespace player

// What a popup told the player, one line a call: "get", "set 101" (the bytes
// of a preset of the component's owner; any other owner is named first),
// "done ok", "done cancel", and "query" should it ask the callback anything.
class popup_calls {
  public:
    void add(std::string call);
    std::vector<std::string> all() const;
    bool done() const; // dialog done has come

  private:
    mutable std::mutex mutex_; // the dialog's thread writes, the driver reads
    std::vector<std::string> calls_;
};

using popup_drive = std::function<void(const open_dialog&, const popup_calls&)>;

struct popup_run {
    dialog_session session;
    std::vector<std::string> calls;
};

// Opens the popup on a preset of the component's owner holding `opened`,
// with the sessions' checks of dialog_driver.h; with no `drive`, a session
// where no dialog may come up. The v2 popup runs its dialog to completion;
// the v3 popup, as run_v3_popups.
popup_run run_v2_popup(unsigned char opened, const popup_drive& drive);
popup_run run_v3_popup(unsigned char opened, const popup_drive& drive);

// One of the v3 popups up at once: its window, what it told the player, and
// what the player may do with the object the popup returned.
struct open_popup {
    open_dialog dialog;
    const popup_calls* calls;
    const void* object;                   // what the popup returned, held by the player
    std::function<void()> let_go;         // on the player's thread (as_the_player)
    std::function<void()> let_go_in_done; // from inside dialog done, when that comes
};

using popups_drive = std::function<void(const std::vector<open_popup>&)>;

struct popups_run {
    modeless_session session;
    std::vector<std::vector<std::string>> calls; // each popup's, in the order opened
};

// Opens a v3 popup, as the player does for each chain being edited, on a
// preset holding each of `opened`, with a callback of its own, and runs the
// windows as run_modeless does; with no `drive`, none may leave a window up.
// Each popup must return at once a holder of one reference to an object that
// answers no query, its callback then held once more for its window and the
// argument's reference given back; once the window is gone only the player's
// reference to the callback is left, and the player's release of the holder
// calls nothing more. With no window the holder is empty.
popups_run run_v3_popups(const std::vector<unsigned char>& opened, const popups_drive& drive);
