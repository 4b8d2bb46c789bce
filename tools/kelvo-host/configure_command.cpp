// configure: the component's settings dialog, opened as the player opens it
// (the newest popup the entry offers, on the user-interface thread, over a
// main window), optionally while a playback thread plays a file through an
// instance in real time, so that each edit made in the dialog is heard and
// reported: module-wide from the original popup, through apply preset from
// the newer ones. The modal popups run their own loop; while the v3 popup's
// window is up this program runs the player's, and may end the popup as the
// player does.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "commands.h"
#include "component.h"
#include "console.h"
#include "high_addresses.h"
#include "host_core.h"
#include "interfaces.h"
#include "played_chunks.h"
#include "preset_edits.h"
#include "render_engine.h"
#include "retune_observer.h"
#include "wav.h"

namespace {

// The parent the player would pass: a top-level window of this thread.
class main_window {
  public:
    explicit main_window(const std::wstring& text) {
        const HINSTANCE self = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = procedure;
        wc.hInstance = self;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"kelvo-host";
        RegisterClassExW(&wc);
        window_ =
            CreateWindowExW(0, wc.lpszClassName, L"kelvo-host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            CW_USEDEFAULT, CW_USEDEFAULT, 440, 120, nullptr, nullptr, self, this);
        if (!window_)
            throw std::runtime_error("cannot create the main window (is there a display?): " +
                                     windows_error_text(GetLastError()));
        CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, 12, 12, 400, 40, window_,
                        nullptr, self, nullptr);
        UpdateWindow(window_);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }
    ~main_window() { DestroyWindow(window_); }
    main_window(const main_window&) = delete;
    main_window& operator=(const main_window&) = delete;

    HWND handle() const { return window_; }

    // Called when the user closes this window, before it goes and takes the
    // windows it owns with it; nothing is called when null.
    void on_close(std::function<void()> closing) { closing_ = std::move(closing); }

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<const CREATESTRUCTW*>(l)->lpCreateParams));
        auto* self = reinterpret_cast<main_window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_CLOSE && self && self->closing_)
            self->closing_();
        return DefWindowProcW(window, message, w, l);
    }

    HWND window_ = nullptr;
    std::function<void()> closing_;
};

// Plays a file in a loop through one instance at the pace of its sample
// rate, on a thread of its own, and reports each retune it hears, however it
// came.
class looping_player {
  public:
    looping_player(dsp_entry& entry, const host_preset& preset, const options& o)
        : in_(o.play_in), instance_(make_instance(entry, preset, "nothing was played")),
          chunk_frames_(o.chunk_given ? o.chunk : 1024) {
        const wav::format& f = in_.fmt();
        if (in_.frames() == 0)
            throw std::runtime_error(o.play_in + ": no audio to play");
        mask_ = f.channel_mask ? f.channel_mask : wav::default_channel_mask(f.channels);
        if (!o.play_out.empty())
            out_.emplace(o.play_out, f.channels, f.rate, mask_);
        const std::optional<unsigned> level = preset_level(entry, preset);
        observer_.emplace(level ? *level * model::level_hz : 0.0, f.rate);
    }

    void start() {
        const wav::format& f = in_.fmt();
        say("playing " + in_.path() + " in a loop (" + std::to_string(f.channels) + " channels, " +
            std::to_string(f.rate) + " Hz) through an instance made from that preset");
        thread_ = std::thread([this] { play(); });
    }
    ~looping_player() { halt(); }

    // The chain's DSP, which the newer popups' edits go to.
    dsp& instance() const { return *instance_; }

    // Returns once a chunk handed over after this call has been played, so
    // that an edit made before it has been heard and reported. Bounded: a
    // playback that stalled or ended shows in what it failed to report.
    void play_on() const { played_.wait_until_heard(std::chrono::seconds(10)); }

    // Stops playback and completes the output file; rethrows what playback threw.
    void finish() {
        halt();
        if (failure_)
            std::rethrow_exception(failure_);
        if (out_)
            out_->commit();
        char buf[160];
        std::snprintf(
            buf, sizeof buf, "played %llu frames (%.2f s, %u %s of the file); %u %s observed",
            static_cast<unsigned long long>(frames_), frames_ / double(in_.fmt().rate), passes_,
            passes_ == 1 ? "pass" : "passes", retunes_, retunes_ == 1 ? "retune" : "retunes");
        say(buf);
    }

