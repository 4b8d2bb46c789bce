/*
 * Runs the modal settings popup once for each way the player's core may answer the request for
 * dark mode, and checks that the dialog comes up and ends alike in every case. A row of the table
 * sets the core's offer and how the dialog ends. After the popup returns, its result, the preset,
 * the core's log and the reference counts are compared with that row.
 */
#include "dialog_watch.h"
#include "drive.h"
#include "host_core.h"

namespace {

constexpr u8 default_level = 100;

struct session {
    core_offer offer;
    bool ok; // ended by OK, else by closing the window
    const char* calls;
    const char* what;
};

constexpr const char* up_to_create = "find class coreDarkMode, count, create 0";
constexpr const char* attached =
    "find class coreDarkMode, count, create 0, create auto, add dialog";

// The last row must stay dark mode ended by OK: the representative run picks it by position.
const session sessions[] = {
    {core_offer::no_class, false, "find class coreDarkMode", "a player without dark mode"},
    {core_offer::count_0, false, "find class coreDarkMode, count", "a class with no service"},
    {core_offer::count_2, false, "find class coreDarkMode, count", "a class of two services"},
    {core_offer::create_fails, false, up_to_create, "a create that fails"},
    {core_offer::empty_object, false, "find class coreDarkMode, count, create 0, create auto",
     "create auto gives an empty holder"},
    {core_offer::dark_mode, false, attached, "dark mode, closed"},
    {core_offer::dark_mode, true, attached, "dark mode, OK"},
};

void run(checks& check, const component& c, host_core& core, const session& s) {
    check.stage(s.what);
    core.offer(s.offer);
    // Made before the popup is called, since that call returns only once the dialog has ended, and
    // the message given here is what ends it.
    const dialog_session watch(c.module, s.ok ? wm_command : wm_close, s.ok ? ok_button : 0);
    if (!check.that(watch.hooked(), "the window hook is in place"))
        return;
    const u8 level[1] = {default_level};
    host_preset preset(kelvo_guid, level, 1);
    const bool result = c.entry->show_config_popup(preset, nullptr);

    if (!check.equal("dialog windows made", watch.dialogs(), 1))
        return;
    check.equal("show configuration's result", result, s.ok);
    check.equal("preset size", static_cast<int>(preset.get_data_size()), 1);
    check.equal("preset level", preset.bytes()[0], default_level);
    // OK stores the preset once even though the level is still 100; closing must not store it at
    // all.
    check.equal("set data calls", preset.data_sets, s.ok ? 1 : 0);
    check.equal("asked of the core", core.log(), s.calls);
    check.equal("references left on the service", core.service.count, 0);
    check.equal("references left on the object", core.object.count, 0);
    // Only this offer gets as far as add dialog, so only here is there a hook to let go.
    if (s.offer == core_offer::dark_mode)
        check_dark_mode_let_go(check, core, watch.dialog());
}

} // namespace

void drive_dialog(checks& check, const component& c, host_core& core, sessions_run which) {
    check.stage("dialog");
    const fault_watch faults;
    if (which == sessions_run::representative) {
        run(check, c, core, sessions[sizeof sessions / sizeof sessions[0] - 1]); // dark mode, OK
        return;
    }
    check.equal("asked of the core before any dialog", core.log(), "");
    for (const session& s : sessions)
        run(check, c, core, s);
}
