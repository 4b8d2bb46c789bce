// A component DLL, loaded the way the player loads one: LoadLibrary, the
// exported foobar2000_get_interface, the library path, the factory walk.
// Everything after that goes through the host contract in host/; nothing of
// the component's own code is linked into this program.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "host/client.h"
#include "host/componentversion.h"
#include "host/dsp.h"

class host_core;

struct factory_record {
    GUID guid;
    service_factory_base* record;
};

class loaded_component {
  public:
    // Checks the file (present, a DLL, of this program's architecture) before
    // loading it; every refusal is a std::runtime_error of one line. The
    // component gets `core` as its core interface, which must outlive this.
    loaded_component(const std::string& dll_path, host_core& core);
    ~loaded_component();
    loaded_component(const loaded_component&) = delete;
    loaded_component& operator=(const loaded_component&) = delete;

    foobar2000_client& client() const { return *client_; }
    host_core& core() const { return core_; }
    const std::string& path() const { return path_; } // the full path, as Windows resolved it
    const std::string& file_name() const { return file_name_; } // its last part
    const std::vector<factory_record>& factories() const { return factories_; }

    // The services of the first factory for each interface; the DSP entry is
    // required (a runtime_error names its absence), the version record is not.
    dsp_entry& entry() const;
    bool has_entry() const { return static_cast<bool>(entry_); }
    componentversion* version() const { return version_.get(); }

  private:
    // Frees what it holds when the component goes, or when loading it fails.
    struct library {
        HMODULE handle = nullptr;
        ~library() {
            if (handle)
                FreeLibrary(handle);
        }
    };
    host_core& core_;
    library shared_; // the player's shared.dll, loaded before the component as the player has it
    HMODULE module_ = nullptr;
    foobar2000_client* client_ = nullptr;
    std::string path_, file_name_;
    std::vector<factory_record> factories_;
    service_ptr_t<dsp_entry> entry_;
    service_ptr_t<componentversion> version_;
};

// The name this program knows an interface GUID by ("dsp_entry"), or "unknown interface".
const char* interface_name(const GUID& guid);

// This build's architecture, as users call it: "x86" or "x64".
const char* host_architecture();

// This program's folder, with its final backslash.
std::string program_folder();

// foo_dsp_kelvo.dll in this program's own folder.
std::string default_dll_path();

// Windows' own text for an error code, with the code.
std::string windows_error_text(DWORD code);

// Text between UTF-8 and the wide strings of Windows.
std::wstring to_wide(const std::string& utf8);
std::string to_utf8(const std::wstring& wide);
