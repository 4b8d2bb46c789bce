// kelvo-host as its users run it: a separate process, given files and
// options, judged by the files it leaves, what it prints and its exit status.
// Run under Wine for each Windows build, against that build's DLL.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "test_audio.h"

using namespace test_audio;

namespace {

// Set from the command line by main(): host, dll, scripted, entry_v1,
// entry_v2, no_export, work.
std::map<std::string, std::string> paths;

// The desktop of the runs that open windows: this process's own, as other
// entries of the tests may run meanwhile under the same Wine server, and
// each looks for the dialog by its caption.
std::wstring desktop_name() {
    return L"kelvo-host-tests-" + std::to_wstring(GetCurrentProcessId());
}

std::wstring wide(const std::string& s) {
    std::wstring w(s.size(), L'\0');
    w.resize(MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), int(w.size())));
    return w;
}

struct result {
    DWORD status = 0xFFFFFFFF;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    const std::vector<unsigned char> b = load(path);
    return std::string(b.begin(), b.end());
}

// One run of kelvo-host in `dir`, stdout and stderr captured. Runs that open
// windows get a desktop of their own: Wine gives a desktop its display when
// it is created, and the default one may have been created, display-less, by
// an earlier program of the same Wine session.
result run(const std::vector<std::string>& args, const std::string& dir, bool windows = false) {
    std::string line = "\"" + paths["host"] + "\"";
    for (const std::string& a : args)
        line += " \"" + a + "\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Fresh names each time: a process the child starts (Wine's desktop
    // process, for one) may inherit these handles and outlive it.
    static int runs = 0;
    const std::string stem = paths["work"] + "\\run" + std::to_string(++runs);
    const std::string out_path = stem + ".out", err_path = stem + ".err";
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE out = CreateFileW(wide(out_path).c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS,
                             0, nullptr);
    HANDLE err = CreateFileW(wide(err_path).c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS,
                             0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = INVALID_HANDLE_VALUE;
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring desktop = desktop_name();
    if (windows)
        si.lpDesktop = desktop.data();
    PROCESS_INFORMATION pi{};
    std::wstring cmd = wide(line);
    result r;
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, wide(dir).c_str(),
                       &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 999);
        GetExitCodeProcess(pi.hProcess, &r.status);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    DeleteFileW(wide(out_path).c_str());
    DeleteFileW(wide(err_path).c_str());
    return r;
}

std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(wide(dir + "\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        char name[MAX_PATH * 3];
        WideCharToMultiByte(CP_UTF8, 0, f.cFileName, -1, name, sizeof name, nullptr, nullptr);
        if (std::string(name) != "." && std::string(name) != "..")
            names.insert(name);
    } while (FindNextFileW(h, &f));
    FindClose(h);
    return names;
}

void remove_tree(const std::string& dir) {
    for (const std::string& n : listing(dir)) {
        const std::string p = dir + "\\" + n;
        if (GetFileAttributesW(wide(p).c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
            remove_tree(p);
            RemoveDirectoryW(wide(p).c_str());
        } else {
            DeleteFileW(wide(p).c_str());
        }
    }
}

// A fresh, empty folder for the running test.
std::string fresh_dir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string dir = paths["work"] + "\\" + name;
    CreateDirectoryW(wide(dir).c_str(), nullptr);
    remove_tree(dir);
    return dir;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

#ifdef _WIN64
constexpr bool x64 = true;
#else
constexpr bool x64 = false;
#endif

// Deterministic test signals, interleaved, in [-1, 1].
enum class signal { music, full_scale, silence };

std::vector<double> make_signal(signal s, unsigned channels, std::size_t frames, unsigned rate) {
    std::vector<double> v(channels * frames);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (seed >> 8) / double(1 << 24) - 0.5;
            const double t = double(i) / rate;
            double x = 0;
            if (s == signal::music)
                x = 0.45 * std::sin(2 * 3.141592653589793 * (55 + 20 * c) * t) +
                    0.2 * std::sin(2 * 3.141592653589793 * 3100 * t + c) + 0.3 * noise;
            else if (s == signal::full_scale) // the extremes, a square wave and full-scale noise
                x = i % 64 < 16   ? ((i + c) % 2 ? 1.0 : -1.0)
                    : i % 64 < 40 ? ((i / 8) % 2 ? 1.0 : -1.0)
                                  : 2 * noise;
            v[i * channels + c] = x;
        }
    return v;
}

std::vector<audio_sample> decode_all(const std::vector<double>& v, kind k) {
    std::vector<audio_sample> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = decoded(std::fmax(-1.0, std::fmin(1.0, v[i])), k);
    return out;
}

// Compares a rendered file with the model; reports the first few misses.
void expect_matches_model(const float_wav& got, const std::vector<audio_sample>& in,
                          unsigned channels, double cutoff, double rate) {
    ASSERT_TRUE(got.ok);
    const std::vector<float> want = expected_output(in, channels, cutoff, rate);
    ASSERT_EQ(got.samples.size(), want.size());
    int misses = 0;
    for (std::size_t i = 0; i < want.size() && misses < 5; ++i)
        if (!close(got.samples[i], want[i])) {
            ++misses;
            ADD_FAILURE() << "sample " << i << " (frame " << i / channels << ", channel "
                          << i % channels << "): got " << got.samples[i] << ", model " << want[i];
        }
}

// ---------------------------------------------------------------- render

struct render_case {
    const char* name;
    wav_shape shape;
    std::size_t frames;
    signal kind_of_signal;
    std::vector<std::string> options;
    double cutoff; // the first cutoff those options select
    bool list_chunk;
};

const render_case render_cases[] = {
    {"FloatStereo44k", {kind::float32, 2, 44100}, 30000, signal::music, {}, 10000, false},
    {"Pcm16Stereo48kFullScaleLevel50",
     {kind::pcm16, 2, 48000},
     20000,
     signal::full_scale,
     {"--level", "50"},
     5000,
     false},
    {"Pcm24Mono22k", {kind::pcm24, 1, 22050}, 15000, signal::music, {}, 10000, false},
    {"Pcm32FiveOneExtensible96kLevel200",
     {kind::pcm32, 6, 96000, true, 0x3F},
     12000,
     signal::music,
     {"--level", "200"},
     20000,
     false},
    {"FloatQuadExtensible32kCutoffAboveNyquist",
     {kind::float32, 4, 32000, true, 0x33},
     10000,
     signal::music,
     {"--level", "220"},
     22000,
     false},
    {"Pcm16StereoSilence", {kind::pcm16, 2, 44100}, 9000, signal::silence, {}, 10000, false},
    {"FloatStereo8kChunk1000PresetHex",
     {kind::float32, 2, 8000},
     9999,
     signal::music,
     {"--chunk", "1000", "--preset", "0a"},
     1000,
     true},
    {"Pcm24StereoExtensible192kFullScaleChunk333",
     {kind::pcm24, 2, 192000, true, 0x3},
     20000,
     signal::full_scale,
     {"--chunk", "333"},
     10000,
     false},
    {"FloatStereoFullScale",
     {kind::float32, 2, 44100},
     8000,
     signal::full_scale,
     {"--chunk", "1"},
     10000,
     false},
    {"Pcm16ThreeChannels11k",
     {kind::pcm16, 3, 11025},
     7000,
     signal::music,
     {"--level", "30"},
     3000,
     false},
};

void PrintTo(const render_case& c, std::ostream* os) {
    *os << c.name;
}

class Render : public testing::TestWithParam<render_case> {};

