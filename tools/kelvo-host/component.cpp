/*
 * Loads a component DLL and collects the services it offers. The constructor reads the file's PE
 * header first, so that a wrong file gets a clear error, then loads the module, trades the core
 * for the component's client object, tells the client its path and walks its factory list. The
 * accessors answer from what that walk stored. The text helpers carry UTF-8 in and out of the
 * Windows calls.
 */
#include "component.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host_core.h"
#include "interfaces.h"
#include "output_file.h"

namespace {

#ifdef _WIN64
constexpr WORD this_machine = IMAGE_FILE_MACHINE_AMD64;
#else
constexpr WORD this_machine = IMAGE_FILE_MACHINE_I386;
#endif

using get_interface_fn = foobar2000_client* (*)(foobar2000_api*, HINSTANCE);

// A factory list is a short chain; one longer than this has a loop in it.
constexpr std::size_t max_factories = 4096;

std::string machine_name(WORD machine) {
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return "32-bit (x86)";
    case IMAGE_FILE_MACHINE_AMD64:
        return "64-bit (x64)";
    case 0xAA64:
        return "ARM64";
    default: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "machine 0x%04X", machine);
        return buf;
    }
    }
}

// Refuses, with the reason, a file LoadLibrary would refuse with a vague one.
void check_pe(const std::string& path) {
    std::FILE* f = open_utf8(path, "rb");
    if (!f)
        throw std::runtime_error(path + ": cannot open: " + error_text(errno));
    unsigned char head[4096] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const auto u16 = [&](std::size_t at) {
        // Little-endian, whatever the alignment: bytes 64 86 give 0x8664, the x64 machine.
        return static_cast<WORD>(head[at] | head[at + 1] << 8);
    };
    std::uint32_t pe = 0;
    // The PE header's offset is the 4 bytes at 0x3C, which end at 0x40; a shorter file is refused
    // by the next test.
    if (n >= 0x40)
        std::memcpy(&pe, head + 0x3C, 4);
    if (n < 0x40 || head[0] != 'M' || head[1] != 'Z' || pe + 24 > n ||
        std::memcmp(head + pe, "PE\0\0", 4) != 0)
        throw std::runtime_error(path + ": not a Windows DLL (no PE header)");
    // The COFF header follows the 4-byte signature: the machine is its first field, the
    // characteristics lie 18 bytes in, hence 22.
    const WORD machine = u16(pe + 4);
    const WORD characteristics = u16(pe + 22);
    if (machine != this_machine)
        throw std::runtime_error(
            path + ": a " + machine_name(machine) + " DLL; this kelvo-host is the " +
            machine_name(this_machine) + " build" +
            (machine == IMAGE_FILE_MACHINE_AMD64 ? " (the launcher's --x64 runs the other)" : ""));
    if (!(characteristics & IMAGE_FILE_DLL))
        throw std::runtime_error(path + ": a program, not a DLL");
}

} // namespace

std::string windows_error_text(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, to be
    // freed with LocalFree. An unknown code leaves it null, and the result is then the number
    // alone. IGNORE_INSERTS keeps placeholders such as %1 from needing arguments.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = text ? to_utf8(text) : std::string();
    if (text)
        LocalFree(text);
    // System messages end in a line break: "Access is denied.\r\n" becomes "Access is denied.
    // (error 5)".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out + " (error " + std::to_string(code) + ")";
}

namespace {

// The service a factory hands out, asked for the interface it serves.
template <class Interface> service_ptr_t<Interface> service_of(service_factory_base* record) {
    service_ptr_t<service_base> object;
    record->instance_create(object);
    // Null when the factory made no object, so callers must test the result.
    return object ? query_interface<Interface>(*object) : nullptr;
}

} // namespace

std::wstring to_wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    // The first call only measures. As the length is passed explicitly, no terminator is counted:
    // the two bytes of "é" give n = 1. A length of 0 is an error to this API, hence the early
    // return above.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string to_utf8(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

