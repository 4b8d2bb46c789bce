// The settings "dialog" of a test build of the component: it acts out a user
// so that the host program's configure command can be tested without a
// person or a real dialog. It refuses (false) unless it was called as the
// player calls it: a one-byte preset, and a parent window that belongs to the
// calling thread. Then, 300 ms apart, it lets the slider go at 5000 Hz and at
// 2500 Hz, each after a movement, and confirms level 25: module-wide for the
// original popup, through the player's callback for the newer ones.
#include <windows.h>

#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"
#include "host/dsp_preset_impl.h"
#include "ui/preset_edits.h"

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

// Acted out to completion, as the other popups: the player's fallback for
// a popup that returns an empty holder.
service_ptr_t<service_base>
dsp_kelvo_entry::show_config_popup_v3(const service_ptr_t<dsp_preset_edit_callback_v2>& callback,
                                      HWND parent) {
    dsp_preset_impl preset;
    callback->get_preset(preset);
    set_preset_callback changes(*callback);
    callback->dsp_dialog_done(edit_preset(preset, parent, changes));
    return nullptr;
}
