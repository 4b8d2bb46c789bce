// The DSP interfaces of the host: the preset it stores, the DSP instance it
// places in its chain, and the entry that names and creates instances.
#pragma once

#include "audio_chunk.h"
#include "guid_return.h"
#include "pfc_string.h"
#include "service.h"
#include "service_by_value.h"
#include "stream.h"

// The host's record of one configured DSP: an owner GUID and opaque bytes.
class dsp_preset {
  public:
    virtual GUID* get_owner_to(GUID* out) const = 0; // see guid_return.h
    virtual void set_owner(const GUID& owner) = 0;
    virtual const void* get_data() const = 0;
    virtual t_size get_data_size() const = 0;
    virtual void set_data(const void* data, t_size bytes) = 0; // copies
    // Replaces the data with `bytes` bytes read exactly from `stream`.
    virtual void set_data_from_stream(stream_reader* stream, t_size bytes,
                                      abort_callback& abort) = 0;

    GUID get_owner() const {
        GUID g;
        get_owner_to(&g);
        return g;
    }

  protected:
    ~dsp_preset() = default;
};

class dsp : public service_base {
  public:
    static constexpr GUID class_guid = {
        0x2a42afea, 0x940b, 0x455b, {0xae, 0xff, 0xcf, 0xda, 0xca, 0xf5, 0x2a, 0xff}};

    // Flag bits of run(): the end of a track, and the end of playback.
    static constexpr int end_of_track = 1;
    static constexpr int end_of_playback = 2;

    virtual void run(dsp_chunk_list* list, const metadb_handle_ptr& track, int flags) = 0;
    virtual void flush() = 0;
    virtual double get_latency() = 0;
    virtual bool need_track_change_mark() = 0;

  protected:
    ~dsp() = default;
};

// A DSP the player runs through run_v2 instead of run, handing it its abort
// object as well.
class dsp_v2 : public dsp {
  public:
    static constexpr GUID class_guid = {
        0x9fb1da49, 0xaf6f, 0x4fd2, {0x9c, 0x73, 0x48, 0xa8, 0xa1, 0x09, 0x00, 0x3b}};

    virtual void run_v2(dsp_chunk_list* list, const metadb_handle_ptr& track, int flags,
                        abort_callback& abort) = 0;

  protected:
    ~dsp_v2() = default;
};

// A DSP that takes an edited preset while it plays, keeping its state. False
// makes the player destroy it and make a new one from the preset.
class dsp_v3 : public dsp_v2 {
  public:
    static constexpr GUID class_guid = {
        0x3743c03a, 0xae20, 0x40e3, {0x90, 0xc5, 0x02, 0xfb, 0x60, 0x7f, 0xfa, 0xf9}};

    virtual bool apply_preset(const dsp_preset& preset) = 0;

  protected:
    ~dsp_v3() = default;
};

class dsp_entry : public service_base {
  public:
    static constexpr GUID class_guid = {
        0x0d048731, 0x8aa8, 0x4704, {0x8a, 0xd6, 0x18, 0x9e, 0x24, 0xd4, 0x8c, 0x88}};

    virtual void get_name(pfc::string_base& out) = 0;
    virtual bool get_default_preset(dsp_preset& out) = 0;
    virtual bool instantiate(service_ptr_t<dsp>& out, const dsp_preset& preset) = 0;
    virtual GUID* get_guid_to(GUID* out) = 0; // see guid_return.h
    virtual bool have_config_popup() = 0;
    virtual bool show_config_popup(dsp_preset& preset, HWND parent) = 0;

    GUID get_guid() {
        GUID g;
        get_guid_to(&g);
        return g;
    }

  protected:
    ~dsp_entry() = default;
};

// What a settings popup of the newer kind tells the player as the user edits:
// a plain object, not a service. The player keeps the last preset it was given.
class dsp_preset_edit_callback {
  public:
    virtual void on_preset_changed(const dsp_preset& preset) = 0;

  protected:
    ~dsp_preset_edit_callback() = default;
};

// The same conversation as a service: the popup fetches the preset to edit,
// hands over each change, and says once, last, how the dialog ended.
class dsp_preset_edit_callback_v2 : public service_base {
  public:
    static constexpr GUID class_guid = {
        0x904173f6, 0x345e, 0x47d0, {0x88, 0x60, 0x63, 0xa2, 0xc9, 0xd0, 0x09, 0x52}};

    virtual void get_preset(dsp_preset& out) = 0;
    virtual void set_preset(const dsp_preset& preset) = 0;
    virtual void dsp_dialog_done(bool ok) = 0;

  protected:
    ~dsp_preset_edit_callback_v2() = default;
};

class dsp_entry_v2 : public dsp_entry {
  public:
    static constexpr GUID class_guid = {
        0x9ec5d45e, 0x10f5, 0x46a7, {0x95, 0x46, 0xf3, 0xac, 0xec, 0x68, 0xb1, 0x49}};

    // Modal: every change goes to `callback` as it happens.
    virtual void show_config_popup_v2(const dsp_preset& preset, HWND parent,
                                      dsp_preset_edit_callback& callback) = 0;

  protected:
    ~dsp_entry_v2() = default;
};

class dsp_entry_v3 : public dsp_entry_v2 {
  public:
    static constexpr GUID class_guid = {
        0xb4d5a127, 0x5e59, 0x466d, {0x93, 0x6b, 0x39, 0x5e, 0xdf, 0xb9, 0x37, 0xa4}};

    // What the player's chain list shows for `preset`.
    virtual void get_display_name(const dsp_preset& preset, pfc::string_base& out) = 0;
    // The callback holder arrives by value and the returned holder leaves by
    // value, both in the player's compiler's way (see service_by_value.h).
    virtual service_holder*
    show_config_popup_v3_to(service_holder* out, HWND parent,
                            service_holder_argument<dsp_preset_edit_callback_v2> callback) = 0;

  protected:
    ~dsp_entry_v3() = default;
};