const char* host_architecture() {
    return this_machine == IMAGE_FILE_MACHINE_AMD64 ? "x64" : "x86";
}

std::string program_folder() {
    wchar_t buf[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    std::wstring dir(buf, n);
    // Keeps the last separator, so that callers can append a file name directly.
    dir.erase(dir.find_last_of(L"\\/") + 1);
    return to_utf8(dir);
}

std::string default_dll_path() {
    return program_folder() + "foo_dsp_kelvo.dll";
}

const char* interface_name(const GUID& guid) {
    for (const interface_id& i : entry_interfaces)
        if (guid_equal(guid, i.guid))
            return i.name;
    for (const interface_id& i : dsp_interfaces)
        if (guid_equal(guid, i.guid))
            return i.name;
    if (guid_equal(guid, componentversion::class_guid))
        return "componentversion";
    return "unknown interface";
}

loaded_component::loaded_component(const std::string& dll_path, host_core& core) : core_(core) {
    check_pe(dll_path);
    // The player has its shared.dll loaded before any component, so a
    // component's import of it binds wherever the component lies. This
    // program keeps the one beside it, if any, loaded likewise.
    shared_.handle = LoadLibraryW(to_wide(program_folder() + "shared.dll").c_str());
    // A full path, and the DLL's own folder searched for what else it imports.
    const std::wstring wide = to_wide(dll_path);
    std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
    // The measuring call counts the terminator, the filling call does not: for C:\a.dll they
    // return 9 and 8, and the resize drops the extra character.
    full.resize(
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    module_ = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_)
        throw std::runtime_error(dll_path + ": cannot load: " + windows_error_text(GetLastError()));

    auto get_interface = reinterpret_cast<get_interface_fn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "foobar2000_get_interface")));
    if (!get_interface) {
        // A constructor that throws never runs its own destructor, so the module is freed by hand
        // here and below; shared_, a finished member, frees itself.
        FreeLibrary(module_);
        throw std::runtime_error(dll_path +
                                 ": exports no foobar2000_get_interface (not a player component)");
    }
    client_ = get_interface(&core_, module_);
    if (!client_) {
        FreeLibrary(module_);
        throw std::runtime_error(dll_path + ": foobar2000_get_interface returned no client object");
    }

    wchar_t real[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(module_, real, static_cast<DWORD>(std::size(real)));
    path_ = to_utf8(std::wstring(real, n));
    file_name_ = path_.substr(path_.find_last_of("\\/") + 1);
    client_->set_library_path(path_.c_str(), file_name_.c_str());

    for (service_factory_base* f = client_->get_service_list(); f; f = f->next()) {
        if (factories_.size() == max_factories)
            break;
        factories_.push_back(factory_record{f->interface_guid(), f});
        // The first factory that yields a usable service wins; if one yields null, a later factory
        // with the same GUID is still tried. Each factory walked is recorded either way.
        if (!entry_ && guid_equal(f->interface_guid(), dsp_entry::class_guid))
            entry_ = service_of<dsp_entry>(f);
        if (!version_ && guid_equal(f->interface_guid(), componentversion::class_guid))
            version_ = service_of<componentversion>(f);
    }
}

loaded_component::~loaded_component() {
    // Releasing a service runs code inside the DLL, so both go before FreeLibrary; left to the
    // members' own destructors, they would be released after the module. shared_ is destroyed
    // after this body, so shared.dll outlasts the component.
    entry_.release();
    version_.release();
    FreeLibrary(module_);
}

dsp_entry& loaded_component::entry() const {
    // Thrown here and not while loading, so a component without a DSP can still be opened and its
    // factories listed; has_entry() asks without throwing.
    if (!entry_)
        throw std::runtime_error(path_ + ": the component offers no DSP (no dsp_entry factory)");
    return *entry_;
}
