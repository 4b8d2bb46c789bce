// The v3 popup's callback as the player hands it over: a service whose count
// this host keeps (every reference is a holder's), which writes down every
// call. For a window that the popup leaves up, it also holds what the player
// holds of it, and notes what the component does while the window is there.
#pragma once

#include "contract_newer.h"
#include "dialog_watch.h"
#include "host_objects.h"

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
    void set_preset(const dsp_preset& preset) override { note_preset(log, "set preset", preset); }
    // The player may let go of the window's object from in here.
    void dsp_dialog_done(bool ok) override {
        log.entry(ok ? "dialog done true" : "dialog done false");
        window_up_at_done = window && !window_gone(window);
        if (release_at_done && object) {
            count_after_release_at_done = object->service_release();
            object = nullptr;
        }
    }

    int count = 0;
    call_log log;

    // Set by the session once the popup has returned with its window up.
    HWND window = nullptr;
    service_base* object = nullptr; // what the popup returned, while the player holds it
    bool release_at_done = false;   // the player's answer to dialog done
    // What the component did meanwhile.
    int releases_while_up = 0;
    bool window_up_at_done = false;
    int count_after_release_at_done = -1;

  private:
    const u8* data_;
    usize size_;
    GUID owner_;
};
