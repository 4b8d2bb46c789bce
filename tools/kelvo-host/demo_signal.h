// The built-in demo: a signal made here, so that the component can be heard
// and measured without any file at hand. A bass line with a hi-hat (what a
// bass boost is for), a slow sine sweep across the audible band, and steady
// tones at the frequencies whose gain the demo reports.
#pragma once

#include <cstddef>
#include <vector>

constexpr double demo_frequencies[] = {20, 100, 1000, 1500, 5000, 10000, 20000};
constexpr unsigned demo_rate = 44100;
constexpr unsigned demo_channels = 2;

// The steady part of one tone: the frames over which its gain is measured.
struct demo_tone {
    double hz;
    std::size_t first_frame;
    std::size_t frames;
};

struct demo_signal {
    std::vector<float> samples;   // stereo, interleaved
    std::vector<demo_tone> tones; // one per demo frequency, in order
    double groove_seconds, sweep_seconds, tone_seconds;
};

demo_signal make_demo_signal();
