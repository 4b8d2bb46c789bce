// The program's four commands, each given its parsed command line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host_objects.h"

class loaded_component;

struct options {
    std::string command;
    std::string dll;               // --dll; empty: foo_dsp_kelvo.dll beside the program
    std::optional<unsigned> level; // --level N
    std::optional<std::vector<unsigned char>> preset_data; // --preset HEX
    std::optional<GUID> owner;                             // --owner GUID
    std::size_t chunk = 4096;                              // --chunk FRAMES
    bool chunk_given = false;
    unsigned rate = 44100;             // --rate R
    bool csv = false;                  // --csv
    std::string config;                // --config FILE
    std::string play_in, play_out;     // --play IN [OUT]
    bool dark = false;                 // --dark
    int popup = 0;                     // --popup vN: the popup forced; 0: the newest offered
    std::optional<double> close_after; // --close-after SECONDS: the v3 popup ended by the player
    bool above_4gb = false;            // --above-4gb: configure's UI with the low 4 GB taken
    std::vector<std::string> files;    // render IN OUT
};

// The preset the command line asks for: --level N is the entry's own
// identifier as owner with the one byte N; --preset gives the bytes, with
// --owner or that same identifier; neither gives the entry's default preset.
host_preset chosen_preset(dsp_entry& entry, const options& o);

// The level a preset of this component carries, if it is one.
std::optional<unsigned> preset_level(dsp_entry& entry, const host_preset& p);

// "owner {...}, 1 byte: 64"
std::string describe_preset(const host_preset& p);

// An instance made from the preset, or a runtime_error that says the DSP refused it.
// `consequence` ends the message: "nothing was rendered".
service_ptr_t<dsp> make_instance(dsp_entry& entry, const host_preset& p, const char* consequence);

void run_info(loaded_component& c, const options& o);
void run_render(loaded_component& c, const options& o);
void run_response(loaded_component& c, const options& o);
void run_configure(loaded_component& c, const options& o);
