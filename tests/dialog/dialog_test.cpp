// The settings dialog of the built component, as the player shows it: the
// DLL loaded with LoadLibrary, the dialog made by the dialog manager from the
// DLL's own template on a virtual display of its own, worked with real keys
// and clicks through the X server, and with messages where a case must be
// exact. What the playing side hears is told from a DSP's output.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cmath>
#include <string>
#include <thread>

#include "component.h"
#include "crash_report.h"
#include "dialog_driver.h"
#include "failing_allocations.h"
#include "player_popups.h"
#include "retune_observer.h"
#include "tools/kelvo-host/high_addresses.h"
#include "unix_commands.h"

namespace {

constexpr int slider_id = 1082;
constexpr int ok_id = 1000;
constexpr int about_id = 1001;

const char* const about_text =
    "kelvo Version 1.0\n\nBoost the low frequencies for a bass boot effect.\n\n"
    "Made by the Kelvo developers.\nhttps://kelvo.example.org/";

// An owner other than the component's: the dialog neither reads nor sets it.
constexpr GUID other_owner = {
    0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};

std::string label_for(int position) {
    return "Bass Boost :  " + std::to_string(position * 100);
}

bool label_is(HWND dialog, int position) {
    return label_text(dialog) == label_for(position);
}

std::string owner_of(const fake_preset& p) {
    const GUID g = p.get_owner();
    return std::string(reinterpret_cast<const char*>(&g), sizeof g);
}

// A retune that a slider release made pending and nothing took up yet: the
// same gesture a user makes, one step right and let go.
void release_one_step_right(HWND dialog) {
    const int before = slider_position(dialog);
    xdo("key Right");
    EXPECT_TRUE(wait_until([&] { return label_is(dialog, before + 1); }))
        << "label " << label_text(dialog);
}

// Waits for the retune that the slider's release made pending and returns
// the slider's position then, which the retune must carry (0 if none came).
// Input sent before the release (a held key's repeats, the thumb's moves) may
// still be on its way when the release is sent; the dialog handles it first.
int position_at_release(HWND dialog) {
    std::optional<double> pending;
    if (!wait_until([&] { return (pending = take_pending_retune(entry())).has_value(); })) {
        ADD_FAILURE() << "the release made nothing pending";
        return 0;
    }
    const int position = slider_position(dialog);
    EXPECT_EQ(*pending, position * 100.0);
    return position;
}

bool focus_lands_on(HWND dialog, int control) {
    return wait_until([&] { return focused_window(dialog) == GetDlgItem(dialog, control); });
}

void focus_about(const open_dialog& d) {
    xdo("key Tab Tab"); // slider, OK, About: the template's tab order
    EXPECT_TRUE(focus_lands_on(d.window, about_id));
}

// Waits for the About box over `dialog` and returns it.
HWND wait_for_about_box(HWND dialog) {
    HWND box = nullptr;
    EXPECT_TRUE(wait_until([&] { return (box = find_window(L"kelvo", dialog)) != nullptr; }))
        << "no About box";
    return box;
}

void close_box_with(HWND box, const char* key) {
    focus_window_named("kelvo");
    xdo(std::string("key ") + key);
    EXPECT_TRUE(wait_until([&] { return !IsWindow(box); })) << "the About box stayed open";
}

// How a key or a click ends a dialog, the dialog's way or another.
using ending = std::function<void(const open_dialog&)>;

ending press(const std::string& key) {
    return [=](const open_dialog&) { xdo("key " + key); };
}

void click_close_button(const open_dialog& d) {
    POINT p;
    ASSERT_TRUE(close_button_point(d.window, p)) << "no close button on the caption";
    click_at(p);
}

class Settings : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(component().entry, nullptr) << "foo_dsp_kelvo.dll did not load";
        ASSERT_TRUE(provide_common_controls());
        take_pending_retune(entry()); // start from no pending retune
    }
};

LRESULT CALLBACK refuse_creation(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    return message == WM_NCCREATE ? FALSE : DefWindowProcW(w, message, wp, lp);
}

