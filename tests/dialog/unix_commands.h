// Linux programs (xdotool, ImageMagick's import) run from this Windows
// program. Wine starts them but hands back no handle to wait on, so each one
// leaves its exit status in a file when it ends.
#pragma once

#include <string>

// `unix_dir`: a directory of the Linux file system for the scripts, their
// output and status files; made if missing.
void unix_commands_init(const std::string& unix_dir);
const std::string& unix_work_dir();

// Runs `command` with /bin/sh and waits for it; returns its exit status, or
// -1 when it did not end within `timeout_ms` or could not be started.
// `output` receives what it wrote to stdout.
int run_unix(const std::string& command, std::string* output = nullptr,
             unsigned timeout_ms = 20000);

// The same file seen from Windows (Wine's Z: drive is the Linux root).
std::string windows_path(const std::string& unix_path);