  private:
    void halt() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    void play() {
        try {
            const wav::format& f = in_.fmt();
            std::vector<audio_sample> block(chunk_frames_ * f.channels);
            host_chunk chunk;
            host_chunk_list list;
            static host_track track;
            const metadb_handle_ptr track_ref(&track);
            const auto start = std::chrono::steady_clock::now();
            passes_ = 1;
            const player_run run(*instance_);
            while (!stop_ && !interrupted()) {
                std::size_t n = in_.read(block.data(), chunk_frames_);
                if (n == 0) {
                    in_.rewind();
                    ++passes_;
                    continue;
                }
                // Real time: a chunk is handed over when its first frame is due.
                std::this_thread::sleep_until(
                    start + std::chrono::duration<double>(frames_ / double(f.rate)));
                chunk.set(block.data(), n, f.channels, f.rate, mask_);
                list.clear();
                list.add(&chunk);
                run(&list, track_ref, 0);
                if (list.get_count() == 1 && list.get_item(0)->get_sample_count() == n) {
                    watch(block.data(), list.get_item(0)->data(), n, f.channels, f.rate);
                    if (out_)
                        out_->write(list.get_item(0)->data(), n);
                }
                frames_ += n;
                played_.played();
            }
            list.clear();
            run(&list, track_ref, dsp::end_of_playback);
        } catch (...) {
            failure_ = std::current_exception();
        }
        played_.stopped();
    }

    static const char* start_text(retune_observer::start how) {
        switch (how) {
        case retune_observer::start::restarted:
            return "filters restarted";
        case retune_observer::start::carried_on:
            return "histories kept";
        default:
            return "from silence";
        }
    }

    void watch(const audio_sample* in, const audio_sample* out, std::size_t n, unsigned channels,
               unsigned rate) {
        char buf[160];
        switch (observer_->observe(in, out, n, channels, rate)) {
        case retune_observer::verdict::retuned:
            ++retunes_;
            std::snprintf(buf, sizeof buf,
                          "retune at frame %llu (%.3f s): first cutoff %.0f Hz at %u Hz, %s",
                          static_cast<unsigned long long>(frames_), frames_ / double(rate),
                          observer_->cutoff_hz(), rate, start_text(observer_->how_started()));
            say(buf);
            break;
        case retune_observer::verdict::unexplained:
            std::snprintf(
                buf, sizeof buf,
                "at frame %llu the output matches no level's design: retunes are no longer tracked",
                static_cast<unsigned long long>(frames_));
            say(buf);
            break;
        default:
            break;
        }
    }

    wav::reader in_;
    std::optional<wav::writer> out_;
    service_ptr_t<dsp> instance_;
    std::size_t chunk_frames_;
    std::uint32_t mask_ = 0;
    std::optional<retune_observer> observer_;
    std::atomic<bool> stop_{false};
    played_chunks played_;
    std::uint64_t frames_ = 0;
    unsigned passes_ = 0, retunes_ = 0;
    std::exception_ptr failure_;
    std::thread thread_;
};

// The popups an entry may offer, newest first; the original is every entry's.
struct popups {
    service_ptr_t<dsp_entry_v3> v3;
    service_ptr_t<dsp_entry_v2> v2;
};

// The one --popup forces, else the newest offered, as the player tries them.
int chosen_popup(const popups& offered, int forced) {
    const bool offers[] = {false, true, static_cast<bool>(offered.v2),
                           static_cast<bool>(offered.v3)};
    if (forced && !offers[forced])
        throw std::invalid_argument("--popup v" + std::to_string(forced) +
                                    ": the entry offers no v" + std::to_string(forced) +
                                    " popup (it answers no dsp_entry_v" + std::to_string(forced) +
                                    ")");
    return forced ? forced : offered.v3 ? 3 : offered.v2 ? 2 : 1;
}

struct popup_outcome {
    std::string result;
    host_preset after;
};

popup_outcome original_popup(dsp_entry& entry, host_preset preset, HWND parent) {
    const bool ok = entry.show_config_popup(preset, parent);
    return {ok ? "OK" : "cancel (show_config_popup returned false: cancelled, or no dialog)",
            preset};
}

popup_outcome popup_v2(dsp_entry_v2& entry, const host_preset& preset, HWND parent,
                       const report_function& report, dsp* playing,
                       const std::function<void()>& heard) {
    kept_preset kept(preset, report, playing, heard);
    edit_callback callback(kept);
    entry.show_config_popup_v2(preset, parent, callback);
    const unsigned n = kept.handed();
    return {"returned, " +
                (n ? std::to_string(n) + (n == 1 ? " preset" : " presets") : "no preset") +
                " handed over (the v2 popup tells no OK from cancel: the player keeps the last)",
            kept.preset()};
}