TEST_P(Render, OutputAgreesWithTheModelSampleForSample) {
    const render_case& c = GetParam();
    const std::string dir = fresh_dir();
    const std::vector<double> signal =
        make_signal(c.kind_of_signal, c.shape.channels, c.frames, c.shape.rate);
    save(dir + "\\in.wav", wav_bytes(c.shape, signal, c.list_chunk));
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"in.wav", "out.wav"});

    const result r = run(args, dir);
    ASSERT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.err, ""); // stderr is no terminal: no progress; the DSP removed nothing
    EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(listing(dir), (std::set<std::string>{"in.wav", "out.wav"}));

    const float_wav out = read_float_wav(load(dir + "\\out.wav"));
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.channels, c.shape.channels);
    EXPECT_EQ(out.rate, c.shape.rate);
    if (c.shape.channels > 2) {
        EXPECT_EQ(out.tag, 0xFFFE);
        EXPECT_EQ(out.mask, c.shape.extensible ? c.shape.mask : (1u << c.shape.channels) - 1);
    }
    expect_matches_model(out, decode_all(signal, c.shape.encoding), c.shape.channels, c.cutoff,
                         c.shape.rate);
    if (c.kind_of_signal == signal::silence) {
        for (float v : out.samples)
            ASSERT_EQ(v, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Render, testing::ValuesIn(render_cases),
                         [](const testing::TestParamInfo<render_case>& i) {
                             return std::string(i.param.name);
                         });

TEST(RenderOutput, ReplacesTheTargetOnlyWhenComplete) {
    const std::string dir = fresh_dir();
    const std::vector<double> signal = make_signal(signal::music, 2, 5000, 44100);
    save(dir + "\\in.wav", wav_bytes({kind::float32, 2, 44100}, signal));
    save(dir + "\\out.wav", {'o', 'l', 'd'});

    result r = run({"render", "--preset", "0164", "in.wav", "out.wav"}, dir); // refused
    EXPECT_NE(r.status, 0u);
    EXPECT_EQ(slurp(dir + "\\out.wav"), "old");

    r = run({"render", "in.wav", "out.wav"}, dir);
    ASSERT_EQ(r.status, 0u) << r.err;
    expect_matches_model(read_float_wav(load(dir + "\\out.wav")), decode_all(signal, kind::float32),
                         2, 10000, 44100);

    // The input itself as the target: it is read to the end before it is replaced.
    r = run({"render", "in.wav", "in.wav"}, dir);
    ASSERT_EQ(r.status, 0u) << r.err;
    expect_matches_model(read_float_wav(load(dir + "\\in.wav")), decode_all(signal, kind::float32),
                         2, 10000, 44100);
    EXPECT_EQ(listing(dir), (std::set<std::string>{"in.wav", "out.wav"}));
}

// ---------------------------------------------------------------- bad input

std::vector<unsigned char> good_wav() {
    return wav_bytes({kind::pcm16, 2, 44100}, std::vector<double>(200, 0.25));
}

// A file of RIFF header, fmt chunk (given body) and data chunk (given size field, actual bytes).
std::vector<unsigned char> wav_with(const std::vector<unsigned char>& fmt, std::uint32_t data_field,
                                    std::size_t data_bytes, bool with_fmt = true,
                                    bool with_data = true) {
    std::vector<unsigned char> b;
    put(b, "RIFF");
    put(b, 0, 4);
    put(b, "WAVE");
    if (with_fmt) {
        put(b, "fmt ");
        put(b, fmt.size(), 4);
        b.insert(b.end(), fmt.begin(), fmt.end());
    }
    if (with_data) {
        put(b, "data");
        put(b, data_field, 4);
        b.insert(b.end(), data_bytes, 0);
    }
    return b;
}

std::vector<unsigned char> patched_machine(const std::string& dll) {
    std::vector<unsigned char> b = load(dll);
    std::uint32_t pe;
    std::memcpy(&pe, b.data() + 0x3C, 4);
    const std::uint16_t other = x64 ? 0x014C : 0x8664;
    std::memcpy(b.data() + pe + 4, &other, 2);
    return b;
}

struct bad_case {
    const char* name;
    std::vector<std::string>
        args;            // run in a folder holding in.wav, a good file, unless `setup` replaces it
    const char* message; // part of the one line on stderr
    std::function<void(const std::string& dir)> setup;
    DWORD status = 0; // the exit status wanted; 0: a refusal, 1 or 2
};

void write_in(const std::string& dir, const std::vector<unsigned char>& bytes) {
    save(dir + "\\in.wav", bytes);
}

const wav_shape stereo16{kind::pcm16, 2, 44100};

std::vector<bad_case> bad_cases() {
    const auto fmt_with = [](std::uint16_t tag, unsigned bits, unsigned channels = 2,
                             unsigned rate = 44100) {
        return fmt_body({kind::pcm16, channels, rate}, tag, bits);
    };
    std::vector<unsigned char> unknown_sub = fmt_body({kind::pcm16, 2, 44100, true, 3});
    unknown_sub[28] = 0x01; // a GUID that is no KSDATAFORMAT subtype
    std::vector<unsigned char> adpcm_sub = fmt_body({kind::pcm16, 2, 44100, true, 3}, 2);
    std::vector<unsigned char> bad_align = fmt_body(stereo16);
    bad_align[12] = 3;
    return {
        {"MissingInput", {"render", "nothing.wav", "out.wav"}, "nothing.wav: cannot open", nullptr},
        {"FolderAsInput",
         {"render", "folder.wav", "out.wav"},
         "folder.wav: cannot",
         [](const std::string& d) { CreateDirectoryW(wide(d + "\\folder.wav").c_str(), nullptr); }},
        {"TextFile",
         {"render", "in.wav", "out.wav"},
         "in.wav: not a RIFF/WAVE file",
         [](const std::string& d) {
             write_in(d, {'h', 'e', 'l', 'l', 'o', '\n'});
         }},
        {"RiffButNotWave",
         {"render", "in.wav", "out.wav"},
         "not a RIFF/WAVE file",
         [](const std::string& d) {
             std::vector<unsigned char> b = good_wav();
             std::memcpy(b.data() + 8, "AVI ", 4);
             write_in(d, b);
         }},
        {"CutInsideTheHeader",
         {"render", "in.wav", "out.wav"},
         "not a RIFF/WAVE file",
         [](const std::string& d) {
             std::vector<unsigned char> b = good_wav();
             b.resize(10);
             write_in(d, b);
         }},
        {"EightBit",
         {"render", "in.wav", "out.wav"},
         "8-bit PCM is not supported",
         [=](const std::string& d) { write_in(d, wav_with(fmt_with(1, 8), 100, 100)); }},
        {"Adpcm",
         {"render", "in.wav", "out.wav"},
         "compressed or unknown format (tag 0x0002)",
         [=](const std::string& d) { write_in(d, wav_with(fmt_with(2, 4), 100, 100)); }},
        {"ExtensibleAdpcm",
         {"render", "in.wav", "out.wav"},
         "compressed or unknown format (tag 0x0002)",
         [=](const std::string& d) { write_in(d, wav_with(adpcm_sub, 100, 100)); }},
        {"ExtensibleUnknownSubformat",
         {"render", "in.wav", "out.wav"},
         "unknown extensible sub-format",
         [=](const std::string& d) { write_in(d, wav_with(unknown_sub, 100, 100)); }},
        {"Float64",
         {"render", "in.wav", "out.wav"},
         "64-bit float is not supported",
         [=](const std::string& d) { write_in(d, wav_with(fmt_with(3, 64), 160, 160)); }},
        {"ZeroChannels",
         {"render", "in.wav", "out.wav"},
         "no channels",
         [=](const std::string& d) { write_in(d, wav_with(fmt_with(1, 16, 0), 100, 100)); }},
        {"ZeroRate",
         {"render", "in.wav", "out.wav"},
         "sample rate is 0",
         [=](const std::string& d) { write_in(d, wav_with(fmt_with(1, 16, 2, 0), 100, 100)); }},
        {"BlockAlignWrong",
         {"render", "in.wav", "out.wav"},
         "block align 3",
         [=](const std::string& d) { write_in(d, wav_with(bad_align, 100, 100)); }},
        {"DataLongerThanFile",
         {"render", "in.wav", "out.wav"},
         "data chunk claims 1100 bytes but the file holds 100",
         [=](const std::string& d) { write_in(d, wav_with(fmt_body(stereo16), 1100, 100)); }},
        {"NoDataChunk",
         {"render", "in.wav", "out.wav"},
         "no data chunk",
         [=](const std::string& d) {
             write_in(d, wav_with(fmt_body(stereo16), 0, 0, true, false));
         }},
        {"NoFmtChunk",
         {"render", "in.wav", "out.wav"},
         "no fmt chunk",
         [=](const std::string& d) { write_in(d, wav_with({}, 100, 100, false, true)); }},
        {"OutputFolderMissing",
         {"render", "in.wav", "no\\such\\folder\\out.wav"},
         "cannot create",
         nullptr},
        {"DllMissing",
         {"--dll", "nothing.dll", "render", "in.wav", "out.wav"},
         "nothing.dll: cannot open",
         nullptr},
        {"DllNotPe",
         {"--dll", "text.dll", "render", "in.wav", "out.wav"},
         "text.dll: not a Windows DLL (no PE header)",
         [](const std::string& d) {
             save(d + "\\text.dll", {'M', 'Z', 'n', 'o', 't'});
         }},
        {"DllOtherArchitecture",
         {"--dll", "other.dll", "render", "in.wav", "out.wav"},
         x64 ? "other.dll: a 32-bit (x86) DLL; this kelvo-host is the 64-bit (x64) build"
             : "other.dll: a 64-bit (x64) DLL; this kelvo-host is the 32-bit (x86) build",
         [](const std::string& d) { save(d + "\\other.dll", patched_machine(paths["dll"])); }},
        {"DllIsAProgram",
         {"--dll", "program.dll", "render", "in.wav", "out.wav"},
         "program.dll: a program, not a DLL",
         [](const std::string& d) { save(d + "\\program.dll", load(paths["host"])); }},
        {"DllWithoutTheExport",
         {"--dll", paths["no_export"], "render", "in.wav", "out.wav"},
         "exports no foobar2000_get_interface",
         nullptr},
        {"PresetRefusedTwoBytes",
         {"render", "--preset", "0164", "in.wav", "out.wav"},
         "the DSP refused the preset (owner {73E42830-293B-4567-9AA3-7DFD78B8D741}, 2 bytes: 0164)",
         nullptr},
        {"PresetRefusedEmpty",
         {"render", "--preset", "", "in.wav", "out.wav"},
         "the DSP refused the preset (owner {73E42830-293B-4567-9AA3-7DFD78B8D741}, 0 bytes)",
         nullptr},
        {"PresetRefusedOwner",
         {"render", "--preset", "64", "--owner", "73E42830-293B-4567-9AA3-7DFD78B8D742", "in.wav",
          "out.wav"},
         "refused the preset (owner {73E42830-293B-4567-9AA3-7DFD78B8D742}",
         nullptr},
        {"LevelTooHigh",
         {"render", "--level", "256", "in.wav", "out.wav"},
         "--level 256: out of range (0 to 255)",
         nullptr},
        {"LevelNegative",
         {"render", "--level", "-1", "in.wav", "out.wav"},
         "--level '-1': not a whole number",
         nullptr},
        {"LevelFraction",
         {"render", "--level", "1.5", "in.wav", "out.wav"},
         "--level '1.5': not a whole number",
         nullptr},
        {"LevelHuge",
         {"render", "--level", "99999999999999999999999", "in.wav", "out.wav"},
         "--level '99999999999999999999999': not a whole number",
         nullptr},
        {"LevelMissingValue",
         {"render", "in.wav", "out.wav", "--level"},
         "--level needs a value",
         nullptr},
        {"ChunkZero",
         {"render", "--chunk", "0", "in.wav", "out.wav"},
         "--chunk 0: out of range",
         nullptr},
        {"ChunkText",
         {"render", "--chunk", "4k", "in.wav", "out.wav"},
         "--chunk '4k': not a whole number",
         nullptr},
        {"PresetOddDigits",
         {"render", "--preset", "640", "in.wav", "out.wav"},
         "--preset '640': an odd number of hex digits",
         nullptr},
        {"PresetNotHex",
         {"render", "--preset", "zz", "in.wav", "out.wav"},
         "--preset 'zz': not hex digits",
         nullptr},
        {"OwnerNotAGuid",
         {"render", "--preset", "64", "--owner", "{1234}", "in.wav", "out.wav"},
         "--owner '{1234}': not a GUID",
         nullptr},
        {"OwnerWithoutPreset",
         {"render", "--owner", "73E42830-293B-4567-9AA3-7DFD78B8D741", "in.wav", "out.wav"},
         "--owner goes with --preset",
         nullptr},
        {"LevelAndPreset",
         {"render", "--level", "5", "--preset", "05", "in.wav", "out.wav"},
         "--level and --preset",
         nullptr},
        {"RateTooLow", {"response", "--rate", "999"}, "--rate 999: out of range", nullptr},
        {"UnknownCommand", {"mix", "in.wav", "out.wav"}, "unknown command 'mix'", nullptr},
        {"OptionOfAnotherCommand",
         {"render", "--csv", "in.wav", "out.wav"},
         "--csv is not an option of render",
         nullptr},
        {"OneFileOnly", {"render", "in.wav"}, "render needs both IN.wav and OUT.wav", nullptr},
        {"ThreeFiles",
         {"render", "in.wav", "out.wav", "more.wav"},
         "unexpected argument 'more.wav'",
         nullptr},
        {"ConfigMissing", {"info", "--config", "nothing.cfg"}, "nothing.cfg: cannot open", nullptr},
        {"PlayMissing",
         {"configure", "--play", "nothing.wav", "out.wav"},
         "nothing.wav: cannot open",
         nullptr},
        {"PopupUnknown", {"configure", "--popup", "v4"}, "--popup 'v4': v1, v2 or v3", nullptr, 2},
        {"PopupMissingValue", {"configure", "--popup"}, "--popup needs a value", nullptr, 2},
        {"PopupOfAnotherCommand",
         {"render", "--popup", "v1", "in.wav", "out.wav"},
         "--popup is not an option of render",
         nullptr,
         2},
        {"PopupThirdNotOffered",
         {"--dll", paths["entry_v2"], "configure", "--popup", "v3"},
         "--popup v3: the entry offers no v3 popup (it answers no dsp_entry_v3)",
         nullptr,
         2},
        {"CloseAfterNegative",
         {"configure", "--close-after", "-1"},
         "--close-after '-1': not a number of seconds (0 to 86400)",
         nullptr,
         2},
        {"CloseAfterText",
         {"configure", "--close-after", "soon"},
         "--close-after 'soon': not a number of seconds (0 to 86400)",
         nullptr,
         2},
        {"CloseAfterTooLong",
         {"configure", "--close-after", "86400.5"},
         "--close-after 86400.5: out of range (0 to 86400)",
         nullptr,
         2},
        {"CloseAfterMissingValue",
         {"configure", "--close-after"},
         "--close-after needs a value",
         nullptr,
         2},
        {"CloseAfterOfAnotherCommand",
         {"render", "--close-after", "1", "in.wav", "out.wav"},
         "--close-after is not an option of render",
         nullptr,
         2},
        {"CloseAfterSecondPopup",
         {"configure", "--popup", "v2", "--close-after", "1"},
         "--close-after goes with the v3 popup: the v2 popup is modal, and returns only when its "
         "dialog has ended",
         nullptr,
         2},
        {"CloseAfterOriginalPopupOffered",
         {"--dll", paths["entry_v1"], "configure", "--close-after", "0"},
         "--close-after goes with the v3 popup: the original popup is modal",
         nullptr,
         2},
        {"PopupSecondNotOffered",
         {"--dll", paths["entry_v1"], "configure", "--popup", "v2", "--play", "in.wav"},
         "--popup v2: the entry offers no v2 popup (it answers no dsp_entry_v2)",
         nullptr,
         2},
    };
}

void PrintTo(const bad_case& c, std::ostream* os) {
    *os << c.name;
}

class BadInput : public testing::TestWithParam<bad_case> {};

TEST_P(BadInput, OneClearLineNonZeroExitAndNoOutputFile) {
    const bad_case& c = GetParam();
    const std::string dir = fresh_dir();
    write_in(dir, good_wav());
    if (c.setup)
        c.setup(dir);
    const std::set<std::string> before = listing(dir);

    const result r = run(c.args, dir);
    EXPECT_NE(r.status, 0u);
    EXPECT_LT(r.status, 3u) << "a crash, not a refusal";
    if (c.status) {
        EXPECT_EQ(r.status, c.status);
    }
    const std::vector<std::string> err = lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind("kelvo-host: ", 0), 0u) << err[0];
    EXPECT_TRUE(contains(err[0], c.message)) << err[0] << "\nwanted: " << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listing(dir), before) << "an output or temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, testing::ValuesIn(bad_cases()),
                         [](const testing::TestParamInfo<bad_case>& i) {
                             return std::string(i.param.name);
                         });

