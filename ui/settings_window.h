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
#pragma once

#include "../dsp/dsp_entry.h"

// Opens the window for the preset the callback's get preset gives. What the
// player holds, or nothing when no window came up (a preset not of this DSP,
// or a window that cannot be made), after dialog done (false). Main thread.
service_ptr_t<service_base>
open_settings_window(const service_ptr_t<dsp_preset_edit_callback_v2>& callback,
                     HWND parent) noexcept;