// While it lives, a slider class of the component's own module that refuses
// every window: local classes of the dialog's module come first, so the
// dialog manager fails to make the slider and DialogBoxParamW returns -1.
// (Under Wine a missing common control class would be loaded on demand
// instead.)
class refused_sliders {
  public:
    refused_sliders() {
        WNDCLASSW broken{};
        broken.lpfnWndProc = &refuse_creation;
        broken.hInstance = component().module;
        broken.lpszClassName = TRACKBAR_CLASSW;
        registered_ = RegisterClassW(&broken) != 0;
    }
    ~refused_sliders() {
        if (registered_)
            UnregisterClassW(TRACKBAR_CLASSW, component().module);
    }
    refused_sliders(const refused_sliders&) = delete;
    refused_sliders& operator=(const refused_sliders&) = delete;
    bool registered() const { return registered_; }

  private:
    bool registered_ = false;
};

TEST_F(Settings, ADialogThatCannotBeMadeIsNoSuccess) {
    fake_preset preset(kelvo_guid, {100});
    const dialog_session s = [&] {
        const refused_sliders refusing;
        EXPECT_TRUE(refusing.registered());
        return run_without_dialog(preset, nullptr);
    }();
    EXPECT_FALSE(s.result);
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{100});
    EXPECT_TRUE(s.switches.empty()); // WM_INITDIALOG never came
    EXPECT_EQ(take_pending_retune(entry()), std::nullopt);
}

// A player without the dark-mode service, or whose lookup does not end in an
// object, gets the dialog exactly as without dark mode: OK still stores the
// level, and nothing past the failed step of the lookup is asked.
TEST_F(Settings, WithoutTheDarkModeServiceTheDialogRunsAsBefore) {
    const struct {
        const char* name;
        core_offer offered;
        bool core_given;
        size_t counts, creates, create_autos;
    } cases[] = {
        {"no core interface", core_offer::no_class, false, 0, 0, 0},
        {"no such class", core_offer::no_class, true, 0, 0, 0},
        {"count 0", core_offer::count_0, true, 1, 0, 0},
        {"count 2", core_offer::count_2, true, 1, 0, 0},
        {"create fails", core_offer::create_fails, true, 1, 1, 0},
        {"create auto gives no object", core_offer::null_object, true, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.offered);
        hand_core(c.core_given);
        fake_preset preset(kelvo_guid, {100});
        const dialog_session s = run_dialog(preset, nullptr, [](const open_dialog& d) {
            release_one_step_right(d.window);
            xdo("key Return");
        });
        hand_core(true);
        offer(core_offer::dark_mode);
        EXPECT_TRUE(s.result);
        EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{101});
        EXPECT_EQ(s.dark_mode.classes_found.size(), c.core_given ? 1u : 0u);
        EXPECT_EQ(size_t(s.dark_mode.counts), c.counts);
        EXPECT_EQ(s.dark_mode.created.size(), c.creates);
        EXPECT_EQ(size_t(s.dark_mode.create_autos), c.create_autos);
        EXPECT_TRUE(s.dark_mode.dialogs_added.empty());
    }
}

TEST_F(Settings, PresetsOfAnotherSizeAreRefusedWithoutADialog) {
    const std::vector<unsigned char> cases[] = {{}, {100, 100}, {5, 250}};
    for (const auto& data : cases) {
        fake_preset preset(kelvo_guid, data);
        const dialog_session s = run_without_dialog(preset, nullptr);
        EXPECT_FALSE(s.result);
        EXPECT_EQ(preset.bytes(), data);
        EXPECT_TRUE(s.switches.empty());
    }
}

TEST_F(Settings, AnInvalidParentIsACancel) {
    fake_preset preset(kelvo_guid, {100});
    const dialog_session s = run_without_dialog(preset, reinterpret_cast<HWND>(0x7ff0));
    EXPECT_FALSE(s.result);
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{100});
    EXPECT_TRUE(s.switches.empty());
    EXPECT_EQ(take_pending_retune(entry()), std::nullopt);
}

TEST_F(Settings, OkStoresTheReleasedLevelAndLeavesTheRetunePending) {
    fake_preset preset(other_owner, {100});
    const std::string owner = owner_of(preset);
    const dialog_session s = run_dialog(preset, nullptr, [](const open_dialog& d) {
        EXPECT_EQ(slider_position(d.window), 100);
        EXPECT_EQ(label_text(d.window), "Bass Boost :  10000");
        EXPECT_EQ(focused_window(d.window), GetDlgItem(d.window, slider_id));
        screenshot("settings.png");
        release_one_step_right(d.window);
        xdo("key Return");
    });
    EXPECT_TRUE(s.result);
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{101});
    EXPECT_EQ(owner_of(preset), owner);
    EXPECT_EQ(take_pending_retune(entry()), 10100.0);
}

