// kelvo-host: loads a player component as the player does and drives its DSP
// through the host contract, so that it can be heard, measured and tested
// without the player.
#include <cstdio>
#include <new>
#include <set>
#include <stdexcept>

#include <windows.h>

#include <shellapi.h>

#include "commands.h"
#include "component.h"
#include "console.h"
#include "high_addresses.h"
#include "host_core.h"
#include "playback_thread.h"
#include "text.h"

namespace {

// Turns the command line into one run of a component: checks the words, loads the DLL against a
// core made for it, starts its services and hands over to the command asked for. The options
// filled by parse are the only link between the words typed and the work done, so a bad command
// line ends the program before the DLL is loaded. Mistakes in usage travel as exceptions up to
// main, which turns them into exit status 2 and other failures into 1; a fault that nothing
// handles ends in report_crash with 3.
constexpr const char* usage =
    "usage: kelvo-host [--dll PATH] COMMAND [OPTIONS]\n"
    "\n"
    "  info [--level N | --preset HEX [--owner GUID]] [--config FILE]\n"
    "      what the component tells the player: client version, factories, names,\n"
    "      the DSP, its default preset, the interfaces the entry and an instance\n"
    "      answer, the display name of the preset (the default unless given); with\n"
    "      --config, how it reads a stored block\n"
    "  render [--level N | --preset HEX [--owner GUID]] [--chunk FRAMES] [IN.wav OUT.wav]\n"
    "      IN.wav through one instance into OUT.wav (32-bit float); without files, the\n"
    "      built-in demo: demo-in.wav, demo-out.wav and the gains measured in them\n"
    "  response [--level N] [--rate R] [--csv]\n"
    "      the magnitude response measured through the DLL, 10 Hz to just under R/2\n"
    "  configure [--level N | --preset HEX [--owner GUID]] [--popup v1|v2|v3]\n"
    "            [--play IN.wav [OUT.wav]] [--dark] [--close-after SECONDS] [--above-4gb]\n"
    "      the settings dialog, through the newest popup the entry offers (v3, v2,\n"
    "      then the original v1) or the one --popup forces, printing each callback\n"
    "      call and each window added to and removed from the player's dialog\n"
    "      manager; while IN.wav plays in a loop in real time, each edit reaching\n"
    "      the playing instance as the player has it (apply preset for v2 and v3,\n"
    "      the module-wide retune for v1); --dark: the core offers the player's\n"
    "      dark-mode service, whose objects print each call (they only report: the\n"
    "      dialog is not themed as the player themes it); --close-after: the v3\n"
    "      window, if still up after SECONDS, is closed the player's way (its\n"
    "      object released), and what the component did is printed; --above-4gb\n"
    "      (x64): the low 4 GB taken once the DLL is loaded, and the dialog run on a\n"
    "      thread started after, so that what the component makes lies above\n"
    "\n"
    "--dll loads another component file; the default is foo_dsp_kelvo.dll beside\n"
    "this program. A level N (0 to 255) is the preset of this DSP with the one byte N.\n";

// A day: longer than anyone waits for a window to close.
constexpr double max_close_after = 86400;

// A mistake on the command line, as opposed to a failure of the work.
class usage_error : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

struct command_rules {
    const char* name;
    // Option words the command takes, spelled as typed. File names are not listed here: parse
    // collects them apart and checks them once all words are read.
    std::set<std::string> accepts;
};

// A new option needs a place both here and in the chain of comparisons in parse: without the first
// it is refused, without the second it is accepted and ignored.
const command_rules commands[] = {
    {"info", {"--dll", "--level", "--preset", "--owner", "--config"}},
    {"render", {"--dll", "--level", "--preset", "--owner", "--chunk"}},
    {"response", {"--dll", "--level", "--rate", "--csv"}},
    {"configure",
     {"--dll", "--level", "--preset", "--owner", "--chunk", "--play", "--dark", "--popup",
      "--close-after", "--above-4gb"}},
};

// The text must match exactly: "v2" fails against "v1", matches on the second turn and gives 2,
// while "2", "V2" and "v4" all throw.
int popup_version(const std::string& text) {
    for (int v = 1; v <= 3; ++v)
        if (text == "v" + std::to_string(v))
            return v;
    throw usage_error("--popup '" + text + "': v1, v2 or v3");
}

// Works in two passes: the first takes out the command and --dll, the second reads what is left by
// the rules of that command. Checks that concern several options come last, so the order in which
// they were typed does not matter to them.
options parse(const std::vector<std::string>& args) {
    options o;
    std::size_t i = 0;
    const auto value = [&](const std::string& option) -> const std::string& {
        // A following word that starts with "--" and has more after it counts as the next option,
        // so "--dll --csv" is an error and not a file called "--csv".
        if (i + 1 >= args.size() || (args[i + 1].rfind("--", 0) == 0 && args[i + 1].size() > 2))
            throw usage_error(option + " needs a value");
        return args[++i];
    };
    // --dll may come before the command, as in the usage line.
    std::vector<std::string> rest;
    for (; i < args.size(); ++i) {
        if (args[i] == "--dll")
            o.dll = value("--dll");
        else if (o.command.empty() && args[i].rfind("--", 0) != 0)
            o.command = args[i];
        else
            rest.push_back(args[i]);
    }
    if (o.command.empty())
        throw usage_error("no command given (info, render, response or configure)");
    const command_rules* rules = nullptr;
    for (const command_rules& c : commands)
        if (o.command == c.name)
            rules = &c;
    // This has to come before the second pass, which looks through the rules pointer for every
    // option.
    if (!rules)
        throw usage_error("unknown command '" + o.command +
                          "' (info, render, response or configure)");

    const std::vector<std::string>& a = rest;
    for (i = 0; i < a.size(); ++i) {
        const std::string& arg = a[i];
        // Advances the same index the loop uses, so the value is not read again as an option or a
        // file name. The end of the words is the only thing checked here; the parsers called on
        // the result judge its content.
        const auto next = [&]() -> const std::string& {
            if (i + 1 >= a.size())
                throw usage_error(arg + " needs a value");
            return a[++i];
        };
        // Whether the command takes files at all, and how many, is settled after the loop.
        if (arg.rfind("--", 0) != 0) {
            o.files.push_back(arg);
            continue;
        }
        if (!rules->accepts.count(arg))
            throw usage_error(arg + " is not an option of " + o.command);
        if (arg == "--level")
            o.level = static_cast<unsigned>(parse_unsigned(next(), 0, 255, arg));
        else if (arg == "--preset")
            o.preset_data = parse_hex(next(), arg);
        else if (arg == "--owner")
            o.owner = parse_guid(next(), arg);
        else if (arg == "--chunk") {
            // From 1 to 1048576 frames. The flag beside it lets the command tell a size that was
            // typed from the default one.
            o.chunk = static_cast<std::size_t>(parse_unsigned(next(), 1, 1 << 20, arg));
            o.chunk_given = true;
        } else if (arg == "--rate")
            o.rate = static_cast<unsigned>(parse_unsigned(next(), 1000, 768000, arg));
        else if (arg == "--csv")
            o.csv = true;
        else if (arg == "--dark")
            o.dark = true;
        else if (arg == "--popup")
            o.popup = popup_version(next());
        else if (arg == "--close-after")
            o.close_after = parse_seconds(next(), max_close_after, arg);
        else if (arg == "--above-4gb")
            o.above_4gb = true;
        else if (arg == "--config")
            o.config = next();
        else if (arg == "--play") {
            // The output file is optional: with "--play a.wav b.wav --dark" the second name is
            // taken too, while with "--play a.wav --dark" the word after the input starts with
            // "--" and is left for the loop.
            o.play_in = next();
            if (i + 1 < a.size() && a[i + 1].rfind("--", 0) != 0)
                o.play_out = a[++i];
        }
    }
    if (o.level && o.preset_data)
        throw usage_error("--level and --preset say the same thing: give one");
    if (o.owner && !o.preset_data)
        throw usage_error("--owner goes with --preset");
#ifndef _WIN64
    if (o.above_4gb)
        throw usage_error(
            "--above-4gb is for the x64 build: an x86 process has nothing above 4 GB");
#endif
    const bool takes_files = o.command == "render";
    if (!takes_files && !o.files.empty())
        throw usage_error("unexpected argument '" + o.files[0] + "'");
    if (takes_files && o.files.size() == 1)
        throw usage_error("render needs both IN.wav and OUT.wav, or neither");
    // Only render gets this far with files, and one file has been refused already, so what passes
    // is none or exactly two.
    if (o.files.size() > 2)
        throw usage_error("unexpected argument '" + o.files[2] + "'");
    return o;
}

// Takes the command line from Windows as UTF-16 and converts it, so that file names outside the
// ANSI code page survive. Word 0, the program itself, is left out.
std::vector<std::string> arguments() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i)
        out.push_back(to_utf8(argv[i]));
    // The words and the array of pointers to them are one block, released by this single call, so
    // the copies must be made before it.
    LocalFree(argv);
    return out;
}

