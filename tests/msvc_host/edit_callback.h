// The v3 popup's callback as the player hands it over: a service whose count
// this host keeps (every reference is a holder's), which writes down every
// call. For a window that the popup leaves up, it also holds what the player
// holds of it, and notes what the component does while the window is there.
#pragma once

#include "contract_newer.h"
#include "dialog_watch.h"
#include "host_objects.h"

// What the player does from inside the callback's set preset and dialog
// done, while the component waits for the call to return: let go of the
// window's object, or run a message loop (a message box, a redraw).
class player_inside {
  public:
    virtual void at_set_preset() = 0;
    virtual void at_dialog_done() = 0;

  protected:
    ~player_inside() = default;
};

class host_edit_callback_v2 final : public dsp_preset_edit_callback_v2 {
  public:
    host_edit_callback_v2(const u8* data, usize size, const GUID& owner = kelvo_guid)
        : data_(data), size_(size), owner_(owner) {}

    int service_release() override {
        if (window && !window_gone(window))
            ++releases_while_up;
        return --count;
    }
    int service_add_ref() override { return ++count; }
    bool service_query(service_ref<service_base>&, const GUID&) override {
        log.entry("query");
        return false;
    }
    // Fills the component's own preset object.
    void get_preset(dsp_preset& out) override {
        log.entry("get preset");
        out.set_owner(owner_);
        out.set_data(data_, size_);
    }
    void set_preset(const dsp_preset& preset) override {
        note_preset(log, "set preset", preset);
        if (player)
            player->at_set_preset();
    }
    void dsp_dialog_done(bool ok) override {
        log.entry(ok ? "dialog done true" : "dialog done false");
        window_up_at_done = window && !window_gone(window);
        if (player)
            player->at_dialog_done();
    }

    int count = 0;
    call_log log;

    // Set by the session once the popup has returned with its window up.
    HWND window = nullptr;
    service_base* object = nullptr; // what the popup returned, while the player holds it
    player_inside* player = nullptr;
    // What the component did meanwhile.
    int releases_while_up = 0;
    bool window_up_at_done = false;

  private:
    const u8* data_;
    usize size_;
    GUID owner_;
};