// Each row: the level byte the preset holds, where the slider shows it, and
// what OK stores.
TEST_F(Settings, OkWithoutMovingStoresTheLevelBroughtIntoTheSlidersRange) {
    const struct {
        unsigned char opened;
        int shown;
    } cases[] = {{100, 100}, {10, 10}, {200, 200}, {5, 10}, {250, 200}, {0, 10}, {255, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << int(c.opened));
        fake_preset preset(kelvo_guid, {c.opened});
        const dialog_session s = run_dialog(preset, nullptr, [&](const open_dialog& d) {
            EXPECT_EQ(slider_position(d.window), c.shown);
            EXPECT_EQ(label_text(d.window), label_for(c.shown));
            xdo("key Return");
        });
        EXPECT_TRUE(s.result);
        EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{static_cast<unsigned char>(c.shown)});
        // Opening wrote the cutoff but made nothing pending.
        EXPECT_EQ(take_pending_retune(entry()), std::nullopt);
    }
}

// A retune still pending when a dialog opens plays what that dialog opened
// with: the stored byte x 100, even outside the slider's range.
TEST_F(Settings, OpeningWritesTheStoredLevelsCutoffUnderAPendingRetune) {
    for (unsigned char level : {5, 250, 120}) {
        SCOPED_TRACE(testing::Message() << "level " << int(level));
        fake_preset first(kelvo_guid, {100});
        run_dialog(first, nullptr, [](const open_dialog& d) {
            release_one_step_right(d.window);
            xdo("key Return");
        });
        fake_preset preset(kelvo_guid, {level});
        run_dialog(preset, nullptr, [](const open_dialog&) { xdo("key Return"); });
        EXPECT_EQ(take_pending_retune(entry()), level * 100.0);
    }
}

TEST_F(Settings, EveryCancelKeepsThePresetAndRestoresItsSound) {
    const struct {
        const char* way;
        ending cancel;
    } ways[] = {
        {"Escape", press("Escape")},
        {"Alt+F4", press("alt+F4")},
        {"close button", &click_close_button},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        for (bool released : {false, true}) {
            SCOPED_TRACE(released ? "after a release" : "without a release");
            fake_preset preset(kelvo_guid, {120});
            const dialog_session s = run_dialog(preset, nullptr, [&](const open_dialog& d) {
                if (released)
                    release_one_step_right(d.window);
                w.cancel(d);
            });
            EXPECT_FALSE(s.result);
            EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{120});
            // After a release the playing DSP goes back to the preset's
            // level; without one nothing was made pending.
            if (released)
                EXPECT_EQ(take_pending_retune(entry()), 12000.0);
            else
                EXPECT_EQ(take_pending_retune(entry()), std::nullopt);
        }
    }
}

TEST_F(Settings, TheLabelFollowsTheSliderToBothEnds) {
    fake_preset preset(kelvo_guid, {100});
    const dialog_session s = run_dialog(preset, nullptr, [](const open_dialog& d) {
        const struct {
            const char* key;
            int position;
        } steps[] = {{"End", 200}, {"Left", 199},    {"Home", 10}, {"Up", 10},
                     {"Down", 11}, {"Next", 11 + 38}}; // a page: a fifth of the range
        for (const auto& step : steps) {
            xdo(std::string("key ") + step.key);
            EXPECT_TRUE(wait_until([&] { return label_is(d.window, step.position); }))
                << step.key << ": " << label_text(d.window);
            EXPECT_EQ(slider_position(d.window), step.position);
        }
        xdo("key Escape");
    });
    EXPECT_FALSE(s.result);
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{100});
}

// A key held on the slider is a gesture in progress: it withdraws a retune
// still pending, and only letting go makes the new level pending.
TEST_F(Settings, AGestureWithdrawsAPendingRetuneUntilItsRelease) {
    fake_preset preset(kelvo_guid, {100});
    run_dialog(preset, nullptr, [](const open_dialog& d) {
        release_one_step_right(d.window);
        xdo("keydown Right");
        EXPECT_TRUE(wait_until([&] { return slider_position(d.window) >= 102; }));
        EXPECT_EQ(take_pending_retune(entry()), std::nullopt);
        xdo("keyup Right");
        const int let_go = position_at_release(d.window);
        EXPECT_EQ(label_text(d.window), label_for(let_go));
        xdo("key Return");
    });
}

