// The player's interfaces as its own compiler lays them out, declared from
// the player's side and independently of the component's host/ headers: if
// those ever drift from the player's order or calling form, a call from here
// lands in the wrong slot or reads the wrong registers, and a check fails.
//
// Written the way the player's code is written, not the way the component
// must write it: a GUID result is a plain by-value return (Microsoft passes
// its hidden pointer after `this`), and overloads have distinct names.
#pragma once

#include "runtime.h"

struct GUID {
    u32 Data1;
    u16 Data2;
    u16 Data3;
    u8 Data4[8];
};

inline bool guid_equal(const GUID& a, const GUID& b) {
    const u8* p = reinterpret_cast<const u8*>(&a);
    const u8* q = reinterpret_cast<const u8*>(&b);
    for (int i = 0; i < 16; ++i)
        if (p[i] != q[i])
            return false;
    return true;
}

constexpr GUID dsp_guid = {
    0x2a42afea, 0x940b, 0x455b, {0xae, 0xff, 0xcf, 0xda, 0xca, 0xf5, 0x2a, 0xff}};
constexpr GUID dsp_entry_guid = {
    0x0d048731, 0x8aa8, 0x4704, {0x8a, 0xd6, 0x18, 0x9e, 0x24, 0xd4, 0x8c, 0x88}};
constexpr GUID componentversion_guid = {
    0x10bb3ebd, 0xddf7, 0x4975, {0xa3, 0xcc, 0x23, 0x08, 0x48, 0x29, 0x45, 0x3e}};
constexpr GUID kelvo_guid = {
    0x73e42830, 0x293b, 0x4567, {0x9a, 0xa3, 0x7d, 0xfd, 0x78, 0xb8, 0xd7, 0x41}};
// The component's identifier but for its last byte: another owner, and an
// interface nobody answers.
constexpr GUID near_miss = {
    0x73e42830, 0x293b, 0x4567, {0x9a, 0xa3, 0x7d, 0xfd, 0x78, 0xb8, 0xd7, 0x40}};

// The 32-bit player carries samples as floats, the 64-bit one as doubles.
#ifdef _WIN64
using audio_sample = double;
#else
using audio_sample = float;
#endif

// A counted reference is one pointer. This host moves the counts itself, so
// that every add and release stays visible to the checks.
template <class T> struct service_ref { T* ptr = nullptr; };

class service_base {
  public:
    virtual int service_release() = 0;
    virtual int service_add_ref() = 0;
    virtual bool service_query(service_ref<service_base>& out, const GUID& iid) = 0;

  protected:
    ~service_base() = default;
};

// Not a service. Most calls only pass it on; run v2 may ask it.
class abort_callback {
  public:
    virtual bool is_aborting() const = 0;
    virtual void* get_abort_event() const = 0;

  protected:
    ~abort_callback() = default;
};

namespace pfc {
class string_base {
  public:
    virtual void add_string(const char* text, usize length) = 0;
    virtual const char* get_ptr() const = 0;
    virtual void set_string(const char* text, usize length) = 0;
    virtual void truncate(usize length) = 0;
    virtual usize get_length() const = 0;
    virtual char* lock_buffer(usize length) = 0;
    virtual void unlock_buffer() = 0;

  protected:
    ~string_base() = default;
};
} // namespace pfc

// Not services either: the player's reader has these four operations and
// nothing before them. A plain read or skip gives fewer at the end of the
// stream and raises nothing; an exact one raises when fewer remain.
class stream_reader {
  public:
    virtual usize read(void* buffer, usize bytes, abort_callback& abort) = 0;
    virtual void read_exactly(void* buffer, usize bytes, abort_callback& abort) = 0;
    virtual u64 skip(u64 bytes, abort_callback& abort) = 0;
    virtual void skip_exactly(u64 bytes, abort_callback& abort) = 0;

  protected:
    ~stream_reader() = default;
};

// The player's writer has one operation and nothing before it.
class stream_writer {
  public:
    virtual void write(const void* data, usize bytes, abort_callback& abort) = 0;

  protected:
    ~stream_writer() = default;
};

class dsp_preset {
  public:
    virtual GUID get_owner() const = 0;
    // Like every GUID argument of the contract, the owner arrives by reference.
    virtual void set_owner(const GUID& owner) = 0;
    virtual const void* get_data() const = 0;
    virtual usize get_data_size() const = 0;
    virtual void set_data(const void* data, usize bytes) = 0;
    virtual void set_data_from_stream(stream_reader* stream, usize bytes,
                                      abort_callback& abort) = 0;

  protected:
    ~dsp_preset() = default;
};

class audio_chunk {
  public:
    virtual const audio_sample* get_data_const() const = 0;
    virtual audio_sample* get_data() = 0;
    virtual usize get_data_size() const = 0;
    virtual void set_data_size(usize samples) = 0;
    virtual u32 get_srate() const = 0;
    virtual void set_srate(u32 rate) = 0;
    virtual u32 get_channels() const = 0;
    virtual u32 get_channel_config() const = 0;
    virtual void set_channels(u32 count, u32 layout) = 0;
    virtual usize get_sample_count() const = 0;
    virtual void set_sample_count(usize frames) = 0;

