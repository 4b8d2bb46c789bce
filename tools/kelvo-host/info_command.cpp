// info: what the player learns about a component when it loads it.
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "commands.h"
#include "component.h"
#include "console.h"
#include "interfaces.h"
#include "output_file.h"
#include "text.h"

namespace {

void row(const char* label, const std::string& value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-18s ", label);
    say(buf + value);
}

std::vector<unsigned char> read_whole(const std::string& path) {
    std::FILE* f = open_utf8(path, "rb");
    if (!f)
        throw std::runtime_error(path + ": cannot open: " + error_text(errno));
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    const bool failed = std::ferror(f);
    const int saved = errno;
    std::fclose(f);
    if (failed)
        throw std::runtime_error(path + ": cannot read: " + error_text(saved));
    return bytes;
}

// What a component that reads every record (16-byte GUID, 4-byte
// little-endian size, data) and skips it meets in this block.
std::string walk_records(const std::vector<unsigned char>& b) {
    std::size_t pos = 0, records = 0;
    for (;;) {
        if (b.size() - pos < 20) {
            const std::string where = pos == b.size() ? "then the end"
                                                      : "then " + std::to_string(b.size() - pos) +
                                                            " bytes of an unfinished record header";
            return std::to_string(records) +
                   (records == 1 ? " complete record, " : " complete records, ") + where +
                   ": reading would return normally";
        }
        const std::uint64_t size = std::uint64_t(b[pos + 16]) | std::uint64_t(b[pos + 17]) << 8 |
                                   std::uint64_t(b[pos + 18]) << 16 |
                                   std::uint64_t(b[pos + 19]) << 24;
        pos += 20;
        if (b.size() - pos < size)
            return "record " + std::to_string(records + 1) + " claims " + std::to_string(size) +
                   " bytes where " + std::to_string(b.size() - pos) +
                   " remain: reading would raise exception_io_data (its skip fails)";
        pos += static_cast<std::size_t>(size);
        ++records;
    }
}

const char* exception_name(const std::exception& e) {
    if (dynamic_cast<const exception_io_data_truncation*>(&e))
        return "exception_io_data_truncation";
    if (dynamic_cast<const exception_io_data*>(&e))
        return "exception_io_data";
    if (dynamic_cast<const exception_io*>(&e))
        return "exception_io";
    return "std::exception";
}

std::string raised(const std::exception& e) {
    return std::string("read raised ") + exception_name(e) + ": " + quoted(e.what());
}

#ifdef _WIN64
// Both modules unwind through the system's tables on x64, so the reader
// throws through the component's frames as the player's does.
std::string hand_over(loaded_component& c, const std::vector<unsigned char>& bytes) {
    block_reader reader(bytes);
    abort_callback abort;
    try {
        c.client().set_config(&reader, abort);
    } catch (const std::exception& e) {
        return raised(e);
    }
    return "read returned normally";
}
#else
// On x86 a throw from here cannot unwind through the DLL: each module has a
// static runtime with its own DWARF unwinder, and the process would end.
// So the call gets a thread of its own, which the reader ends where it would
// throw. The component holds nothing across set config that needs cleaning
// up, and the reader keeps what it would have raised.
struct set_config_call {
    foobar2000_client* client;
    block_reader* reader;
};

DWORD WINAPI call_set_config(void* p) {
    const set_config_call& call = *static_cast<const set_config_call*>(p);
    abort_callback abort;
    call.client->set_config(call.reader, abort);
    return 0;
}

void leave_thread() {
    ExitThread(1);
}

std::string hand_over(loaded_component& c, const std::vector<unsigned char>& bytes) {
    block_reader reader(bytes, leave_thread);
    set_config_call call{&c.client(), &reader};
    HANDLE thread = CreateThread(nullptr, 0, call_set_config, &call, 0, nullptr);
    if (!thread)
        throw std::runtime_error("cannot start a thread: " + windows_error_text(GetLastError()));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (const exception_io_data* e = reader.raised())
        return raised(*e);
    return "read returned normally";
}
#endif

// "dsp_entry, dsp_entry_v2; not dsp_entry_v3": the interfaces of `ids`
// that `object` answers a query for, and those it does not.
template <std::size_t N> std::string answered(service_base& object, const interface_id (&ids)[N]) {
    std::string yes, no;
    for (const interface_id& i : ids) {
        std::string& list = answers(object, i.guid) ? yes : no;
        list += (list.empty() ? "" : ", ") + std::string(i.name);
    }
    return (yes.empty() ? "none" : yes) + (no.empty() ? "" : "; not " + no);
}

// What the player learns of a preset (null: there is none): which interfaces
// an instance made from it answers, and the name its chain list shows for it.
void report_preset(dsp_entry& entry, const host_preset* preset) {
    constexpr const char* absent = "unknown: there is no preset to ask about";
    service_ptr_t<dsp> instance;
    if (!preset)
        row("DSP answers", absent);
    else if (!entry.instantiate(instance, *preset) || !instance)
        row("DSP answers", "unknown: the DSP refused the preset, so there is no instance to ask");
    else
        row("DSP answers", answered(*instance, dsp_interfaces));

    const service_ptr_t<dsp_entry_v3> v3 = query_interface<dsp_entry_v3>(entry);
    if (!v3) {
        row("display name", "none: the entry answers no dsp_entry_v3 (the player lists the DSP "
                            "name)");
        return;
    }
    if (!preset) {
        row("display name", absent);
        return;
    }
    host_string name;
    v3->get_display_name(*preset, name);
    row("display name", name.str());
}

void report_configuration(loaded_component& c, const std::string& path,
                          const std::vector<unsigned char>& bytes) {
    if (path.empty()) {
        row("configuration", "none given (--config FILE hands the DLL a stored block)");
        return;
    }
    row("configuration",
        path + ", " + std::to_string(bytes.size()) + " bytes: " + hand_over(c, bytes));
    row("", "expected from the block: " + walk_records(bytes));
}

} // namespace