TEST_F(Settings, DraggingTheThumbRetunesOnlyWhenLetGo) {
    fake_preset preset(kelvo_guid, {100});
    int let_go = 0;
    const dialog_session s = run_dialog(preset, nullptr, [&](const open_dialog& d) {
        const HWND slider = GetDlgItem(d.window, slider_id);
        RECT thumb;
        SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
        ClientToScreen(slider, &grip);
        xdo("mousemove " + std::to_string(grip.x) + " " + std::to_string(grip.y) + " mousedown 1");
        int before = slider_position(d.window);
        for (int dx : {20, 40, 60}) {
            xdo("mousemove " + std::to_string(grip.x + dx) + " " + std::to_string(grip.y));
            EXPECT_TRUE(wait_until([&] { return slider_position(d.window) > before; }));
            before = slider_position(d.window);
            // The label follows the thumb; nothing is pending before the release.
            EXPECT_TRUE(wait_until([&] { return label_is(d.window, slider_position(d.window)); }));
            EXPECT_EQ(take_pending_retune(entry()), std::nullopt);
        }
        xdo("mouseup 1");
        let_go = position_at_release(d.window);
        xdo("key Return");
    });
    EXPECT_TRUE(s.result);
    EXPECT_GT(let_go, 100);
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{static_cast<unsigned char>(let_go)});
}

// The handler compares the whole wParam: a notification code in the high
// word makes a command, or a slider message, something else.
TEST_F(Settings, MessagesCountOnlyWithAZeroHighWord) {
    fake_preset preset(kelvo_guid, {100});
    const unsigned boxes = shared_message_box_count();
    const dialog_session s = run_dialog(preset, nullptr, [&](const open_dialog& d) {
        for (WORD id : {1000, 1001, 2})
            for (WORD code : {1, 5, 0xffff}) {
                SendMessageW(d.window, WM_COMMAND, MAKEWPARAM(id, code), 0);
                EXPECT_TRUE(dialog_open(d.window)) << id << "/" << code;
            }
        SendMessageW(d.window, WM_COMMAND, IDOK, 0); // 1 is not the OK button's id
        EXPECT_TRUE(dialog_open(d.window));
        EXPECT_EQ(shared_message_box_count(), boxes);

        release_one_step_right(d.window);
        // Not an end of tracking: a gesture, which withdraws the release.
        SendMessageW(d.window, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 1), 0);
        EXPECT_EQ(take_pending_retune(entry()), std::nullopt);
        SendMessageW(d.window, WM_HSCROLL, TB_ENDTRACK, 0);
        EXPECT_EQ(take_pending_retune(entry()), 10100.0);
        SendMessageW(d.window, WM_CLOSE, 0, 0);
    });
    EXPECT_FALSE(s.result);
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{100});
    // The cancel after those releases restores the preset's sound.
    EXPECT_EQ(take_pending_retune(entry()), 10000.0);
}

TEST_F(Settings, AboutShowsTheComponentAndLeavesTheDialogAsItWas) {
    fake_preset preset(kelvo_guid, {100});
    const unsigned boxes = shared_message_box_count();
    const dialog_session s = run_dialog(preset, nullptr, [&](const open_dialog& d) {
        focus_about(d);
        xdo("key space");
        HWND box = wait_for_about_box(d.window);
        if (!box)
            return;
        shared_message_box_call call{};
        ASSERT_TRUE(shared_message_box_call_at(boxes, &call));
        EXPECT_EQ(call.owner, d.window); // the foreground window: the dialog
        EXPECT_STREQ(call.caption, "kelvo");
        EXPECT_STREQ(call.text, about_text);
        EXPECT_EQ(call.flags, 0u);
        EXPECT_EQ(GetWindow(box, GW_OWNER), d.window);
        const std::string shown(about_text);
        const std::wstring wide(shown.begin(), shown.end());
        const auto texts = static_texts(box);
        EXPECT_NE(std::find(texts.begin(), texts.end(), wide), texts.end()) << "the box's text";
        screenshot("about.png");
        close_box_with(box, "Return");
        EXPECT_TRUE(dialog_open(d.window));
        EXPECT_EQ(slider_position(d.window), 100);

        // With the focus on About, Enter presses About, not OK.
        focus_window_named("Settings");
        EXPECT_TRUE(focus_lands_on(d.window, about_id));
        xdo("key Return");
        box = wait_for_about_box(d.window);
        if (!box)
            return;
        EXPECT_EQ(shared_message_box_count(), boxes + 2);
        close_box_with(box, "Escape");
        EXPECT_TRUE(dialog_open(d.window));
        focus_window_named("Settings");
        xdo("key Escape");
    });
    EXPECT_FALSE(s.result);
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{100});
}