  protected:
    ~audio_chunk() = default;
};

class bit_array; // only passed on

class dsp_chunk_list {
  public:
    virtual usize get_count() const = 0;
    virtual audio_chunk* get_item(usize index) const = 0;
    virtual void remove_by_idx(usize index) = 0;
    virtual void remove_mask(const bit_array& mask) = 0;
    virtual audio_chunk* insert_item(usize index, usize hint_size) = 0;

  protected:
    ~dsp_chunk_list() = default;
};

class metadb_handle : public service_base {
  protected:
    ~metadb_handle() = default;
};

class dsp : public service_base {
  public:
    virtual void run(dsp_chunk_list* list, const service_ref<metadb_handle>& track, int flags) = 0;
    virtual void flush() = 0;
    virtual double get_latency() = 0;
    virtual bool need_track_change_mark() = 0;

  protected:
    ~dsp() = default;
};

class dsp_entry : public service_base {
  public:
    virtual void get_name(pfc::string_base& out) = 0;
    virtual bool get_default_preset(dsp_preset& out) = 0;
    virtual bool instantiate(service_ref<dsp>& out, const dsp_preset& preset) = 0;
    virtual GUID get_guid() = 0;
    virtual bool have_config_popup() = 0;
    virtual bool show_config_popup(dsp_preset& preset, HWND parent) = 0;

  protected:
    ~dsp_entry() = default;
};

class componentversion : public service_base {
  public:
    virtual void get_file_name(pfc::string_base& out) = 0;
    virtual void get_component_name(pfc::string_base& out) = 0;
    virtual void get_component_version(pfc::string_base& out) = 0;
    virtual void get_about_message(pfc::string_base& out) = 0;

  protected:
    ~componentversion() = default;
};

// A factory record: its create operation, then the next record and the
// served interface's GUID, which the player reads as plain fields.
class service_factory_base {
  public:
    virtual void instance_create(service_ref<service_base>& out) = 0;

    service_factory_base* next;
    const GUID* guid;

  protected:
    ~service_factory_base() = default;
};

class foobar2000_client {
  public:
    virtual u32 get_version() = 0;
    virtual service_factory_base* get_service_list() = 0;
    virtual void get_config(stream_writer* writer, abort_callback& abort) = 0;
    virtual void set_config(stream_reader* reader, abort_callback& abort) = 0;
    virtual void set_library_path(const char* path, const char* name) = 0;
    virtual void services_init(bool initialised) = 0;
    virtual bool is_debug() = 0;

  protected:
    ~foobar2000_client() = default;
};

// The player's core interface, the export's first argument. Not a service:
// its operations come first.
class foobar2000_api {
  public:
    virtual const void* find_class(const GUID& iid) = 0; // null: no such class
    // Stores service `index` of the class in `out`, which then owns one reference.
    virtual bool create(service_ref<service_base>& out, const void* service_class, usize index) = 0;
    virtual usize count(const void* service_class) = 0;
    virtual HWND main_window() = 0;
    virtual bool assert_main_thread() = 0;
    virtual bool is_main_thread() = 0;
    virtual bool is_shutting_down() = 0;
    virtual const char* profile_path() = 0;
    virtual bool is_initializing() = 0;
    virtual bool is_portable_mode() = 0;
    virtual bool is_quiet_mode() = 0;

  protected:
    ~foobar2000_api() = default;
};

// The player's counted pointer as it comes back from a call: one pointer, but
// with a copy constructor and a destructor of its own, so not trivially
// copyable, and Microsoft's compiler returns it through a hidden pointer
// after `this`. The callee constructs it there.
template <class T> class service_holder {
  public:
    explicit service_holder(T* object) : ptr(object) {
        if (ptr)
            ptr->service_add_ref();
    }
    service_holder(const service_holder& other) : service_holder(other.ptr) {}
    service_holder& operator=(const service_holder&) = delete;
    ~service_holder() {
        if (ptr)
            ptr->service_release();
    }

    T* ptr;
};

constexpr GUID core_dark_mode_guid = {
    0xe34839b0, 0xd899, 0x43c5, {0x94, 0x71, 0x14, 0xff, 0x48, 0x1d, 0x5e, 0xe8}};

// What the player's dark mode hands out: it themes windows for as long as it
// is referenced.
class coreDarkModeObj : public service_base {
  public:
    virtual void add_control_auto(HWND control) = 0;
    virtual void add_dialog(HWND dialog) = 0;
    virtual void add_controls(HWND parent) = 0;
    virtual void set_dark_mode(bool dark) = 0;
    virtual bool is_dark() = 0;

  protected:
    ~coreDarkModeObj() = default;
};

// A core service of player 2.0 and later. Both operations return the holder
// by value, the way the player's code declares them.
class coreDarkMode : public service_base {
  public:
    virtual service_holder<coreDarkModeObj> create(bool dark) = 0;
    virtual service_holder<coreDarkModeObj> create_auto() = 0;

  protected:
    ~coreDarkMode() = default;
};

using get_interface_fn = foobar2000_client*(__cdecl*)(foobar2000_api* api, void* instance);
