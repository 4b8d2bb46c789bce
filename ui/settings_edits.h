// Where the settings dialog's edits go while it is up. The original popup
// retunes every playing instance of the module at each slider release; the
// newer popups tell the player instead, which applies the edit to the chain
// being edited alone.
#pragma once

#include "../dsp/dsp_entry.h"

class settings_edits {
  public:
    // The dialog opened on `level`.
    virtual void opened(frequency_level level) noexcept = 0;
    // The slider moves: a gesture has begun or goes on.
    virtual void moving() noexcept = 0;
    // The slider was let go at `level`.
    virtual void released(frequency_level level) noexcept = 0;

  protected:
    ~settings_edits() = default;
};
