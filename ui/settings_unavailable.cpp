// Builds without a Windows user interface (the native unit tests) have no
// settings dialog: showing it fails, and the preset stays as it was.
#include "../dsp/dsp_entry.h"

bool dsp_kelvo_entry::show_config_popup(dsp_preset&, HWND) { return false; }