// ---------------------------------------------------------------- info

std::vector<unsigned char> config_record(unsigned char tag, std::uint32_t size_field,
                                         std::size_t bytes) {
    std::vector<unsigned char> r(16, tag);
    put(r, size_field, 4);
    r.insert(r.end(), bytes, 0xAB);
    return r;
}

TEST(Info, ReportsTheComponentAsThePlayerSeesIt) {
    const std::string dir = fresh_dir();
    const result r = run({"info"}, dir);
    ASSERT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> l = lines(r.out);
    const std::vector<std::string> want = {
        std::string("client version     ") + (x64 ? "80" : "72"),
        "debug build        no",
        "factory 1          dsp_entry {0D048731-8AA8-4704-8AD6-189E24D48C88}",
        "factory 2          componentversion {10BB3EBD-DDF7-4975-A3CC-23084829453E}",
        "component          \"kelvo\"",
        "version            \"1.0\"",
        "about              \"Boost the low frequencies for a bass boot effect.\\n\"",
        "file name          \"foo_dsp_kelvo.dll\"",
        "DSP name           \"Kelvo DSP\"",
        "DSP identifier     {73E42830-293B-4567-9AA3-7DFD78B8D741}",
        "default preset     owner {73E42830-293B-4567-9AA3-7DFD78B8D741}, 1 byte: 64",
        "entry answers      dsp_entry, dsp_entry_v2, dsp_entry_v3; not dsp_entry_v4, "
        "dsp_entry_v5",
        "DSP answers        dsp, dsp_v2, dsp_v3",
        "display name       Kelvo DSP (10000 Hz)",
        "configuration      none given (--config FILE hands the DLL a stored block)",
    };
    ASSERT_EQ(l.size(), want.size() + 1) << r.out;
    EXPECT_EQ(l[0].rfind(std::string("kelvo-host (") + (x64 ? "x64" : "x86") + ") loaded ", 0), 0u)
        << l[0];
    EXPECT_TRUE(contains(l[0], "\\foo_dsp_kelvo.dll")) << l[0];
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(l[i + 1], want[i]);
}

