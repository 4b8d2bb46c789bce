// The settings "dialog" of a test build of the component: it acts out a user
// so that the host program's configure command can be tested without a
// person or a real dialog. It refuses (false) unless it was called as the
// player calls it: a one-byte preset, and a parent window that belongs to the
// calling thread. Then, 300 ms apart, it lets the slider go at 5000 Hz and at
// 2500 Hz, each after a movement, and confirms level 25: module-wide for the
// original popup, through the player's callback for the newer ones. The v3
// popup is a window of its own, beside the player, that the player's message
// loop drives; it confirms with Enter, which only that loop makes an OK.
#include <windows.h>

#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "host/client.h"
#include "host/dsp_preset_impl.h"
#include "host/modeless_dialog_manager.h"

namespace {

bool called_as_the_player_calls(const dsp_preset& preset, HWND parent) {
    return preset.get_data_size() == 1 && IsWindow(parent) &&
           GetWindowThreadProcessId(parent, nullptr) == GetCurrentThreadId();
}

} // namespace

bool dsp_kelvo_entry::edit_preset(const dsp_preset& preset, HWND parent,
                                  dsp_preset_edit_callback& callback) {
    if (!called_as_the_player_calls(preset, parent))
        return false;
    for (unsigned char level : {50, 25}) {
        Sleep(300);
        const dsp_preset_impl changed(component_guid, &level, 1);
        callback.on_preset_changed(changed);
    }
    Sleep(300);
    return true;
}

bool dsp_kelvo_entry::show_config_popup(dsp_preset& preset, HWND parent) {
    if (!called_as_the_player_calls(preset, parent))
        return false;
    const auto level = *static_cast<const unsigned char*>(preset.get_data());
    live_retune_set_cutoff(level * 100.0);
    for (double cutoff : {5000.0, 2500.0}) {
        Sleep(300);
        live_retune_gesture();
        live_retune_release(cutoff);
    }
    Sleep(300);
    const unsigned char chosen = 25;
    preset.set_data(&chosen, 1);
    return true;
}

namespace {

// The v3 popup's window, which returns at once and then acts on its timer:
// a release at level 50, one at 25, then Enter, posted as a key. The
// player's loop passes the messages of a window registered with its dialog
// manager through IsDialogMessage, which makes Enter an OK: dialog done
// (true), then the window goes. A key that reaches the window itself did
// nothing, and the user gives up: the caption's close, a cancel, which
// hands the original back. The player releasing the object's last
// reference closes the window, with no callback call after it.
class scripted_window final : public service_base {
  public:
    static service_ptr_t<service_base>
    open(const service_ptr_t<dsp_preset_edit_callback_v2>& callback, HWND parent,
         unsigned char level) {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &procedure;
            wc.hInstance = module_instance();
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = class_name;
            return RegisterClassExW(&wc) != 0;
        }();
        (void)registered; // a class that failed fails the window below
        auto* self = new scripted_window(callback, level);
        if (!CreateWindowExW(0, class_name, L"Scripted settings",
                             WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                             120, parent, nullptr, module_instance(), self)) {
            delete self;
            callback->dsp_dialog_done(false);
            return nullptr;
        }
        ShowWindow(self->wnd_, SW_SHOW);
        SetTimer(self->wnd_, 1, 300, nullptr);
        return self;
    }

    int service_add_ref() noexcept override { return ++references_; }
    int service_release() noexcept override {
        const int n = --references_;
        if (n == 0) {
            ended_ = true;
            if (wnd_)
                DestroyWindow(wnd_);
            drop(); // the player's hold
        }
        return n;
    }
    bool service_query(service_ptr_t<service_base>&, const GUID&) override { return false; }

  private:
    static constexpr const wchar_t* class_name = L"kelvo-scripted-settings";

    scripted_window(const service_ptr_t<dsp_preset_edit_callback_v2>& callback, unsigned char level)
        : callback_(callback), original_(level) {}
    ~scripted_window() = default;

    static LRESULT CALLBACK procedure(HWND wnd, UINT message, WPARAM wp, LPARAM lp) {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<scripted_window*>(
                reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams);
            SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            self->wnd_ = wnd;
            ++self->life_; // the window's hold, until WM_NCDESTROY
        }
        auto* self = reinterpret_cast<scripted_window*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(wnd, message, wp, lp);
        ++self->life_; // a release from inside this message must not free it
        const LRESULT result = self->on_message(message, wp, lp);
        self->drop();
        return result;
    }

    LRESULT on_message(UINT message, WPARAM wp, LPARAM lp) {
        switch (message) {
        case WM_CREATE: // made, not yet shown
            manager_ = core_service<modeless_dialog_manager>(module_core());
            if (manager_)
                manager_->add(wnd_);
            return 0;
        case WM_TIMER:
            if (ended_)
                return 0;
            if (step_ < 2) {
                hand(step_ == 0 ? 50 : 25);
            } else {
                KillTimer(wnd_, 1);
                PostMessageW(wnd_, WM_KEYDOWN, VK_RETURN, 0); // the user presses Enter
            }
            ++step_;
            return 0;
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)
                end(LOWORD(wp) == IDOK);
            return 0;
        case WM_KEYDOWN:
        case WM_CLOSE:
            end(false);
            return 0;
        case WM_DESTROY:
            ended_ = true;
            KillTimer(wnd_, 1);
            if (manager_)
                manager_->remove(wnd_);
            manager_.release();
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(wnd_, GWLP_USERDATA, 0);
            wnd_ = nullptr;
            callback_.release();
            --life_; // the window's hold; this message's keeps the object to its end
            return 0;
        default:
            return DefWindowProcW(wnd_, message, wp, lp);
        }
    }

    void hand(unsigned char level) {
        const dsp_preset_impl preset(component_guid, &level, 1);
        callback_->set_preset(preset);
        handed_ = true;
    }

    void end(bool ok) {
        if (ended_)
            return;
        ended_ = true;
        if (!ok && handed_)
            hand(original_);
        callback_->dsp_dialog_done(ok); // the player may let the object go in here
        if (wnd_)
            DestroyWindow(wnd_);
    }

    void drop() {
        if (--life_ == 0)
            delete this;
    }

    service_ptr_t<dsp_preset_edit_callback_v2> callback_; // while the window is up
    service_ptr_t<modeless_dialog_manager> manager_;
    const unsigned char original_;
    HWND wnd_ = nullptr;
    int references_ = 0; // the player's
    int life_ = 1;       // the player's hold, the window's, and each message's under way
    int step_ = 0;
    bool handed_ = false;
    bool ended_ = false; // no more callback calls
};

} // namespace

service_ptr_t<service_base>
dsp_kelvo_entry::show_config_popup_v3(const service_ptr_t<dsp_preset_edit_callback_v2>& callback,
                                      HWND parent) {
    dsp_preset_impl preset;
    callback->get_preset(preset);
    if (!called_as_the_player_calls(preset, parent)) {
        callback->dsp_dialog_done(false);
        return nullptr;
    }
    return scripted_window::open(callback, parent,
                                 *static_cast<const unsigned char*>(preset.get_data()));
}