TEST_F(Settings, RunningOutOfMemoryForTheAboutTextShowsNoBoxAndKeepsTheDialog) {
    ASSERT_TRUE(failing_allocations_install(component().module))
        << "the component imports no malloc";
    fake_preset preset(kelvo_guid, {100});
    const unsigned boxes = shared_message_box_count();
    const dialog_session s = run_dialog(preset, nullptr, [&](const open_dialog& d) {
        focus_about(d);
        const unsigned refused = failing_allocations_refused();
        failing_allocations_set(true);
        xdo("key space");
        EXPECT_TRUE(wait_until([&] { return failing_allocations_refused() > refused; }));
        EXPECT_TRUE(dialog_caught_up(d.window)); // the click done with: no box was asked for
        failing_allocations_set(false);
        EXPECT_EQ(shared_message_box_count(), boxes);
        EXPECT_EQ(find_window(L"kelvo", d.window), nullptr);
        EXPECT_TRUE(dialog_open(d.window));

        // Still usable: About works now, and so does the slider.
        xdo("key space");
        if (HWND box = wait_for_about_box(d.window))
            close_box_with(box, "Return");
        focus_window_named("Settings");
        xdo("key Tab");
        EXPECT_TRUE(focus_lands_on(d.window, slider_id));
        release_one_step_right(d.window);
        xdo("key Return");
    });
    EXPECT_TRUE(s.result);
    EXPECT_EQ(preset.bytes(), std::vector<unsigned char>{101});
}

// Two instances play on audio threads of their own while the dialog is up:
// a release retunes both at their next chunk, and the cancel after it takes
// both back to the preset's level.
TEST_F(Settings, ASliderReleaseRetunesInstancesPlayingOnOtherThreads) {
    audio_thread first(entry(), 100), second(entry(), 100);
    ASSERT_TRUE(wait_until([&] { return first.chunks() > 3 && second.chunks() > 3; }));
    fake_preset preset(kelvo_guid, {100});
    const dialog_session s = run_dialog(preset, nullptr, [&](const open_dialog& d) {
        EXPECT_TRUE(first.retunes().empty());
        release_one_step_right(d.window);
        for (const audio_thread* a : {&first, &second})
            EXPECT_TRUE(wait_until([&] { return a->retunes() == std::vector<double>{10100}; }))
                << "heard " << testing::PrintToString(a->retunes());
        EXPECT_TRUE(dialog_open(d.window));
        xdo("key Escape");
    });
    EXPECT_FALSE(s.result);
    ASSERT_TRUE(s.driven) << "no release, so no retune to wait for";
    for (const audio_thread* a : {&first, &second})
        EXPECT_TRUE(wait_until([&] {
            return a->retunes() == std::vector<double>{10100, 10000};
        })) << "heard "
            << testing::PrintToString(a->retunes());
}

// A key on the slider is a release: the player is handed the level the
// slider moved to, while the dialog is up.
void release_and_see_it_handed(const open_dialog& d, const popup_calls& calls,
                               const std::string& key = "Right") {
    const std::size_t before = calls.all().size();
    xdo("key " + key);
    EXPECT_TRUE(wait_until([&] { return calls.all().size() > before; }))
        << key << " handed nothing over";
    const std::string handed = "set " + std::to_string(slider_position(d.window));
    EXPECT_EQ(calls.all().back(), handed) << "after " << key;
    EXPECT_EQ(label_text(d.window), label_for(slider_position(d.window)));
}

