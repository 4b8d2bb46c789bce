/*
 * Plays the player's side of a settings popup session: it opens the popup through the component's
 * entry, lets the test drive the window and returns the calls that came back as text. The v2 path
 * lends a preset and a callback for the length of one blocking session. The v3 path can have
 * several windows up, each with its own chain of callback, call list and returned object, and
 * checks reference counts on opening, on letting go and at the end. The single v3 run is a list of
 * one passed through the same path. An empty drive means that no window is expected.
 */
#include "player_popups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "component.h"

namespace {

constexpr GUID entry_v2_guid = {
    0x9ec5d45e, 0x10f5, 0x46a7, {0x95, 0x46, 0xf3, 0xac, 0xec, 0x68, 0xb1, 0x49}};
constexpr GUID entry_v3_guid = {
    0xb4d5a127, 0x5e59, 0x466d, {0x93, 0x6b, 0x39, 0x5e, 0xdf, 0xb9, 0x37, 0xa4}};

std::string describe(const player::preset& p) {
    std::string text;
    GUID owner;
    p.get_owner(&owner);
    // The owner is named when it is a foreign one, so an ordinary one-byte preset of level 5 reads
    // "5", while the same byte under another owner reads "owner", eight hex digits and then "5".
    if (std::memcmp(&owner, &kelvo_guid, sizeof owner) != 0) {
        char named[24];
        std::snprintf(named, sizeof named, "owner %08lx", static_cast<unsigned long>(owner.Data1));
        text = named;
    }
    const auto* bytes = static_cast<const unsigned char*>(p.get_data());
    for (std::size_t i = 0; i < p.get_data_size(); ++i)
        text += (text.empty() ? "" : " ") + std::to_string(bytes[i]);
    return text;
}

// The preset the player hands the v2 popup, its own object.
class player_preset final : public player::preset {
  public:
    explicit player_preset(unsigned char level) : data_{level} {}
    GUID* get_owner(GUID* out) const override {
        *out = owner_;
        return out;
    }
    void set_owner(const GUID& owner) override { owner_ = owner; }
    const void* get_data() const override { return data_.data(); }
    std::size_t get_data_size() const override { return data_.size(); }
    void set_data(const void* data, std::size_t bytes) override {
        const auto* from = static_cast<const unsigned char*>(data);
        data_.assign(from, from + bytes);
    }
    void set_data_from_stream(player::stream_reader*, std::size_t,
                              player::abort_callback&) override {
        ADD_FAILURE() << "a popup has no stream to read its preset from";
    }

  private:
    GUID owner_ = kelvo_guid;
    std::vector<unsigned char> data_;
};

class edit_callback final : public player::preset_edit_callback {
  public:
    explicit edit_callback(popup_calls& calls) : calls_(calls) {}
    void on_preset_changed(const player::preset& changed) override {
        calls_.add("set " + describe(changed));
    }

  private:
    popup_calls& calls_;
};

// Counted as the player's callback is; the player's own reference is the
// first, and the object must never run out of references while it lives.
class edit_callback_v2 final : public player::preset_edit_callback_v2 {
  public:
    edit_callback_v2(unsigned char opened, popup_calls& calls) : opened_(opened), calls_(calls) {}
    int release() override {
        // Reaching zero frees nothing and is remembered, so a later add_ref can't hide that the
        // count once ran out.
        if (--references == 0)
            ran_out = true;
        return references;
    }
    int add_ref() override { return ++references; }
    bool query(player::holder&, const GUID&) override {
        calls_.add("query");
        return false;
    }
    // Fills the component's own preset object through the player's view of it.
    void get_preset(player::preset& out) override {
        calls_.add("get");
        out.set_owner(kelvo_guid);
        out.set_data(&opened_, 1);
    }
    void set_preset(const player::preset& changed) override {
        calls_.add("set " + describe(changed));
    }
    void dialog_done(bool ok) override {
        // Recorded before on_done runs: letting go from inside on_done then happens with the
        // session already marked as done.
        calls_.add(ok ? "done ok" : "done cancel");
        if (on_done)
            on_done();
    }

