// The newer DSP and entry interfaces, with which the player edits a preset
// through the entry's popups and hands each edit to the chain's DSP. Declared
// from the player's side, as contract.h is: holders pass and return by value
// the way the player's code writes them, so clang lays those calls out in
// Microsoft's way (a holder returned through the hidden pointer after `this`;
// a holder argument on the x86 stack itself, or on x64 a pointer to the
// caller's copy, which the callee destroys).
#pragma once

#include "contract.h"

constexpr GUID dsp_v2_guid = {
    0x9fb1da49, 0xaf6f, 0x4fd2, {0x9c, 0x73, 0x48, 0xa8, 0xa1, 0x09, 0x00, 0x3b}};
constexpr GUID dsp_v3_guid = {
    0x3743c03a, 0xae20, 0x40e3, {0x90, 0xc5, 0x02, 0xfb, 0x60, 0x7f, 0xfa, 0xf9}};
constexpr GUID dsp_entry_v2_guid = {
    0x9ec5d45e, 0x10f5, 0x46a7, {0x95, 0x46, 0xf3, 0xac, 0xec, 0x68, 0xb1, 0x49}};
constexpr GUID dsp_entry_v3_guid = {
    0xb4d5a127, 0x5e59, 0x466d, {0x93, 0x6b, 0x39, 0x5e, 0xdf, 0xb9, 0x37, 0xa4}};
constexpr GUID dsp_entry_v4_guid = {
    0xf13a5ce9, 0xd6e8, 0x4ad8, {0x9e, 0xba, 0x9d, 0x6a, 0x34, 0x84, 0x29, 0x61}};
constexpr GUID dsp_entry_v5_guid = {
    0x7325e6ce, 0x945b, 0x4f58, {0xa7, 0x62, 0xfc, 0xa1, 0x38, 0x4c, 0xe5, 0xeb}};
constexpr GUID dsp_preset_edit_callback_v2_guid = {
    0x904173f6, 0x345e, 0x47d0, {0x88, 0x60, 0x63, 0xa2, 0xc9, 0xd0, 0x09, 0x52}};

class dsp_v2 : public dsp {
  public:
    virtual void run_v2(dsp_chunk_list* list, const service_ref<metadb_handle>& track, int flags,
                        abort_callback& abort) = 0;

  protected:
    ~dsp_v2() = default;
};

class dsp_v3 : public dsp_v2 {
  public:
    virtual bool apply_preset(const dsp_preset& preset) = 0;

  protected:
    ~dsp_v3() = default;
};

// A plain object, not a service: the v2 popup's one way back.
class dsp_preset_edit_callback {
  public:
    virtual void on_preset_changed(const dsp_preset& preset) = 0;

  protected:
    ~dsp_preset_edit_callback() = default;
};

class dsp_preset_edit_callback_v2 : public service_base {
  public:
    virtual void get_preset(dsp_preset& out) = 0;
    virtual void set_preset(const dsp_preset& preset) = 0;
    virtual void dsp_dialog_done(bool ok) = 0;

  protected:
    ~dsp_preset_edit_callback_v2() = default;
};

class dsp_entry_v2 : public dsp_entry {
  public:
    virtual void show_config_popup_v2(const dsp_preset& preset, HWND parent,
                                      dsp_preset_edit_callback& callback) = 0;

  protected:
    ~dsp_entry_v2() = default;
};

class dsp_entry_v3 : public dsp_entry_v2 {
  public:
    virtual void get_display_name(const dsp_preset& preset, pfc::string_base& out) = 0;
    virtual service_holder<service_base>
    show_config_popup_v3(HWND parent, service_holder<dsp_preset_edit_callback_v2> callback) = 0;

  protected:
    ~dsp_entry_v3() = default;
};

constexpr GUID modeless_dialog_manager_guid = {
    0xc71b99bd, 0x12c5, 0x48fe, {0xa9, 0xc0, 0x46, 0x9f, 0x6f, 0xea, 0x88, 0xbf}};

// A core service of the player's: its message loop passes the messages of
// every window added here through IsDialogMessage, which is what gives a
// non-modal dialog Tab, Escape and Enter.
class modeless_dialog_manager : public service_base {
  public:
    virtual void add(HWND window) = 0;
    virtual void remove(HWND window) = 0;

  protected:
    ~modeless_dialog_manager() = default;
};