popup_drive releases_then(const std::vector<std::string>& keys, const ending& end) {
    return [=](const open_dialog& d, const popup_calls& calls) {
        for (const std::string& key : keys)
            release_and_see_it_handed(d, calls, key);
        end(d);
    };
}

popup_drive releases_then(int releases, const ending& end) {
    return releases_then(std::vector<std::string>(releases, "Right"), end);
}

// The newer popups tell the player of each edit and leave the rest to it:
// the player keeps the last preset handed, so a cancel after a release hands
// the original back and OK hands the slider's level unless it was the last
// one handed. Nothing module-wide moves: no retune is pending and a DSP of
// another chain, playing all along, keeps its level. The v3 popup fetches
// the preset first and says how the dialog ended last, also when there was
// no dialog; its window is one of its own beside the player's, whose loop
// gives it its keys (run_v3_popup).
TEST_F(Settings, TheNewerPopupsHandTheirEditsToThePlayerAlone) {
    const struct {
        const char* name;
        popup_run (*run)(unsigned char opened, const popup_drive& drive);
        bool service; // v3: get preset comes first and dialog done last
    } popups[] = {{"v2", &run_v2_popup, false}, {"v3", &run_v3_popup, true}};
    const struct {
        const char* name;
        unsigned char opened;
        popup_drive drive; // none: the dialog cannot be made
        std::vector<std::string> handed;
        bool ok;
    } cases[] = {
        {"a release, then OK", 100, releases_then(1, press("Return")), {"set 101"}, true},
        {"two releases, then OK",
         100,
         releases_then(2, press("Return")),
         {"set 101", "set 102"},
         true},
        {"each arrow key a release, then OK",
         100,
         releases_then({"Right", "Right", "Left", "Down", "Up"}, press("Return")),
         {"set 101", "set 102", "set 101", "set 102", "set 101"},
         true},
        {"a release, then Escape",
         120,
         releases_then(1, press("Escape")),
         {"set 121", "set 120"},
         false},
        {"a release, then Alt+F4",
         120,
         releases_then(1, press("alt+F4")),
         {"set 121", "set 120"},
         false},
        {"a release, then the close button",
         120,
         releases_then(1, &click_close_button),
         {"set 121", "set 120"},
         false},
        {"Escape without a release", 120, releases_then(0, press("Escape")), {}, false},
        {"OK on a level below the slider's range",
         5,
         releases_then(0, press("Return")),
         {"set 10"},
         true},
        {"OK on a level above it", 250, releases_then(0, press("Return")), {"set 200"}, true},
        {"a dialog that cannot be made", 100, nullptr, {}, false},
    };
    audio_thread other_chain(entry(), 60);
    ASSERT_TRUE(wait_until([&] { return other_chain.chunks() > 0; }));
    for (const auto& p : popups) {
        SCOPED_TRACE(p.name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<double> heard_before = other_chain.retunes();
            popup_run run;
            if (!c.drive) {
                const refused_sliders refusing;
                EXPECT_TRUE(refusing.registered());
                run = p.run(c.opened, nullptr);
                EXPECT_TRUE(run.session.switches.empty());
            } else if (&c == &cases[0]) {
                run = p.run(c.opened, [&](const open_dialog& d, const popup_calls& calls) {
                    screenshot(std::string("settings_") + p.name + ".png");
                    c.drive(d, calls);
                });
            } else {
                run = p.run(c.opened, c.drive);
            }
            std::vector<std::string> expected = c.handed;
            if (p.service) {
                expected.insert(expected.begin(), "get");
                expected.push_back(c.ok ? "done ok" : "done cancel");
            }
            EXPECT_EQ(run.calls, expected);
            const unsigned played = other_chain.chunks();
            EXPECT_TRUE(wait_until([&] { return other_chain.chunks() > played + 1; }));
            EXPECT_EQ(other_chain.retunes(), heard_before) << "the other chain was retuned";
            EXPECT_EQ(take_pending_retune(entry()), std::nullopt);
        }
    }
}