using steady = std::chrono::steady_clock;

// How long a window may stay up after dialog done, or after its object's
// release, before the program says it stayed: only a fault takes so long.
constexpr std::chrono::seconds window_grace{10};

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

struct owned_search {
    HWND owner;
    bool found;
};

BOOL CALLBACK find_owned(HWND window, LPARAM search) {
    auto* s = reinterpret_cast<owned_search*>(search);
    s->found = GetWindow(window, GW_OWNER) == s->owner;
    return !s->found;
}

// The player's side of a non-modal popup while its window is up: the
// thread's message loop, which passes the messages of every window
// registered with the dialog manager through IsDialogMessageW; and the
// player's own ways to end the popup, each followed by what the component
// did: the object's release (after --close-after, or when the window
// outstays its dialog done), and the main window's close, which takes the
// windows it owns with it.
class modeless_session {
  public:
    modeless_session(popup_v3& popup, edit_callback_v2& callback,
                     const reporting_dialog_manager& manager, main_window& owner)
        : popup_(popup), callback_(callback), manager_(manager), owner_(owner) {
        owner_.on_close([this] { owner_closing(); });
    }
    ~modeless_session() { owner_.on_close(nullptr); }
    modeless_session(const modeless_session&) = delete;
    modeless_session& operator=(const modeless_session&) = delete;

    // Until the popup's windows are gone, or one outstays its grace.
    void run(std::optional<double> close_after) {
        if (!window_up()) {
            say("closing: the popup returned an object, but no window of it is up");
            return;
        }
        std::optional<steady::time_point> close_at, done_at;
        if (close_after)
            close_at = steady::now() + std::chrono::duration_cast<steady::duration>(
                                           std::chrono::duration<double>(*close_after));
        while (window_up()) {
            const steady::time_point now = steady::now();
            if (!done_at && callback_.dialogs_done())
                done_at = now;
            if (close_at && !owner_closed_ && now >= *close_at)
                return end_by_release("after " + seconds_text(*close_after) +
                                      " with the window up");
            if (done_at && now >= *done_at + window_grace)
                return end_by_release("the window is still up " + seconds_text(grace()) +
                                      " after dialog done");
            std::optional<steady::time_point> until = close_at;
            if (done_at && (!until || *done_at + window_grace < *until))
                until = *done_at + window_grace;
            handle_next(until);
        }
        if (owner_closed_)
            say_gone("with the main window's close");
        else if (close_at)
            say("closing: the window went before --close-after's " + seconds_text(*close_after));
    }

    // A window of the popup: one added to the dialog manager, or a top-level
    // window of this thread owned by the main window.
    bool window_up() const {
        for (HWND window : manager_.added())
            if (IsWindow(window))
                return true;
        owned_search search{owner_.handle(), false};
        if (IsWindow(search.owner))
            EnumThreadWindows(GetCurrentThreadId(), find_owned, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

  private:
    static double grace() { return static_cast<double>(window_grace.count()); }

    void owner_closing() {
        if (owner_closed_ || !window_up())
            return;
        owner_closed_ = true;
        say("closing: the main window closes with the settings window up, taking the windows it "
            "owns with it");
        callback_.ended_by_player("the main window's close");
    }

    void end_by_release(const std::string& why) {
        say("closing: " + why +
            ": the object released, as the player does when it closes its preferences");
        callback_.ended_by_player("the object's release");
        popup_.release();
        if (!window_up())
            return say_gone("with the release");
        const steady::time_point until = steady::now() + window_grace;
        while (window_up() && steady::now() < until)
            handle_next(until);
        if (!window_up())
            return say_gone("after the release, by a message of its own");
        say("closing: the window is still up " + seconds_text(grace()) +
            " after the release (its last release is to close it), and " + calls_after_text());
    }

    void say_gone(const std::string& with) const {
        say("closing: the window went " + with + ", and " + calls_after_text());
    }

    std::string calls_after_text() const {
        const unsigned n = callback_.calls_after_end();
        if (n == 0)
            return "no callback call came after it";
        return std::to_string(n) + (n == 1 ? " callback call" : " callback calls") +
               " came after it (none may)";
    }

    // Handles the next message, as the player's loop does, waiting for one
    // until `until` at the most.
    void handle_next(std::optional<steady::time_point> until) {
        MSG m;
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A copy: a message may end a window, which then leaves the manager.
            const std::vector<HWND> registered = manager_.registered();
            for (HWND window : registered)
                if (IsDialogMessageW(window, &m))
                    return;
            TranslateMessage(&m);
            DispatchMessageW(&m);
            return;
        }
        DWORD wait = INFINITE;
        if (until) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*until - steady::now()).count();
            wait = left <= 0 ? 0 : static_cast<DWORD>(left);
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }

