/*
 * Writes result lines to stdout under one lock, turns Ctrl+C into a flag for the program to poll,
 * and redraws a progress line on stderr. The flag is set once and never cleared, so after the
 * first interrupt every later poll sees it. The progress line throttles itself by time and wipes
 * its text when destroyed.
 */
#include "console.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <windows.h>

namespace {

std::mutex stdout_lock;
std::atomic<bool> stop_requested{false};
constexpr int line_width = 72;

// Windows calls this on a thread of its own, hence the atomic flag. TRUE keeps the default handler
// from ending the process; other events, such as closing the console, still reach it.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    stop_requested = true;
    return TRUE;
}

// A console, not merely a character device: NUL is one of those too.
bool stderr_is_terminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

} // namespace

void say(const std::string& line) {
    std::lock_guard<std::mutex> hold(stdout_lock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void catch_interrupts() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool interrupted() {
    return stop_requested;
}

progress_line::progress_line(std::uint64_t total_frames, unsigned rate)
    : enabled_(stderr_is_terminal()), total_(total_frames), rate_(rate),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

progress_line::~progress_line() {
    if (drawn_)
        std::fprintf(stderr, "\r%*s\r", line_width, ""); // leave the terminal as it was
}

void progress_line::update(std::uint64_t frames_done) {
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(200))
        return;
    // Set before drawing, because draw takes the elapsed time from last_.
    last_ = now;
    draw(frames_done);
}

void progress_line::draw(std::uint64_t frames_done) {
    const double seconds = std::chrono::duration<double>(last_ - start_).count();
    // At a rate of 44100, 441000 frames after 2 seconds give 441000 / 88200 = 5.0x.
    const double speed = seconds > 0 ? frames_done / (rate_ * seconds) : 0;
    // Padded rather than cleared with an escape code: not every console knows them.
    std::fprintf(stderr, "\r%-*s", line_width, "");
    std::fprintf(stderr, "\r%llu of %llu frames (%.0f%%), %.1fx real time",
                 static_cast<unsigned long long>(frames_done),
                 static_cast<unsigned long long>(total_),
                 total_ ? 100.0 * frames_done / total_ : 100.0, speed);
    std::fflush(stderr);
    drawn_ = true;
}