// A window beside the player gets Tab, Escape and Enter only from the
// player's message loop, which passes the messages of the windows registered
// with its dialog manager through IsDialogMessage. Without the manager (an
// older player) those keys reach the slider, which ignores them: each is
// followed by a release, whose hand-off shows that the key before it was
// handled, with the focus where it was and the window still up. The
// caption's close button still ends it.
TEST_F(Settings, TheV3WindowHasItsDialogKeysThroughThePlayersLoop) {
    for (bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "with the player's dialog manager" : "without one");
        offer_dialog_manager(manager);
        const popup_run run =
            run_v3_popup(100, [&](const open_dialog& d, const popup_calls& calls) {
                EXPECT_TRUE(focus_lands_on(d.window, slider_id));
                if (manager) {
                    for (int next : {ok_id, about_id, slider_id}) {
                        xdo("key Tab");
                        EXPECT_TRUE(focus_lands_on(d.window, next));
                    }
                    release_and_see_it_handed(d, calls);
                    xdo("key Escape");
                    return;
                }
                for (const char* key : {"Tab", "Escape", "Return"}) {
                    xdo(std::string("key ") + key);
                    release_and_see_it_handed(d, calls);
                    EXPECT_EQ(focused_window(d.window), GetDlgItem(d.window, slider_id)) << key;
                    EXPECT_TRUE(dialog_open(d.window)) << key;
                    EXPECT_FALSE(calls.done()) << key;
                }
                click_close_button(d);
            });
        offer_dialog_manager(true);
        const std::vector<std::string> expected =
            manager ? std::vector<std::string>{"get", "set 101", "set 100", "done cancel"}
                    : std::vector<std::string>{"get",     "set 101", "set 102",
                                               "set 103", "set 100", "done cancel"};
        EXPECT_EQ(run.calls, expected);
    }
}

// The player may end the window itself: by letting go of the object the
// popup returned while the window is up, or by closing the window that owns
// it, and letting go at once or later. Each ends the window without a word
// more to the callback; a release from inside dialog done is allowed too.
// However it ends, the window gives back all it held once it is gone
// (run_modeless).
TEST_F(Settings, ThePlayerMayEndTheV3WindowItself) {
    const auto close_owner = [](const open_popup& p) {
        DestroyWindow(GetWindow(p.dialog.window, GW_OWNER));
    };
    const struct {
        const char* name;
        std::function<void(const open_popup&)> end;
        std::vector<std::string> calls;
    } cases[] = {
        {"letting go while it is up",
         [](const open_popup& p) { as_the_player(p.let_go); },
         {"get", "set 101"}},
        {"closing its owner",
         [&](const open_popup& p) { as_the_player([&] { close_owner(p); }); },
         {"get", "set 101"}},
        {"closing its owner and letting go at once",
         [&](const open_popup& p) {
             as_the_player([&] {
                 close_owner(p);
                 p.let_go();
                 // Window and object gone: nothing is left to hold dark mode for.
                 EXPECT_EQ(dark_mode_calls().object_references, 0);
             });
         },
         {"get", "set 101"}},
        {"letting go in dialog done after OK",
         [](const open_popup& p) {
             p.let_go_in_done();
             xdo("key Return");
         },
         {"get", "set 101", "done ok"}},
        {"letting go in dialog done after a cancel",
         [](const open_popup& p) {
             p.let_go_in_done();
             xdo("key Escape");
         },
         {"get", "set 101", "set 100", "done cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const popups_run run = run_v3_popups({100}, [&](const std::vector<open_popup>& up) {
            release_and_see_it_handed(up[0].dialog, *up[0].calls);
            c.end(up[0]);
            EXPECT_TRUE(wait_until([&] { return !IsWindow(up[0].dialog.window); }))
                << "the window stayed";
        });
        ASSERT_EQ(run.calls.size(), 1u);
        EXPECT_EQ(run.calls[0], c.calls);
    }
}

// What the component makes for a window beside the player lies where an x64
// player's heap and stacks may: above 4 GB, since main took the low 4 GB. A
// pointer cut to 32 bits on its way through the window (a 32-bit slot, a
// cast through LONG) then misses here as it would in the player.
TEST_F(Settings, OnX64TheWindowAndItsObjectsLieAbove4GB) {
    if (sizeof(void*) < 8)
        GTEST_SKIP() << "an x86 process has nothing above 4 GB";
    const int local = 0;
    EXPECT_TRUE(high_addresses::above_4gb(&local)) << "the thread's stack: " << &local;
    const popups_run run = run_v3_popups({100}, [](const std::vector<open_popup>& up) {
        const open_popup& p = up[0];
        EXPECT_TRUE(high_addresses::above_4gb(p.object)) << "the popup's object: " << p.object;
        const auto attached =
            reinterpret_cast<const void*>(GetWindowLongPtrW(p.dialog.window, DWLP_USER));
        EXPECT_TRUE(high_addresses::above_4gb(attached)) << "the window's object: " << attached;
        release_and_see_it_handed(p.dialog, *p.calls);
        xdo("key Return");
    });
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0], (std::vector<std::string>{"get", "set 101", "done ok"}));
}