    int references = 1;
    bool ran_out = false;
    std::function<void()> on_done;

  private:
    unsigned char opened_;
    popup_calls& calls_;
};

// The entry's newer interface, asked for as the player asks: the reference
// the query hands over is given back when the session ends. An entry that
// does not answer fails the test.
template <class Entry> class asked_entry {
  public:
    asked_entry(const GUID& iid, const char* name) {
        auto* entry = reinterpret_cast<player::service*>(component().entry);
        // The holder and the typed pointer are kept apart: the first owns the reference to give
        // back, the second stays null when the query fails, which is what callers test through
        // get().
        if (entry->query(held_, iid) && held_.ptr)
            interface_ = static_cast<Entry*>(held_.ptr);
        else
            ADD_FAILURE() << "the entry does not answer " << name;
    }
    ~asked_entry() {
        if (held_.ptr)
            held_.ptr->release();
    }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release it twice.
    asked_entry(const asked_entry&) = delete;
    asked_entry& operator=(const asked_entry&) = delete;
    Entry* get() const { return interface_; }

  private:
    player::holder held_{nullptr};
    Entry* interface_ = nullptr;
};

popup_run run_session(const std::function<bool()>& show, const popup_drive& drive,
                      popup_calls& calls) {
    popup_run run;
    // Without a drive there is nobody to close a window, so the session runs through the variant
    // that expects none.
    if (drive)
        run.session = run_popup(show, [&](const open_dialog& d) { drive(d, calls); });
    else
        run.session = run_popup_without_dialog(show);
    // Read after the session has ended, so calls made while the window closed are included.
    run.calls = calls.all();
    return run;
}

} // namespace

void popup_calls::add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> popup_calls::all() const {
    // The list is copied under the lock, so a caller can go through the result while further calls
    // are being added.
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool popup_calls::done() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // rfind with position 0 matches at the start alone, which makes it a prefix test: "done ok"
    // and "done cancel" both count, "set 5" does not.
    return std::any_of(calls_.begin(), calls_.end(),
                       [](const std::string& call) { return call.rfind("done", 0) == 0; });
}

popup_run run_v2_popup(unsigned char opened, const popup_drive& drive) {
    const asked_entry<player::dsp_entry_v2> entry(entry_v2_guid, "dsp_entry_v2");
    // The failure is already recorded by asked_entry, so an empty run is enough here.
    if (!entry.get())
        return {};
    popup_calls calls;
    edit_callback callback(calls);
    const player_preset preset(opened);
    return run_session(
        [&] {
            entry.get()->show_config_popup_v2(preset, nullptr, callback);
            return true;
        },
        drive, calls);
}

popup_run run_v3_popup(unsigned char opened, const popup_drive& drive) {
    const auto drive_one = [&](const std::vector<open_popup>& up) {
        drive(up[0].dialog, *up[0].calls);
    };
    // An empty drive has to be passed on as an empty function: wrapped in drive_one it would look
    // like a real one, and a window would be expected.
    const popups_run run = run_v3_popups({opened}, drive ? drive_one : popups_drive());
    popup_run single;
    single.session.result = true;
    // There may be no window, either because none was wanted or because the entry did not answer;
    // the dialog is then null.
    single.session.dialog = run.session.windows.empty() ? nullptr : run.session.windows[0];
    single.session.switches = run.session.switches;
    single.session.dark_mode = run.session.dark_mode;
    if (!run.calls.empty())
        single.calls = run.calls[0];
    return single;
}