// The rows info gives of a preset: the one given, the interfaces of an
// instance made from it, the name the player's chain list shows.
std::vector<std::string> preset_rows(const std::string& out) {
    std::vector<std::string> rows;
    for (const std::string& l : lines(out))
        for (const char* label : {"preset given ", "DSP answers ", "display name "})
            if (l.rfind(label, 0) == 0)
                rows.push_back(l);
    return rows;
}

TEST(Info, DisplayNameOfThePresetGiven) {
    const std::string ours = "preset given       owner {73E42830-293B-4567-9AA3-7DFD78B8D741}, ";
    const std::string instance = "DSP answers        dsp, dsp_v2, dsp_v3";
    const std::string none =
        "DSP answers        unknown: the DSP refused the preset, so there is no instance to ask";
    const std::string plain = "display name       Kelvo DSP";
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> rows;
    } cases[] = {
        // The slider's range, 10 to 200, bounds the level the name shows.
        {{"--level", "0"}, {ours + "1 byte: 00", instance, plain + " (1000 Hz)"}},
        {{"--level", "1"}, {ours + "1 byte: 01", instance, plain + " (1000 Hz)"}},
        {{"--level", "37"}, {ours + "1 byte: 25", instance, plain + " (3700 Hz)"}},
        {{"--level", "255"}, {ours + "1 byte: ff", instance, plain + " (20000 Hz)"}},
        {{"--preset", "0164"}, {ours + "2 bytes: 0164", none, plain}},
        {{"--preset", ""}, {ours + "0 bytes", none, plain}},
        {{"--preset", "64", "--owner", "73E42830-293B-4567-9AA3-7DFD78B8D742"},
         {"preset given       owner {73E42830-293B-4567-9AA3-7DFD78B8D742}, 1 byte: 64", none,
          plain}},
    };
    const std::string dir = fresh_dir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const result r = run(args, dir);
        ASSERT_EQ(r.status, 0u) << r.err;
        EXPECT_EQ(preset_rows(r.out), c.rows) << r.out;
    }
}

// An entry of an older kind answers for what it implements; without the
// third version there is no display name to ask for.
TEST(Info, OlderEntriesAnswerForTheirVersionsAlone) {
    const std::string no_name = "display name       none: the entry answers no dsp_entry_v3 (the "
                                "player lists the DSP name)";
    const struct {
        const char* dll;
        std::string answers;
    } cases[] = {
        {"entry_v1", "entry answers      dsp_entry; not dsp_entry_v2, dsp_entry_v3, dsp_entry_v4, "
                     "dsp_entry_v5"},
        {"entry_v2", "entry answers      dsp_entry, dsp_entry_v2; not dsp_entry_v3, dsp_entry_v4, "
                     "dsp_entry_v5"},
    };
    const std::string dir = fresh_dir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dll);
        const result r = run({"--dll", paths[c.dll], "info"}, dir);
        ASSERT_EQ(r.status, 0u) << r.err;
        const std::vector<std::string> l = lines(r.out);
        EXPECT_NE(std::find(l.begin(), l.end(), c.answers), l.end()) << r.out;
        EXPECT_EQ(preset_rows(r.out),
                  (std::vector<std::string>{"DSP answers        dsp, dsp_v2, dsp_v3", no_name}));
    }
}

