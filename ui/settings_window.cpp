// The settings dialog as today's players open it through the v3 popup: a
// window of its own beside the player, owned by the window that opened it,
// which stays enabled. The popup returns at once with an object the player
// holds while the window is up.
//
// - Each slider release hands the callback a preset of this DSP with the
//   new level; nothing module-wide moves.
// - The user ends it: OK hands the slider's level (unless the player has it
//   already), a cancel after changes hands the original back; then dialog
//   done, once and last; then the window goes.
// - The player ends it by releasing the object's last reference; the owner
//   window going takes this one with it. Either way no callback call follows.
// - The window is registered with the player's modeless dialog manager for
//   its whole life, so that the player's message loop gives it the dialog
//   keys. Without one (an older player) the window still works with the mouse.
// - The object lives until the player has released it and the window is
//   gone; the callback and dark mode are held while the window exists.
#include <new>

#include "../dsp/dsp_entry.h"
#include "../host/client.h"
#include "../host/modeless_dialog_manager.h"
#include "../host/refcount.h"
#include "dialog_modeless.h"
#include "preset_edits.h"
#include "settings_controls.h"
#include "settings_dialog_ids.h"

namespace {

class settings_window final : dialog_helper::dialog_modeless {
  public:
    static service_ptr_t<service_base>
    open(const service_ptr_t<dsp_preset_edit_callback_v2>& callback, HWND parent) noexcept;

  private:
    // What the player holds: its last release ends the window.
    class player_handle final : public service_base {
      public:
        explicit player_handle(settings_window& window) : window_(window) {}
        int service_release() noexcept override {
            const int n = count_.decrement();
            if (n == 0)
                window_.player_released(); // may delete this object
            return n;
        }
        int service_add_ref() noexcept override { return count_.increment(); }
        bool service_query(service_ptr_t<service_base>&, const GUID&) override { return false; }

      private:
        settings_window& window_;
        refcount count_;
    };

    settings_window(const service_ptr_t<dsp_preset_edit_callback_v2>& callback,
                    frequency_level level)
        : callback_(callback), to_callback_(*callback), edits_(to_callback_), opened_(level),
          level_(level), original_(component_guid, &level, 1), controls_(&level_, edits_),
          handle_(*this) {}
    ~settings_window() = default;

    INT_PTR on_message(UINT message, WPARAM wp, LPARAM lp) noexcept override;
    void on_gone() noexcept override;
    void end_by_user(bool ok) noexcept;
    void player_released() noexcept;
    void delete_when_done() noexcept;

    service_ptr_t<dsp_preset_edit_callback_v2> callback_; // until the window is gone
    set_preset_callback to_callback_;
    preset_edits edits_;
    const frequency_level opened_;
    frequency_level level_;
    const dsp_preset_impl original_;
    settings_controls controls_;
    service_ptr_t<modeless_dialog_manager> manager_; // the window is registered with it
    player_handle handle_;
    bool ended_ = false;    // no more edits or callback calls
    bool released_ = false; // the player let go of the handle
    bool gone_ = false;     // the window is gone, or never came
};

service_ptr_t<service_base>
settings_window::open(const service_ptr_t<dsp_preset_edit_callback_v2>& callback,
                      HWND parent) noexcept {
    dsp_preset_impl preset;
    callback->get_preset(preset);
    frequency_level level;
    settings_window* window = dsp_kelvo_preset_level(preset, level)
                                  ? new (std::nothrow) settings_window(callback, level)
                                  : nullptr;
    if (!window) {
        callback->dsp_dialog_done(false);
        return nullptr;
    }
    // Held from here, so that a window that cannot be made is freed by the
    // same last release as one the player closes.
    service_ptr_t<service_base> held(&window->handle_);
    const HWND wnd = window->create(IDD_KELVO_SETTINGS, parent);
    if (!wnd) {
        window->gone_ = true;
        held.release();
        callback->dsp_dialog_done(false);
        return nullptr;
    }
    ShowWindow(wnd, SW_SHOW);
    return held;
}

INT_PTR settings_window::on_message(UINT message, WPARAM wp, LPARAM) noexcept {
    const HWND wnd = get_wnd();
    if (message == WM_DESTROY) {
        // However it goes (ended, released, or with its owner), nothing more
        // reaches the player but the manager's remove.
        ended_ = true;
        if (manager_)
            manager_->remove(wnd);
        manager_.release();
        return FALSE;
    }
    if (ended_)
        return FALSE;
    const settings_controls::ending ending = controls_.on_message(wnd, message, wp);
    if (message == WM_INITDIALOG) {
        // Before the window is first shown, so that the keys reach it from the start.
        manager_ = core_service<modeless_dialog_manager>(module_core());
        if (manager_)
            manager_->add(wnd);
    }
    if (ending != settings_controls::ending::none)
        end_by_user(ending == settings_controls::ending::ok);
    return FALSE;
}

void settings_window::end_by_user(bool ok) noexcept {
    ended_ = true;
    if (ok)
        edits_.confirmed(level_, opened_);
    else
        edits_.cancelled(original_);
    // A window the player closed meanwhile has heard its last.
    if (get_wnd())
        callback_->dsp_dialog_done(ok);
    destroy();
}

void settings_window::player_released() noexcept {
    released_ = true;
    ended_ = true; // nothing handed over from here on, a drag ended by the destruction included
    // The window's going deletes this object, now or once its message is done.
    if (!destroy())
        delete_when_done();
}

void settings_window::on_gone() noexcept {
    gone_ = true;
    controls_.release_dark_mode();
    callback_.release();
    delete_when_done();
}

void settings_window::delete_when_done() noexcept {
    if (released_ && gone_)
        delete this;
}

} // namespace

service_ptr_t<service_base>
dsp_kelvo_entry::show_config_popup_v3(const service_ptr_t<dsp_preset_edit_callback_v2>& callback,
                                      HWND parent) {
    return settings_window::open(callback, parent);
}