// Two chains edited at once: two windows up together, each with its own
// callback and preset. Keys reach only the window that has the keyboard,
// and each window ends on its own, telling only its own callback.
TEST_F(Settings, TwoV3WindowsAtOnceEditTwoChains) {
    const popups_run run = run_v3_popups({100, 150}, [](const std::vector<open_popup>& up) {
        const open_popup& first = up[0];
        const open_popup& second = up[1];
        ASSERT_TRUE(hand_keyboard_to(first.dialog));
        release_and_see_it_handed(first.dialog, *first.calls, "Right");
        EXPECT_EQ(second.calls->all(), std::vector<std::string>{"get"});
        EXPECT_EQ(slider_position(second.dialog.window), 150);
        ASSERT_TRUE(hand_keyboard_to(second.dialog));
        release_and_see_it_handed(second.dialog, *second.calls, "Left");
        EXPECT_EQ(first.calls->all(), (std::vector<std::string>{"get", "set 101"}));
        ASSERT_TRUE(hand_keyboard_to(first.dialog));
        xdo("key Return");
        EXPECT_TRUE(wait_until([&] { return !IsWindow(first.dialog.window); }));
        EXPECT_TRUE(dialog_open(second.dialog.window)) << "the other window went too";
        EXPECT_EQ(second.calls->all(), (std::vector<std::string>{"get", "set 149"}));
        ASSERT_TRUE(hand_keyboard_to(second.dialog));
        xdo("key Escape");
    });
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0], (std::vector<std::string>{"get", "set 101", "done ok"}));
    EXPECT_EQ(run.calls[1], (std::vector<std::string>{"get", "set 149", "set 150", "done cancel"}));
    EXPECT_EQ(run.session.manager.added, run.session.windows);
    EXPECT_EQ(run.session.manager.removed, run.session.windows); // the first ended first
    EXPECT_EQ(take_pending_retune(entry()), std::nullopt);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    report_crashes();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--artifacts=", 0) == 0) {
            const std::string dir = arg.substr(12);
            unix_commands_init(dir + "/jobs");
            set_artifact_dir(dir);
        }
    }
    if (unix_work_dir().empty()) {
        std::fprintf(stderr, "usage: %s --artifacts=<linux directory>\n", argv[0]);
        return 2;
    }
    // The virtual display has no window manager: Wine manages the windows
    // itself (and so need not wait on one when a window closes) and draws
    // their frames, close button included.
    const wchar_t* x11_settings = L"Software\\Wine\\AppDefaults\\kelvo_dialog_test.exe\\X11 Driver";
    RegSetKeyValueW(HKEY_CURRENT_USER, x11_settings, L"Managed", REG_SZ, L"N", 2 * sizeof(wchar_t));
    RegSetKeyValueW(HKEY_CURRENT_USER, x11_settings, L"Decorated", REG_SZ, L"N",
                    2 * sizeof(wchar_t));
    // An x64 player on Windows may have its heap and its stacks above 4 GB,
    // where Wine puts nothing: with the low 4 GB taken, everything the
    // component makes lies there too, and the tests run on a thread started
    // afterwards, so that the dialogs' stack does as well.
    const high_addresses::taken taken = high_addresses::take_low_4gb();
    if (taken.reserved_bytes)
        std::printf("low 4 GB taken: %zu MB reserved, %zu heap blocks kept\n",
                    taken.reserved_bytes >> 20, taken.heap_blocks);
    int status = 2;
    std::thread tests([&status] {
        // A desktop is the thread's own.
        if (!enter_own_desktop()) {
            std::fprintf(stderr, "no desktop of our own\n");
            return;
        }
        status = RUN_ALL_TESTS();
    });
    tests.join();
    return status;
}
