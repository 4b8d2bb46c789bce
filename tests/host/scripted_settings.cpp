// The settings "dialog" of a test build of the component: it acts out a user
// so that the host program's configure command can be tested without a
// person or a real dialog. It refuses (false) unless it was called as the
// player calls it: a one-byte preset, and a parent window that belongs to the
// calling thread. Then, 300 ms apart, it lets the slider go at 5000 Hz and at
// 2500 Hz, each after a movement, and confirms level 25.
#include <windows.h>

#include "dsp/dsp_entry.h"
#include "dsp/live_retune.h"

bool dsp_kelvo_entry::show_config_popup(dsp_preset& preset, HWND parent) {
    if (preset.get_data_size() != 1)
        return false;
    if (!IsWindow(parent) || GetWindowThreadProcessId(parent, nullptr) != GetCurrentThreadId())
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