popups_run run_v3_popups(const std::vector<unsigned char>& opened, const popups_drive& drive) {
    const asked_entry<player::dsp_entry_v3> entry(entry_v3_guid, "dsp_entry_v3");
    if (!entry.get())
        return {};
    // Lives on the heap because its callback captures `this` and the lambdas below hold references
    // to it: the vector may grow and move its pointers, but the chain stays where it is.
    struct chain {
        explicit chain(unsigned char level) : callback(level, calls) {
            callback.on_done = [this] {
                if (let_go_in_done)
                    let_go();
            };
        }
        // On the player's thread.
        void let_go() {
            // Letting go twice is harmless: the pointer is cleared after the release, so the call
            // at the end of the run does nothing for a chain the drive already let go.
            if (held) {
                EXPECT_EQ(held->release(), 0) << "the player's is not the object's one reference";
            }
            held = nullptr;
        }
        // Declared before the callback, which keeps a reference to it and so has to be destroyed
        // first.
        popup_calls calls;
        edit_callback_v2 callback;
        player::service* held = nullptr; // what the popup returned, until the player lets go
        std::atomic<bool> let_go_in_done{false};
    };
    std::vector<std::unique_ptr<chain>> chains;
    std::vector<modeless_popup> popups;
    for (unsigned char level : opened) {
        chains.push_back(std::make_unique<chain>(level));
        chain& c = *chains.back();
        const auto open = [&c, &entry, window_wanted = bool(drive)](HWND owner) {
            // The argument's copy holds a reference of its own.
            c.callback.add_ref();
            player::holder argument{&c.callback};
            // Memory the popup constructs the result in: not an object.
            static char unconstructed;
            player::holder result{reinterpret_cast<player::service*>(&unconstructed)};
            EXPECT_EQ(entry.get()->show_config_popup_v3(&result, owner, player::by_value(argument)),
                      &result);
            if (result.ptr == reinterpret_cast<player::service*>(&unconstructed)) {
                // Returns before `held` is set, so that let_go never calls release on the mark.
                ADD_FAILURE() << "the popup constructed no result";
                return window_wanted;
            }
            // Stored before the checks, so an object returned against expectation is still
            // released at the end.
            c.held = result.ptr;
            if (!window_wanted) {
                EXPECT_EQ(result.ptr, nullptr) << "no window, yet something to close";
                EXPECT_EQ(c.callback.references, 1)
                    << "the argument's reference was not given back";
                return false;
            }
            EXPECT_NE(result.ptr, nullptr) << "nothing to close the window with";
            EXPECT_EQ(c.callback.references, 2)
                << "held by the player and the window alone: the argument's given back";
            if (result.ptr)
                for (const GUID* iid : {&entry_v2_guid, &entry_v3_guid}) {
                    // Filled with a known pointer beforehand, so that a write by the refused
                    // query, even of null, can be seen. No reference is taken for it, and none is
                    // released.
                    player::holder asked{result.ptr};
                    EXPECT_FALSE(result.ptr->query(asked, *iid));
                    EXPECT_EQ(asked.ptr, result.ptr) << "a refused query touched the holder";
                }
            return true;
        };
        popups.push_back({open, [&c] { return c.calls.done(); }});
    }
    popups_run run;
    const auto drive_chains = [&](const std::vector<open_dialog>& up) {
        std::vector<open_popup> open;
        for (std::size_t i = 0; i < up.size(); ++i) {
            // Pairs windows and chains by position: the first dialog handed in is taken as the one
            // the first chain opened.
            chain& c = *chains[i];
            open.push_back(
                {up[i], &c.calls, c.held, [&c] { c.let_go(); }, [&c] { c.let_go_in_done = true; }});
        }
        drive(open);
    };
    run.session = run_modeless(popups, drive ? drive_chains : modeless_drive());
    for (auto& c : chains) {
        EXPECT_EQ(c->callback.references, 1) << "the window's reference outlived it";
        // Taken before letting go, so that a callback made during the release shows up as a
        // difference between the two lists.
        const std::vector<std::string> before = c->calls.all();
        c->let_go();
        EXPECT_EQ(c->calls.all(), before) << "a call after the player let go";
        EXPECT_EQ(c->callback.references, 1);
        EXPECT_FALSE(c->callback.ran_out)
            << "the callback was released below the player's reference";
        run.calls.push_back(before);
        // Still held: kept for good, so that a late call fails the test
        // instead of reaching freed memory in a later one.
        if (c->callback.references != 1)
            c.release();
    }
    return run;
}
