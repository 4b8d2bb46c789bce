// The DSP interfaces of the host: the preset it stores, the DSP instance it
// places in its chain, and the entry that names and creates instances.
#pragma once

#include "audio_chunk.h"
#include "guid_return.h"
#include "pfc_string.h"
#include "service.h"

// The host's record of one configured DSP: an owner GUID and opaque bytes.
class dsp_preset {
  public:
    virtual GUID* get_owner_to(GUID* out) const = 0;  // see guid_return.h
    virtual void set_owner(const GUID& owner) = 0;
    virtual const void* get_data() const = 0;
    virtual t_size get_data_size() const = 0;
    virtual void set_data(const void* data, t_size bytes) = 0;  // copies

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

class dsp_entry : public service_base {
  public:
    static constexpr GUID class_guid = {
        0x0d048731, 0x8aa8, 0x4704, {0x8a, 0xd6, 0x18, 0x9e, 0x24, 0xd4, 0x8c, 0x88}};

    virtual void get_name(pfc::string_base& out) = 0;
    virtual bool get_default_preset(dsp_preset& out) = 0;
    virtual bool instantiate(service_ptr_t<dsp>& out, const dsp_preset& preset) = 0;
    virtual GUID* get_guid_to(GUID* out) = 0;  // see guid_return.h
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