// The low 4 GB taken once the DLL is loaded, before the component makes the
// objects of its dialog; the dialog's thread, the player's main thread from
// then on, is started after, so that its stack lies above too.
void configure_above_4gb(loaded_component& component, const options& o) {
    const high_addresses::taken taken = high_addresses::take_low_4gb();
    say("above 4 GB: the low 4 GB taken (" + std::to_string(taken.reserved_bytes >> 20) +
        " MB reserved, " + std::to_string(taken.heap_blocks) +
        " heap blocks kept); the dialog runs on a thread started after");
    // On the desktop this program was started on, where its windows belong.
    const HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
    // The function borrows the desktop, the component and the options by reference, so they must
    // stay alive until the thread has finished with them.
    on_thread_of_its_own([&] {
        // Must come before the thread makes its first window: Windows refuses to change the
        // desktop of a thread that already owns one.
        SetThreadDesktop(desktop);
        // The core took the starting thread for the main one. Without this, is_main_thread would
        // answer no to the component on the very thread that runs its dialog, and reports would
        // carry the note about the wrong thread.
        component.core().become_main_thread();
        run_configure(component, o);
    });
}

void fail(const char* message) {
    std::fprintf(stderr, "kelvo-host: %s\n", message);
}

// A fault in the component ends the program with one line and status 3, as
// a crash report would, instead of waiting in a debugger nobody attends
// (under Wine an unhandled fault starts one).
LONG WINAPI report_crash(EXCEPTION_POINTERS* fault) {
    std::fprintf(stderr, "kelvo-host: crashed: exception 0x%08lX at %p\n",
                 static_cast<unsigned long>(fault->ExceptionRecord->ExceptionCode),
                 fault->ExceptionRecord->ExceptionAddress);
    // TerminateProcess skips the runtime's own flushing at exit, so output still in the buffers
    // would be lost without these two calls.
    std::fflush(stderr);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main() {
    SetConsoleOutputCP(CP_UTF8);
    // Keeps Windows from putting up error boxes, which would hold an unattended run until someone
    // closed them.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Set before the component is loaded, so that a fault while its DLL starts up is reported as
    // well.
    SetUnhandledExceptionFilter(&report_crash);
    try {
        const std::vector<std::string> args = arguments();
        // Usage that was asked for is a result: stdout and status 0. With no words at all it is an
        // error message: stderr and status 2.
        if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
            std::fputs(usage, args.empty() ? stderr : stdout);
            return args.empty() ? 2 : 0;
        }
        const options o = parse(args);
        catch_interrupts();
        // The core outlives the component, as the player's outlives its modules.
        host_core core(o.dark);
        loaded_component component(o.dll.empty() ? default_dll_path() : o.dll, core);
        // The order matters: is_initializing answers true while the component handles this call,
        // and false only after the next line.
        component.client().services_init(true);
        core.initialized();
        // parse has let through just the four known commands, so whatever is not named here is
        // configure. A command added to the table needs its own branch, or it would open the
        // dialog.
        if (o.command == "info")
            run_info(component, o);
        else if (o.command == "render")
            run_render(component, o);
        else if (o.command == "response")
            run_response(component, o);
        else if (!o.above_4gb)
            run_configure(component, o);
        else
            configure_above_4gb(component, o);
        return 0;
    } catch (const std::invalid_argument& e) {
        // This handler must stand before the one for std::exception, which would also catch these
        // and return 1. It takes usage_error, and any other invalid_argument raised during the
        // run.
        fail(e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        fail("out of memory");
        return 1;
    } catch (const std::exception& e) {
        fail(e.what());
        return 1;
    }
}
