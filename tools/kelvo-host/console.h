// What the program says, and where: results on stdout, one line at a time
// (the playback thread prints too); progress on stderr, and only when stderr
// is a terminal, so that a log or a pipe gets nothing but results.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Prints `line` and a newline on stdout, whole and flushed, from any thread.
void say(const std::string& line);

// Ctrl+C stops a render cleanly (no output file is left) instead of killing it.
void catch_interrupts();
bool interrupted();

// "frames done of total, speed as a multiple of real time", redrawn in place
// a few times a second while stderr is a terminal; silent otherwise.
class progress_line {
  public:
    progress_line(std::uint64_t total_frames, unsigned rate);
    ~progress_line();
    void update(std::uint64_t frames_done);

  private:
    void draw(std::uint64_t frames_done);

    bool enabled_;
    std::uint64_t total_;
    unsigned rate_;
    std::chrono::steady_clock::time_point start_, last_;
    bool drawn_ = false;
};
