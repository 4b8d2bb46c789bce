// The player's dark mode (player 2.0 and later): a core service that hands
// out objects which theme windows like the player's own and keep them
// themed for as long as the object is referenced.
#pragma once

#include "service.h"

class coreDarkModeObj : public service_base {
  public:
    static constexpr GUID class_guid = {
        0xdf2e7682, 0x4b52, 0x42d8, {0x80, 0xc8, 0x2e, 0x46, 0xf9, 0x41, 0x55, 0xd2}};

    virtual void add_control_auto(HWND control) = 0;
    // Themes a dialog window and its controls, and keeps them themed.
    virtual void add_dialog(HWND dialog) = 0;
    virtual void add_controls(HWND parent) = 0; // the children of a window
    virtual void set_dark(bool dark) = 0;       // only for an object made by create(bool)
    virtual bool is_dark() = 0;

  protected:
    ~coreDarkModeObj() = default;
};

using dark_mode_hooks = service_ptr_t<coreDarkModeObj>;

class coreDarkMode : public service_base {
  public:
    static constexpr GUID class_guid = {
        0xe34839b0, 0xd899, 0x43c5, {0x94, 0x71, 0x14, 0xff, 0x48, 0x1d, 0x5e, 0xe8}};

    // Both return a holder by value, which the player's compiler does
    // through a hidden pointer right after `this` (see guid_return.h): the
    // callee constructs the holder there, owning one reference, and hands
    // the pointer back. `out` must point at an empty holder.
    virtual dark_mode_hooks* create_to(dark_mode_hooks* out, bool dark) = 0;
    // Follows the player's own dark-mode setting.
    virtual dark_mode_hooks* create_auto_to(dark_mode_hooks* out) = 0;

    dark_mode_hooks create_auto() {
        dark_mode_hooks hooks;
        create_auto_to(&hooks);
        return hooks;
    }

  protected:
    ~coreDarkMode() = default;
};
