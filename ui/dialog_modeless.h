// A non-modal dialog from a template in this module's resources: made on the
// calling thread, it lives beside its owner window, which stays enabled, and
// its messages come through the thread's own message loop.
//
// The object outlives its window. It hears once that the window is gone,
// and only when none of the window's messages is being handled any more, so
// it may then delete itself: a window can be destroyed from inside one of
// its own messages (by a callback that ends it), and a nested message must
// never find its object freed. A window destroyed from outside (with its
// owner) is still there during its last message: it hears of its going
// through the thread's message loop, from a message of its own.
#pragma once

#include <windows.h>

namespace dialog_helper {

class dialog_modeless {
  public:
    dialog_modeless(const dialog_modeless&) = delete;
    dialog_modeless& operator=(const dialog_modeless&) = delete;

    // Makes the dialog of template `template_id` owned by `parent`, hidden
    // unless the template says otherwise; null when it cannot be made.
    HWND create(unsigned template_id, HWND parent) noexcept;
    // Destroys the window, if it is still there, or hears now that it went,
    // if that is still on its way: on_gone comes now, or once the message
    // under way is over. False when there is nothing to do: the window is
    // long gone, or never came.
    bool destroy() noexcept;

    // Null before WM_INITDIALOG and once the window is destroyed.
    HWND get_wnd() const { return wnd_; }

  protected:
    dialog_modeless() = default;
    ~dialog_modeless() = default;

    // Every message from WM_INITDIALOG to WM_NCDESTROY. Windows' dialog
    // procedure sits in user32's frames: nothing may unwind through it.
    virtual INT_PTR on_message(UINT message, WPARAM wp, LPARAM lp) noexcept = 0;
    // The window is gone and none of its messages is still being handled.
    // The object may delete itself here: nothing of it is touched after.
    virtual void on_gone() noexcept = 0;

  private:
    static INT_PTR CALLBACK dialog_proc(HWND wnd, UINT message, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK messenger_proc(HWND wnd, UINT message, WPARAM wp, LPARAM lp);
    void enter() noexcept { ++depth_; }
    void leave() noexcept;
    bool post_gone() noexcept;

    HWND wnd_ = nullptr;
    HWND messenger_ = nullptr; // brings the news of a window destroyed from outside
    int depth_ = 0;     // messages of the window (and our own calls that destroy it) under way
    bool gone_ = false; // destroyed, and on_gone not yet called
};

} // namespace dialog_helper