// Both editions hand the block to the DLL. On x86 a damaged record ends the
// reading thread instead of throwing (a throw would end the process), and
// must be reported exactly as x64 reports the real exception.
TEST(Info, StoredConfigurationIsReadByTheDll) {
    const std::vector<unsigned char> first = config_record(1, 3, 3),
                                     second = config_record(2, 0, 0);
    std::vector<unsigned char> two = first;
    two.insert(two.end(), second.begin(), second.end());
    const auto joined = [](std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string normally = "read returned normally";
    const std::string truncated =
        "read raised exception_io_data_truncation: \"Unexpected end of file\"";
    struct expectation {
        const char* file;
        std::vector<unsigned char> bytes;
        std::string read;   // what the DLL's read did
        std::string walked; // what the block holds
    };
    const expectation cases[] = {
        {"empty.cfg",
         {},
         normally,
         "0 complete records, then the end: reading would return normally"},
        {"two.cfg", two, normally,
         "2 complete records, then the end: reading would return normally"},
        {"cut-in-guid.cfg", joined(two, std::vector<unsigned char>(10, 0x11)), normally,
         "2 complete records, then 10 bytes of an unfinished record header: reading would return "
         "normally"},
        {"cut-in-size.cfg", joined(first, std::vector<unsigned char>(18, 0x11)), normally,
         "1 complete record, then 18 bytes of an unfinished record header: reading would return "
         "normally"},
        {"cut-data.cfg", config_record(3, 1000, 10), truncated,
         "record 1 claims 1000 bytes where 10 remain: reading would raise exception_io_data (its "
         "skip fails)"},
        {"cut-second-data.cfg", joined(first, config_record(2, 5, 4)), truncated,
         "record 2 claims 5 bytes where 4 remain: reading would raise exception_io_data (its skip "
         "fails)"},
    };
    const std::string dir = fresh_dir();
    for (const expectation& e : cases) {
        SCOPED_TRACE(e.file);
        save(dir + "\\" + e.file, e.bytes);
        const result r = run({"info", "--config", e.file}, dir);
        ASSERT_EQ(r.status, 0u) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> l = lines(r.out);
        ASSERT_GE(l.size(), 2u) << r.out;
        EXPECT_EQ(l[l.size() - 2], std::string("configuration      ") + e.file + ", " +
                                       std::to_string(e.bytes.size()) + " bytes: " + e.read);
        EXPECT_EQ(l.back(), "                   expected from the block: " + e.walked);
    }
}

// ---------------------------------------------------------------- demo and response

TEST(Demo, WritesBothFilesAndMeasuresWhatTheDesignPredicts) {
    const std::string dir = fresh_dir();
    const result r = run({"render"}, dir);
    ASSERT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(dir), (std::set<std::string>{"demo-in.wav", "demo-out.wav"}));

    const float_wav in = read_float_wav(load(dir + "\\demo-in.wav"));
    const float_wav out = read_float_wav(load(dir + "\\demo-out.wav"));
    ASSERT_TRUE(in.ok && out.ok);
    EXPECT_EQ(in.channels, 2u);
    EXPECT_EQ(in.rate, 44100u);
    EXPECT_GT(in.samples.size(), 2u * 44100 * 10);
    expect_matches_model(out, std::vector<audio_sample>(in.samples.begin(), in.samples.end()), 2,
                         10000, 44100);

    // One row per frequency: Hz, measured gain and dB, predicted gain and dB.
    const filter_model model(10000, 44100);
    const double frequencies[] = {20, 100, 1000, 1500, 5000, 10000, 20000};
    std::size_t rows = 0;
    for (const std::string& l : lines(r.out)) {
        double hz, measured, measured_db, predicted, predicted_db;
        if (std::sscanf(l.c_str(), " %lf %lf %lf dB %lf %lf dB", &hz, &measured, &measured_db,
                        &predicted, &predicted_db) != 5)
            continue;
        ASSERT_LT(rows, 7u);
        EXPECT_EQ(hz, frequencies[rows++]);
        const double want = model.gain(hz, 44100);
        EXPECT_NEAR(predicted, want, 6e-6) << l;
        EXPECT_NEAR(measured, want, 2e-5) << l;
        EXPECT_NEAR(measured_db, 20 * std::log10(want), 0.006) << l;
    }
    EXPECT_EQ(rows, 7u) << r.out;
}

TEST(Response, MeasuredThroughTheDllOnALogGridUpToJustBelowHalfTheRate) {
    const std::string dir = fresh_dir();
    for (unsigned level : {30u, 200u}) {
        const result r =
            run({"response", "--level", std::to_string(level), "--rate", "48000", "--csv"}, dir);
        ASSERT_EQ(r.status, 0u) << r.err;
        const std::vector<std::string> l = lines(r.out);
        ASSERT_GT(l.size(), 100u);
        EXPECT_EQ(l[0], "hz,gain,db");
        const filter_model model(level * 100.0, 48000);
        std::vector<double> hz;
        for (std::size_t i = 1; i < l.size(); ++i) {
            double f, g, db;
            ASSERT_EQ(std::sscanf(l[i].c_str(), "%lf,%lf,%lf", &f, &g, &db), 3) << l[i];
            hz.push_back(f);
            const double want = model.gain(f, 48000);
            EXPECT_NEAR(g, want, 1e-4 * want + 1e-6) << l[i];
            EXPECT_NEAR(db, 20 * std::log10(g), 1e-3) << l[i];
        }
        EXPECT_DOUBLE_EQ(hz.front(), 10.0);
        EXPECT_LT(hz.back(), 24000.0);
        EXPECT_GT(hz.back(), 0.98 * 24000.0);
        for (std::size_t i = 2; i < hz.size(); ++i) // one ratio from point to point
            EXPECT_NEAR(hz[i] / hz[i - 1], hz[1] / hz[0], 1e-4);
    }
}

// ---------------------------------------------------------------- configure

// The retunes a configure run reported: frame, cutoff, and how the filters
// took it ("filters restarted", "histories kept" or "from silence").
struct heard_retune {
    std::size_t frame;
    double cutoff;
    std::string how;
};

std::vector<heard_retune> retunes(const std::string& out) {
    std::vector<heard_retune> found;
    for (const std::string& l : lines(out)) {
        unsigned long long frame;
        double seconds, cutoff;
        unsigned rate;
        int end = 0;
        if (std::sscanf(l.c_str(), "retune at frame %llu (%lf s): first cutoff %lf Hz at %u Hz, %n",
                        &frame, &seconds, &cutoff, &rate, &end) == 4 &&
            end > 0)
            found.push_back({static_cast<std::size_t>(frame), cutoff, l.substr(end)});
    }
    return found;
}

const std::string ours = "owner {73E42830-293B-4567-9AA3-7DFD78B8D741}, 1 byte: ";

// What a configure run says of its popup: which one it opened, each callback
// call, each window registered with the dialog manager and taken off it,
// how the player closed it, the result and the preset after. Window handles
// are numbered in the order they first appear ("window 1"), so that a line
// can show the same window as another.
std::vector<std::string> popup_lines(const std::string& out) {
    std::vector<std::string> said;
    std::vector<std::string> handles;
    for (std::string l : lines(out))
        for (const char* start : {"opening the settings ", "callback",
                                  "dialog manager: ", "closing: ", "result: ", "preset after: "})
            if (l.rfind(start, 0) == 0) {
                for (std::size_t at = l.find(" 0x"); at != std::string::npos;
                     at = l.find(" 0x", at + 1)) {
                    const std::string handle = l.substr(at + 1, 10);
                    auto known = std::find(handles.begin(), handles.end(), handle);
                    if (known == handles.end())
                        known = handles.insert(handles.end(), handle);
                    l.replace(at + 1, 10, "window " + std::to_string(known - handles.begin() + 1));
                }
                said.push_back(l);
            }
    return said;
}

const char* const opening[] = {
    "",
    "opening the settings of Kelvo DSP (the original popup, show_config_popup, on the UI thread)",
    "opening the settings of Kelvo DSP (the v2 popup, show_config_popup_v2, on the UI thread)",
    "opening the settings of Kelvo DSP (the v3 popup, show_config_popup_v3, on the UI thread)"};

