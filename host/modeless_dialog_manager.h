// The player's modeless dialog manager (a core service): its message loop
// passes the messages of every window registered here through
// IsDialogMessage, which is what gives a non-modal dialog Tab, Escape and
// Enter. A window is registered from when it is made until it is destroyed,
// on the player's main thread.
#pragma once

#include "service.h"

class modeless_dialog_manager : public service_base {
  public:
    static constexpr GUID class_guid = {
        0xc71b99bd, 0x12c5, 0x48fe, {0xa9, 0xc0, 0x46, 0x9f, 0x6f, 0xea, 0x88, 0xbf}};

    virtual void add(HWND window) = 0;
    virtual void remove(HWND window) = 0;

  protected:
    ~modeless_dialog_manager() = default;
};