    popup_v3& popup_;
    edit_callback_v2& callback_;
    const reporting_dialog_manager& manager_;
    main_window& owner_;
    bool owner_closed_ = false;
};

popup_outcome popup_v3_session(dsp_entry_v3& entry, const host_preset& preset, main_window& window,
                               host_core& core, const report_function& report, dsp* playing,
                               const std::function<void()>& heard,
                               std::optional<double> close_after, bool say_addresses) {
    kept_preset kept(preset, report, playing, heard);
    edit_callback_v2 callback(preset, kept, report);
    popup_v3 popup(entry, window.handle(), callback, report);
    if (say_addresses) {
        // A pointer the component cuts to 32 bits shows only when these lie above.
        const char here = 0;
        const auto where = [](const void* p) {
            return high_addresses::above_4gb(p) ? "above 4 GB" : "below 4 GB";
        };
        say(std::string("above 4 GB: the UI thread's stack lies ") + where(&here) +
            ", the popup's object " + (popup.object() ? where(popup.object()) : "none returned"));
    }
    bool gone = true;
    if (popup.holds_object()) {
        modeless_session session(popup, callback, core.dialog_manager(), window);
        session.run(close_after);
        popup.release(); // the window is gone: the player lets go, unless it did already
        gone = !session.window_up();
    }
    popup.report_end(gone);
    std::string result;
    if (callback.dialogs_done())
        result = callback.ok() ? "OK (dialog done true)"
                               : "cancel (dialog done false: cancelled, or no dialog)";
    else if (callback.ended_by_player())
        result = "closed by the player, through " + callback.ended_by() +
                 " with the window up (no dialog done is due)";
    else
        result = "unknown (no dialog done came)";
    return {result, kept.preset()};
}

constexpr const char* popup_names[] = {"", "the original popup, show_config_popup",
                                       "the v2 popup, show_config_popup_v2",
                                       "the v3 popup, show_config_popup_v3"};

} // namespace

void run_configure(loaded_component& c, const options& o) {
    dsp_entry& entry = c.entry();
    host_preset preset = chosen_preset(entry, o);
    host_string name;
    entry.get_name(name);
    // Everything that can fail on the user's input fails before anything is said.
    if (!entry.have_config_popup()) {
        const std::string none =
            name.str() + " has no settings dialog (have_config_popup returned false)";
        if (o.popup)
            throw std::invalid_argument(none);
        say(none);
        return;
    }
    const popups offered{query_interface<dsp_entry_v3>(entry),
                         query_interface<dsp_entry_v2>(entry)};
    const int popup = chosen_popup(offered, o.popup);
    if (o.close_after && popup != 3)
        throw std::invalid_argument(std::string("--close-after goes with the v3 popup: ") +
                                    (popup == 2 ? "the v2" : "the original") +
                                    " popup is modal, and returns only when its dialog has ended");
    std::optional<looping_player> player;
    if (!o.play_in.empty())
        player.emplace(entry, preset, o);
    // The player registers the common controls for its components; the
    // component relies on the trackbar class being there.
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    main_window window(to_wide("The settings of " + name.str() + " are open."));
    c.core().set_main_window(window.handle());
    say("preset before: " + describe_preset(preset));
    if (player)
        player->start();
    say("opening the settings of " + name.str() + " (" + popup_names[popup] +
        ", on the UI thread)");
    const report_function report = [&c](const std::string& line) { c.core().report(line); };
    dsp* playing = player ? &player->instance() : nullptr;
    // Each edit applied is heard before the popup goes on, whatever the
    // machine's load, so that what is reported does not depend on it.
    std::function<void()> heard;
    if (player)
        heard = [&player] { player->play_on(); };
    const popup_outcome outcome =
        popup == 3 ? popup_v3_session(*offered.v3, preset, window, c.core(), report, playing, heard,
                                      o.close_after, o.above_4gb)
        : popup == 2 ? popup_v2(*offered.v2, preset, window.handle(), report, playing, heard)
                     : original_popup(entry, preset, window.handle());
    if (player) {
        // The original popup's last release, module-wide, is heard too.
        player->play_on();
        player->finish();
    }
    say("result: " + outcome.result);
    say("preset after: " + describe_preset(outcome.after));
    c.core().set_main_window(nullptr);
    c.core().report_summary();
}