// The v3 popup's window as the player sees it, from the first line the
// component's callback holder draws to the last: registered with the dialog
// manager once made, before it is shown; the callback held by the component
// while the window is up; then `while_up` (callback calls and what the player
// did); the window taken off the manager as it goes; every reference given
// back; then the result and the preset after.
std::vector<std::string> modeless_popup_lines(const std::string& preset, const char* caption,
                                              const std::vector<std::string>& while_up,
                                              const std::string& result, const std::string& after,
                                              const std::vector<std::string>& once_gone = {}) {
    const std::string window = "window 1 (\"" + std::string(caption) + "\"";
    std::vector<std::string> said = {
        opening[3], "callback: get preset: " + ours + preset,
        "dialog manager: add " + window + ", not shown yet)",
        "callback holder: the component holds 1 reference while its window is up and returned a "
        "holder of an object, which the player holds until the window is gone"};
    said.insert(said.end(), while_up.begin(), while_up.end());
    said.push_back("dialog manager: remove " + window + ")");
    said.insert(said.end(), once_gone.begin(), once_gone.end());
    said.insert(said.end(), {"callback holder: with the window gone and the object released, the "
                             "component has given every reference back",
                             "result: " + result, "preset after: " + ours + after,
                             "dialog manager: 1 window added, 1 removed; every reference was "
                             "returned"});
    return said;
}

// What the scripted dialog makes each popup say: opened on level 100, it lets
// the slider go at 50 and at 25 and confirms; the third popup's window with
// Enter, which the player's loop makes an OK.
std::vector<std::string> scripted_popup_lines(int popup) {
    switch (popup) {
    case 1:
        return {opening[1], "result: OK", "preset after: " + ours + "19"};
    case 2:
        return {opening[2], "callback: on_preset_changed: " + ours + "32",
                "callback: on_preset_changed: " + ours + "19",
                "result: returned, 2 presets handed over (the v2 popup tells no OK from cancel: "
                "the player keeps the last)",
                "preset after: " + ours + "19"};
    default:
        return modeless_popup_lines("64", "Scripted settings",
                                    {"callback: set preset: " + ours + "32",
                                     "callback: set preset: " + ours + "19",
                                     "callback: dialog done (ok true)"},
                                    "OK (dialog done true)", "19");
    }
}

bool have_display() {
    return GetSystemMetrics(SM_CXSCREEN) > 0 && std::getenv("DISPLAY");
}

// Acts on the child once it shows the component's settings dialog on the
// tests' desktop, as a user would: closes a window of it, as a caption's
// close button would (the dialog itself, a cancel, or the child's main
// window, the dialog's owner); or, given keys, presses each in turn on the
// dialog's slider (down and up).
class settings_user {
  public:
    explicit settings_user(const wchar_t* target = L"Settings") : target_(target) { start(); }
    explicit settings_user(std::vector<WPARAM> keys)
        : target_(L"Settings"), keys_(std::move(keys)) {
        start();
    }
    ~settings_user() {
        done_ = true;
        thread_.join();
    }
    bool acted() const { return acted_; }

  private:
    struct search {
        const wchar_t* caption;
        HWND found;
    };

    void start() {
        thread_ = std::thread([this] { watch(); });
    }

    // Posted: the loop of the dialog's thread takes them up, once it runs.
    bool act(HWND target) const {
        if (keys_.empty())
            return PostMessageW(target, WM_CLOSE, 0, 0);
        const HWND slider = FindWindowExW(target, nullptr, L"msctls_trackbar32", nullptr);
        if (!slider)
            return false;
        for (WPARAM key : keys_)
            if (!PostMessageW(slider, WM_KEYDOWN, key, 1) ||
                !PostMessageW(slider, WM_KEYUP, key, 0xC0000001))
                return false;
        return true;
    }

    // The desktop is opened by its name again on each look: the one the run
    // before left behind is closed a second after its last program ended, and
    // a child that starts later makes a new one of the same name, which a
    // handle kept from before would never show.
    void watch() {
        while (!done_ && !acted_) {
            if (const HDESK desktop =
                    OpenDesktopW(desktop_name().c_str(), 0, FALSE, DESKTOP_ENUMERATE)) {
                search settings{L"Settings", nullptr}, target{target_, nullptr};
                EnumDesktopWindows(desktop, &find, reinterpret_cast<LPARAM>(&settings));
                if (settings.found)
                    EnumDesktopWindows(desktop, &find, reinterpret_cast<LPARAM>(&target));
                if (target.found && act(target.found))
                    acted_ = true;
                CloseDesktop(desktop);
            }
            Sleep(20);
        }
    }
    static BOOL CALLBACK find(HWND w, LPARAM s) {
        auto* wanted = reinterpret_cast<search*>(s);
        wchar_t text[64] = {};
        GetWindowTextW(w, text, 64);
        if (lstrcmpW(text, wanted->caption) != 0)
            return TRUE;
        wanted->found = w;
        return FALSE;
    }

    const wchar_t* target_;
    const std::vector<WPARAM> keys_;
    std::atomic<bool> done_{false}, acted_{false};
    std::thread thread_;
};

// The real dialog, closed as soon as it is up: a cancel. With --dark the
// core offers the dark-mode service, and the component must theme the dialog
// through it once, before showing it, and give back every reference only
// after the dialog has ended; without, the core has the dialog manager alone
// and nothing of dark mode may happen.
struct closed_case {
    const char* name;
    bool dark;
    int popup; // forced; 0: the newest the entry offers, the third
};

const closed_case closed_cases[] = {{"Plain", false, 0},
                                    {"Dark", true, 0},
                                    {"OriginalPopup", false, 1},
                                    {"OriginalPopupDark", true, 1},
                                    {"SecondPopupDark", true, 2}};

// What each popup says of a dialog closed at once: nothing handed over, and
// for the third popup the preset asked for, the window registered while up,
// dialog done unconfirmed and the callback's references given back.
std::vector<std::string> closed_popup_lines(int popup) {
    switch (popup) {
    case 1:
        return {opening[1],
                "result: cancel (show_config_popup returned false: cancelled, or no dialog)",
                "preset after: " + ours + "2a"};
    case 2:
        return {
            opening[2],
            "result: returned, no preset handed over (the v2 popup tells no OK from cancel: the "
            "player keeps the last)",
            "preset after: " + ours + "2a"};
    default:
        return modeless_popup_lines("2a", "Settings", {"callback: dialog done (ok false)"},
                                    "cancel (dialog done false: cancelled, or no dialog)", "2a");
    }
}

void PrintTo(const closed_case& c, std::ostream* os) {
    *os << c.name;
}

class ConfigureClosed : public testing::TestWithParam<closed_case> {};

void expect_dark_mode_used_and_returned(const std::string& out) {
    const std::vector<std::string> said = lines(out);
    std::size_t added_at = said.size(), released_at = said.size(), result_at = said.size();
    int object = 0, adds = 0;
    for (std::size_t i = 0; i < said.size(); ++i) {
        int n;
        unsigned long long window;
        if (std::sscanf(said[i].c_str(), "dark mode: object %d: add dialog 0x%llx", &n, &window) ==
            2) {
            ++adds;
            added_at = i;
            object = n;
            EXPECT_NE(window, 0u) << said[i];
            EXPECT_TRUE(contains(said[i], "(\"Settings\", not shown yet)")) << said[i];
        }
        if (said[i].rfind("result: ", 0) == 0)
            result_at = i;
        EXPECT_FALSE(contains(said[i], "[not on the main thread]")) << said[i];
        EXPECT_FALSE(contains(said[i], "after its last release")) << said[i];
    }
    ASSERT_EQ(adds, 1) << out;
    const std::string last_release = "dark mode: object " + std::to_string(object) +
                                     " released (0 references left; its dialog has ended)";
    for (std::size_t i = 0; i < said.size(); ++i)
        if (said[i] == last_release)
            released_at = i;
    EXPECT_LT(added_at, released_at) << out;
    EXPECT_LT(released_at, result_at) << out; // before the popup's end was reported
    EXPECT_TRUE(contains(out, "dark mode: service released (0 references left)")) << out;
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "dark mode: 1 object handed out, 1 dialog added; every reference "
                           "was returned")
        << out;
}

