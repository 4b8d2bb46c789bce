// The core interface kelvo-host hands the component, in process: what its
// dialog manager keeps registered, which configure's message loop passes
// through IsDialogMessage, and what it reports.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_core.h"

namespace {

// Replays short lists of add and remove calls against the dialog manager of an in-process
// host_core, then checks both what stays registered and the exact text printed. Each row of
// manager_cases becomes one test, with two real windows of its own and stdout captured from the
// first call through the summary. Handles differ from run to run, so named() rewrites them as #1
// and #2 before the comparison. That works only while handle_text formats a handle exactly as the
// host prints it.
std::string handle_text(HWND window) {
    char text[32];
    // At least eight digits: handle 0x1A2B becomes 0x00001A2B, ten characters, the length named()
    // replaces.
    std::snprintf(text, sizeof text, "0x%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    return text;
}

// Message-only windows, captioned "window 1", "window 2" and so on.
class windows {
  public:
    explicit windows(int n) {
        for (int i = 1; i <= n; ++i)
            made_.push_back(CreateWindowExW(0, L"STATIC", (L"window " + std::to_wstring(i)).c_str(),
                                            0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                            nullptr));
    }
    // Windows lets only the creating thread destroy a window, so this object must end on the
    // thread that made it.
    ~windows() {
        for (HWND w : made_)
            DestroyWindow(w);
    }
    // A copy would destroy the same windows a second time.
    windows(const windows&) = delete;
    windows& operator=(const windows&) = delete;

    // Numbers start at 1, as in the captions; at() throws for 0 or a number past the last window.
    HWND operator[](int number) const { return made_.at(number - 1); }
    // `text` with each window's handle replaced by its caption's number.
    std::string named(std::string text) const {
        for (std::size_t i = 0; i < made_.size(); ++i)
            for (std::size_t at; (at = text.find(handle_text(made_[i]))) != std::string::npos;)
                text.replace(at, 10, "#" + std::to_string(i + 1));
        return text;
    }

  private:
    std::vector<HWND> made_;
};

// A call of the manager: the window's number, added (+) or removed (-).
using call = int;

struct manager_case {
    const char* name;
    std::vector<call> calls;
    // Compared as a sequence with registered(), so the order counts too.
    std::vector<int> registered;
    std::string said; // stdout, the summary's line last
};

// These strings must stay above manager_cases, whose initializers join them at startup: within a
// file, such objects are initialized in order of definition.
const std::string added_1 = "dialog manager: add #1 (\"window 1\", not shown yet)\n";
const std::string added_2 = "dialog manager: add #2 (\"window 2\", not shown yet)\n";
const std::string again_1 = "dialog manager: add #1 (\"window 1\", not shown yet) (registered "
                            "already)\n";
const std::string removed_1 = "dialog manager: remove #1 (\"window 1\")\n";
const std::string returned = "; every reference was returned\n";

// The summary counts distinct windows as added: +1, -1, +1 prints two plain add lines, yet ends
// with "1 window added, 1 removed".
const manager_case manager_cases[] = {
    {"AddedAndRemoved",
     {+1, -1},
     {},
     added_1 + removed_1 + "dialog manager: 1 window added, 1 removed" + returned},
    {"AddedTwiceRemovedOnce",
     {+1, +1, -1},
     {},
     added_1 + again_1 + removed_1 + "dialog manager: 1 window added, 1 removed" + returned},
    {"AnotherStaysRegistered",
     {+1, +2, +1, -1},
     {2},
     added_1 + added_2 + again_1 + removed_1 +
         "dialog manager: 2 windows added, 1 removed, #2 still registered" + returned},
    {"RemovedTwice",
     {+1, -1, -1},
     {},
     added_1 + removed_1 + "dialog manager: remove #1 (\"window 1\") (not registered)\n" +
         "dialog manager: 1 window added, 1 removed" + returned},
    {"AddedAgainOnceRemoved",
     {+1, -1, +1},
     {1},
     added_1 + removed_1 + added_1 +
         "dialog manager: 1 window added, 1 removed, #1 still registered" + returned},
    {"NeverAdded",
     {-2},
     {},
     "dialog manager: remove #2 (\"window 2\") (not registered)\n"
     "dialog manager: 0 windows added, 0 removed" +
         returned},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// manager_case.
void PrintTo(const manager_case& c, std::ostream* os) {
    *os << c.name;
}

class ReportingDialogManager : public testing::TestWithParam<manager_case> {};

TEST_P(ReportingDialogManager, KeepsEachWindowRegisteredOnceUntilItsRemove) {
    const manager_case& c = GetParam();
    // Declared before the core, so the windows outlive it.
    const windows made(2);
    ASSERT_TRUE(made[1] && made[2]);
    host_core core(false);
    ASSERT_NE(core.find_class(player_dialog_manager::class_guid), nullptr);
    reporting_dialog_manager& manager = core.dialog_manager();
    testing::internal::CaptureStdout();
    for (call k : c.calls) {
        if (k > 0)
            manager.add(made[k]);
        else
            manager.remove(made[-k]);
    }
    // Must run before the capture ends, as each expected text closes with the summary.
    core.report_summary();
    const std::string said = testing::internal::GetCapturedStdout();
    // The table can hold only window numbers, since handles exist only once the test runs.
    std::vector<HWND> want;
    for (int number : c.registered)
        want.push_back(made[number]);
    EXPECT_EQ(manager.registered(), want);
    EXPECT_EQ(made.named(said), c.said);
}

INSTANTIATE_TEST_SUITE_P(Calls, ReportingDialogManager, testing::ValuesIn(manager_cases),
                         [](const testing::TestParamInfo<manager_case>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
