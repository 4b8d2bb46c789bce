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
// where no dialog may come up. The v3 popup's callback starts with the
// player's one reference and must end with it, its argument's given back;
// the holder the popup returns must be empty.
popup_run run_v2_popup(unsigned char opened, const popup_drive& drive);
popup_run run_v3_popup(unsigned char opened, const popup_drive& drive);