void run_info(loaded_component& c, const options& o) {
    // Read first: a missing file is an error, and errors come before any result.
    const std::vector<unsigned char> config =
        o.config.empty() ? std::vector<unsigned char>() : read_whole(o.config);
    say(std::string("kelvo-host (") + host_architecture() + ") loaded " + c.path());
    row("client version", std::to_string(c.client().get_version()));
    row("debug build", c.client().is_debug() ? "yes" : "no");
    int n = 0;
    for (const factory_record& f : c.factories())
        row(("factory " + std::to_string(++n)).c_str(),
            std::string(interface_name(f.guid)) + " " + format_guid(f.guid));
    if (n == 0)
        row("factories", "none");

    if (componentversion* v = c.version()) {
        host_string s;
        v->get_component_name(s);
        row("component", quoted(s.str()));
        v->get_component_version(s);
        row("version", quoted(s.str()));
        v->get_about_message(s);
        row("about", quoted(s.str()));
        v->get_file_name(s);
        row("file name", quoted(s.str()));
    } else {
        row("component", "no componentversion record");
    }

    if (!c.has_entry()) {
        row("DSP", "none (no dsp_entry factory)");
        report_configuration(c, o.config, config);
        return;
    }
    dsp_entry& entry = c.entry();
    host_string name;
    entry.get_name(name);
    row("DSP name", quoted(name.str()));
    row("DSP identifier", format_guid(entry.get_guid()));
    host_preset preset;
    const bool has_default = entry.get_default_preset(preset);
    if (has_default)
        row("default preset", describe_preset(preset));
    else
        row("default preset", "none (get_default_preset returned false)");
    row("entry answers", answered(entry, entry_interfaces));
    if (o.level || o.preset_data) {
        preset = chosen_preset(entry, o);
        row("preset given", describe_preset(preset));
    }
    const bool has_preset = has_default || o.level || o.preset_data;
    report_preset(entry, has_preset ? &preset : nullptr);

    report_configuration(c, o.config, config);
}