TEST_P(ConfigureClosed, ReportsCancelKeepsThePresetAndUsesDarkModeOnlyWhenOffered) {
    if (!have_display())
        GTEST_SKIP() << "no display";
    const std::string dir = fresh_dir();
    settings_user closer;
    std::vector<std::string> args = {"configure", "--level", "42"};
    if (GetParam().dark)
        args.push_back("--dark");
    if (GetParam().popup)
        args.insert(args.end(), {"--popup", "v" + std::to_string(GetParam().popup)});
    const result r = run(args, dir, true);
    EXPECT_TRUE(closer.acted()) << "no settings dialog came up";
    ASSERT_EQ(r.status, 0u) << r.err;
    EXPECT_TRUE(
        contains(r.out, "preset before: owner {73E42830-293B-4567-9AA3-7DFD78B8D741}, 1 byte: 2a"))
        << r.out;
    EXPECT_EQ(popup_lines(r.out), closed_popup_lines(GetParam().popup)) << r.out;
    if (GetParam().dark) {
        expect_dark_mode_used_and_returned(r.out);
    } else {
        EXPECT_FALSE(contains(r.out, "dark mode")) << r.out;
        EXPECT_FALSE(contains(r.out, "core:")) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, ConfigureClosed, testing::ValuesIn(closed_cases),
                         [](const testing::TestParamInfo<closed_case>& i) {
                             return std::string(i.param.name);
                         });

// The player ends the v3 popup while its window is up: it lets the object go
// when --close-after has passed (as when it closes its preferences), or its
// main window, the dialog's owner, closes. The component closes the window
// and calls nothing more: no dialog done is due. The scripted window is
// released at once (0 s), before its first edit, or outlives nothing when
// it ends first; the real one is released after half a second (it does
// nothing of its own meanwhile) or goes with its owner.
struct player_close_case {
    const char* name;
    const char* dll; // the paths key
    std::vector<std::string> options;
    bool close_main_window; // the test closes the child's main window once the dialog is up
    std::vector<std::string> want;
};

std::vector<player_close_case> player_close_cases() {
    const std::string released = "closing: after 0 s with the window up: the object released, as "
                                 "the player does when it closes its preferences";
    const std::string went = "closing: the window went with the release, and no callback call "
                             "came after it";
    const std::string closed = "closed by the player, through the object's release with the "
                               "window up (no dialog done is due)";
    std::string released_later = released;
    released_later.replace(released.find("0 s"), 3, "0.5 s");
    std::vector<std::string> scripted_to_the_end = scripted_popup_lines(3);
    scripted_to_the_end.insert(scripted_to_the_end.end() - 4,
                               "closing: the window went before --close-after's 60 s");
    return {
        {"ScriptedReleasedAtOnce",
         "scripted",
         {"--level", "100", "--close-after", "0"},
         false,
         modeless_popup_lines("64", "Scripted settings", {released}, closed, "64", {went})},
        {"ScriptedEndsBeforeTheRelease",
         "scripted",
         {"--level", "100", "--close-after", "60"},
         false,
         scripted_to_the_end},
        {"RealReleasedWithTheWindowUp",
         "dll",
         {"--level", "42", "--close-after", "0.5"},
         false,
         modeless_popup_lines("2a", "Settings", {released_later}, closed, "2a", {went})},
        {"RealReleasedWithTheWindowUpDark",
         "dll",
         {"--level", "42", "--close-after", "0.5", "--dark"},
         false,
         modeless_popup_lines("2a", "Settings", {released_later}, closed, "2a", {went})},
        {"RealGoesWithItsOwner",
         "dll",
         {"--level", "42", "--dark"},
         true,
         modeless_popup_lines("2a", "Settings",
                              {"closing: the main window closes with the settings window up, "
                               "taking the windows it owns with it"},
                              "closed by the player, through the main window's close with the "
                              "window up (no dialog done is due)",
                              "2a",
                              {"closing: the window went with the main window's close, and no "
                               "callback call came after it"})},
    };
}

void PrintTo(const player_close_case& c, std::ostream* os) {
    *os << c.name;
}

class ConfigureClosedByThePlayer : public testing::TestWithParam<player_close_case> {};

TEST_P(ConfigureClosedByThePlayer, TheWindowGoesAndNoCallbackCallFollows) {
    if (!have_display())
        GTEST_SKIP() << "no display";
    const player_close_case& c = GetParam();
    std::optional<settings_user> closer;
    if (c.close_main_window)
        closer.emplace(L"kelvo-host");
    std::vector<std::string> args = {"--dll", paths[c.dll], "configure"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const result r = run(args, fresh_dir(), true);
    ASSERT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(popup_lines(r.out), c.want) << r.out;
    if (contains(r.out, "dark mode"))
        expect_dark_mode_used_and_returned(r.out);
}

INSTANTIATE_TEST_SUITE_P(Modeless, ConfigureClosedByThePlayer,
                         testing::ValuesIn(player_close_cases()),
                         [](const testing::TestParamInfo<player_close_case>& i) {
                             return std::string(i.param.name);
                         });

// A component whose settings "dialog" acts out a user: it checks that it
// was called with a window of the calling thread as parent, lets the slider
// go at 5000 Hz and then at 2500 Hz, and confirms level 25. The entry offers
// the popups of its version (the scripted build all three); the newest is
// opened unless one is forced (each popup forced is run below, while playing).
struct popup_case {
    const char* name;
    const char* dll; // the paths key
    int forced;      // 0: none
    int opened;
};

const popup_case popup_cases[] = {
    {"NewestByDefault", "scripted", 0, 3},
    {"SecondWhenNewest", "entry_v2", 0, 2},
    {"OriginalForcedOnSecond", "entry_v2", 1, 1},
    {"OriginalWhenTheOnlyOne", "entry_v1", 0, 1},
};

void PrintTo(const popup_case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> configure_args(const char* dll, int popup,
                                        std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--dll", paths[dll], "configure", "--level", "100"};
    if (popup)
        args.insert(args.end(), {"--popup", "v" + std::to_string(popup)});
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

class ConfigurePopup : public testing::TestWithParam<popup_case> {};

TEST_P(ConfigurePopup, OpensTheNewestOfferedOrTheOneForcedAndReportsEachCallbackCall) {
    if (!have_display())
        GTEST_SKIP() << "no display";
    const popup_case& c = GetParam();
    const result r = run(configure_args(c.dll, c.forced), fresh_dir(), true);
    ASSERT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(popup_lines(r.out), scripted_popup_lines(c.opened)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Scripted, ConfigurePopup, testing::ValuesIn(popup_cases),
                         [](const testing::TestParamInfo<popup_case>& i) {
                             return std::string(i.param.name);
                         });

// The real v3 window driven by keys, which reach it only through the
// player's loop: each arrow is one step of the slider, handed over when the
// key comes up; Enter confirms, Escape cancels and hands the original back.
// A loop that dispatched a key IsDialogMessage had handled would move the
// slider twice; one without IsDialogMessage would leave Enter and Escape
// to the slider, and the window up until --close-after's bound.
struct keys_case {
    const char* name;
    std::vector<WPARAM> keys;
    std::vector<std::string> while_up;
    std::string result, after;
};

std::vector<keys_case> keys_cases() {
    const std::string set = "callback: set preset: " + ours;
    const std::string ok = "OK (dialog done true)";
    return {
        {"RightThenEnter",
         {VK_RIGHT, VK_RETURN},
         {set + "65", "callback: dialog done (ok true)"},
         ok,
         "65"},
        {"LeftTwiceThenEnter",
         {VK_LEFT, VK_LEFT, VK_RETURN},
         {set + "63", set + "62", "callback: dialog done (ok true)"},
         ok,
         "62"},
        {"RightThenEscape",
         {VK_RIGHT, VK_ESCAPE},
         {set + "65", set + "64", "callback: dialog done (ok false)"},
         "cancel (dialog done false: cancelled, or no dialog)",
         "64"},
    };
}

void PrintTo(const keys_case& c, std::ostream* os) {
    *os << c.name;
}

class ConfigureKeys : public testing::TestWithParam<keys_case> {};

TEST_P(ConfigureKeys, ReachTheRealWindowThroughThePlayersLoopOnce) {
    if (!have_display())
        GTEST_SKIP() << "no display";
    const keys_case& c = GetParam();
    settings_user user(c.keys);
    // Keys reach the window at once; the bound only ends a run they did not end.
    std::vector<std::string> options = {"--close-after", "5"};
    // On x64, with what the component makes above 4 GB, as an x64 player may have it.
    if (x64)
        options.push_back("--above-4gb");
    const result r = run(configure_args("dll", 3, options), fresh_dir(), true);
    EXPECT_TRUE(user.acted()) << "no settings dialog came up";
    ASSERT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(popup_lines(r.out),
              modeless_popup_lines("64", "Settings", c.while_up, c.result, c.after,
                                   {"closing: the window went before --close-after's 5 s"}))
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(RealDll, ConfigureKeys, testing::ValuesIn(keys_cases()),
                         [](const testing::TestParamInfo<keys_case>& i) {
                             return std::string(i.param.name);
                         });

// The real window with the low 4 GB taken first, which the x64 build alone
// can do: the thread that runs it and the object the popup returns lie above,
// where a pointer the component cut to 32 bits would fail at once. The
// player releases the object with the window up.
TEST(ConfigureAbove4Gb, TheRealWindowWorksWithItsStackAndObjectAbove) {
    if (!have_display())
        GTEST_SKIP() << "no display";
    const std::vector<std::string> args =
        configure_args("dll", 3, {"--close-after", "0.5", "--above-4gb"});
    if (!x64) {
        const result r = run(args, fresh_dir());
        EXPECT_EQ(r.status, 2u);
        EXPECT_TRUE(contains(r.err, "kelvo-host: --above-4gb is for the x64 build: an x86 process "
                                    "has nothing above 4 GB"))
            << r.err;
        return;
    }
    const result r = run(args, fresh_dir(), true);
    ASSERT_EQ(r.status, 0u) << r.err;
    EXPECT_TRUE(contains(r.out, "above 4 GB: the UI thread's stack lies above 4 GB, the popup's "
                                "object above 4 GB"))
        << r.out;
    EXPECT_EQ(popup_lines(r.out),
              modeless_popup_lines(
                  "64", "Settings",
                  {"closing: after 0.5 s with the window up: the object released, as the player "
                   "does when it closes its preferences"},
                  "closed by the player, through the object's release with the window up (no "
                  "dialog done is due)",
                  "64",
                  {"closing: the window went with the release, and no callback call came after "
                   "it"}))
        << r.out;
}

// While the dialog is open the host plays a file through an instance, which
// each edit reaches as the player has it: the original popup retunes it
// module-wide (a restart), the newer ones hand the host presets that it
// applies to the instance (histories kept).
class ConfigurePlaying : public testing::TestWithParam<int> {};

TEST_P(ConfigurePlaying, EachEditReachesThePlayingInstanceAndEveryRetuneHeardExplainsTheOutput) {
    if (!have_display())
        GTEST_SKIP() << "no display";
    const int popup = GetParam();
    const std::string dir = fresh_dir();
    const std::vector<double> signal = make_signal(signal::music, 2, 22050, 44100);
    save(dir + "\\loop.wav", wav_bytes({kind::float32, 2, 44100}, signal));

    const result r =
        run(configure_args("scripted", popup, {"--play", "loop.wav", "out.wav"}), dir, true);
    ASSERT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(popup_lines(r.out), scripted_popup_lines(popup)) << r.out;
    const std::vector<std::string> said = lines(r.out);
    const auto applied =
        std::count(said.begin(), said.end(), "apply preset to the playing instance: true");
    const auto seen = retunes(r.out);
    ASSERT_FALSE(seen.empty()) << r.out;
    EXPECT_EQ(seen.back().cutoff, 2500.0) << r.out;
    if (popup == 1) {
        EXPECT_EQ(applied, 0) << r.out;
        for (const heard_retune& s : seen) {
            EXPECT_TRUE(s.cutoff == 5000.0 || s.cutoff == 2500.0) << r.out;
            EXPECT_EQ(s.how, "filters restarted") << r.out;
        }
    } else {
        EXPECT_EQ(applied, 2) << r.out;
        ASSERT_EQ(seen.size(), 2u) << r.out;
        EXPECT_EQ(seen[0].cutoff, 5000.0) << r.out;
        for (const heard_retune& s : seen)
            EXPECT_EQ(s.how, "histories kept") << r.out;
    }

    // The output is the looped input through the model, which takes each
    // reported retune as it was heard: restarted, or carried on from its
    // histories. So the reports are what was played.
    const float_wav out = read_float_wav(load(dir + "\\out.wav"));
    ASSERT_TRUE(out.ok);
    const std::size_t frames = out.samples.size() / 2, length = signal.size() / 2;
    ASSERT_GT(frames, seen.back().frame);
    const std::vector<audio_sample> once = decode_all(signal, kind::float32);
    filter_model left(10000, 44100), right(10000, 44100);
    std::size_t next = 0;
    int misses = 0;
    for (std::size_t f = 0; f < frames && misses < 5; ++f) {
        for (; next < seen.size() && seen[next].frame == f; ++next) {
            if (seen[next].how == "filters restarted") {
                left = filter_model(seen[next].cutoff, 44100);
                right = filter_model(seen[next].cutoff, 44100);
            } else {
                left.redesign(seen[next].cutoff, 44100);
                right.redesign(seen[next].cutoff, 44100);
            }
        }
        const std::size_t at = f % length * 2;
        const float want[2] = {static_cast<float>(static_cast<audio_sample>(left(once[at]))),
                               static_cast<float>(static_cast<audio_sample>(right(once[at + 1])))};
        for (int ch = 0; ch < 2; ++ch)
            if (!close(out.samples[2 * f + ch], want[ch])) {
                ++misses;
                ADD_FAILURE() << "frame " << f << ", channel " << ch << ": got "
                              << out.samples[2 * f + ch] << ", model " << want[ch];
            }
    }
    EXPECT_EQ(next, seen.size()) << "a retune reported at no frame that was written";
}

INSTANTIATE_TEST_SUITE_P(Scripted, ConfigurePlaying, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& i) {
                             return "Popup" + std::to_string(i.param);
                         });

} // namespace

// Paths come as name=value arguments. They are read before gtest starts:
// it builds the parameterised cases, which name some of them, as it starts.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos || a.rfind("--", 0) == 0)
            continue;
        std::string value = a.substr(eq + 1);
        std::replace(value.begin(), value.end(), '/', '\\');
        paths[a.substr(0, eq)] = value;
    }
    for (const char* need :
         {"host", "dll", "scripted", "entry_v1", "entry_v2", "no_export", "work"})
        if (paths[need].empty()) {
            std::fprintf(stderr,
                         "usage: %s host=EXE dll=DLL scripted=DLL entry_v1=DLL entry_v2=DLL "
                         "no_export=DLL work=DIR\n",
                         argv[0]);
            return 2;
        }
    // Each entry has a folder of its own inside a shared one, which a fresh
    // build tree does not have yet.
    const std::string& work = paths["work"];
    for (std::size_t sep = work.find('\\', 3); sep != std::string::npos;
         sep = work.find('\\', sep + 1))
        CreateDirectoryW(wide(work.substr(0, sep)).c_str(), nullptr);
    CreateDirectoryW(wide(work).c_str(), nullptr);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
