// The component as this host reaches it, and the parts of the contract it
// drives, each in its own source.
#pragma once

#include "checks.h"

class host_core;
struct thread_census;

// Which of a driver's dialog sessions to run: all of them, or the one that
// stands for the rest on the thread that later frees the module, as the
// player's main thread does.
enum class sessions_run { all, representative };

struct component {
    void* module;
    foobar2000_client* client;
    dsp_entry* entry;          // from the first factory
    componentversion* version; // from the second factory
};

// Client version and debug flag, the factory walk with each record's GUID,
// create instance on both factories (fills `c.entry` and `c.version`), the
// version record's texts and file name, and write configuration.
void drive_module(checks& check, component& c, const char* module_path);

// Set config over stored blocks of this host's own, through a reader that
// raises as the player's does: the end of a block, wherever it falls in a
// header, raises nothing; a record cut short raises out of the call.
void drive_config(checks& check, const component& c);

// The entry's name, identifier and default preset, instantiate with presets
// of this host's own, queries with every interface GUID, reference counts,
// latency and the track-change mark.
void drive_entry(checks& check, const component& c);

// Runs on chunk lists of this host's own, against the design's impulse response.
void drive_audio(checks& check, const component& c);

// The newer interfaces, away from any dialog: what the entry, the version
// record and an instance answer for every interface GUID, display names,
// apply preset between two chunks against this host's own filter, and run
// v2 against run.
void drive_newer(checks& check, const component& c);

// Show configuration with the dialog up, over a core offering dark mode in
// each way the component must tell apart: what the component asks of the
// core and its dark-mode objects, with which window and when, and whether
// every reference comes back.
void drive_dialog(checks& check, const component& c, host_core& core,
                  sessions_run which = sessions_run::all);

// The v2 and v3 popups with presets refused and a parent that is no window,
// and the modal v2 dialog up (closed, or OK): what the component hands the
// player's callbacks, and on v3 the holders passed and returned by value.
// After drive_dialog, whose sessions come first.
void drive_edit(checks& check, const component& c, host_core& core,
                sessions_run which = sessions_run::all);

// The v3 popup's window, which stays up beside the player when the popup
// returns, run through this host's own message loop and driven with window
// messages, ended by the user in each way, by the player's release and with
// its owner: the callback's calls in order, the modeless dialog manager's
// add and remove, no modal switch, and every reference back.
void drive_modeless(checks& check, const component& c, host_core& core,
                    sessions_run which = sessions_run::all);

// The end of the player's life: services init (false), then the module freed
// while the process goes on, and nothing of it left: no thread that was not
// there before the load (`before`), no hook, thread timer or block freed
// twice; then this thread's messages, an exception and a new thread, each of
// which would run into anything the component left. `c` is cleared.
void drive_unload(checks& check, component& c, const thread_census& before);
