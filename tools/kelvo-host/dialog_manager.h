// The player's modeless dialog manager, a core service, declared here from
// the player's published slots rather than taken from the component's own
// declaration: this program is the player's side of it. The player's
// message loop passes the messages of every window registered with it
// through IsDialogMessage, which is what gives a non-modal dialog Tab,
// Escape and Enter.
#pragma once

#include "host/service.h"

class player_dialog_manager : public service_base {
  public:
    static constexpr GUID class_guid = {
        0xc71b99bd, 0x12c5, 0x48fe, {0xa9, 0xc0, 0x46, 0x9f, 0x6f, 0xea, 0x88, 0xbf}};

    virtual void add(HWND window) = 0;    // slot 3
    virtual void remove(HWND window) = 0; // slot 4

  protected:
    ~player_dialog_manager() = default;
};
