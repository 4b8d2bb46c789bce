/*
 * Runs a shell command by writing it into a script file, starting /bin/sh on that file and polling
 * for a status file that the script renames into place at its end. The two sides meet only in the
 * job directory, so unix_commands_init has to set it before run_unix is called. Job paths are kept
 * in Unix form for the script and go through windows_path for the calls made on this side.
 */
#include "unix_commands.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string work_dir;
std::atomic<unsigned> next_job{0};

bool exists(const std::string& windows) {
    return GetFileAttributesA(windows.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string read_file(const std::string& windows) {
    std::ifstream in(windows, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::string windows_path(const std::string& unix_path) {
    std::string w = "Z:" + unix_path;
    for (char& c : w)
        if (c == '/')
            c = '\\';
    return w;
}

void unix_commands_init(const std::string& unix_dir) {
    work_dir = unix_dir;
    std::string partial;
    for (char c : windows_path(unix_dir) + "\\") {
        // The size test skips the bare "Z:". For "/tmp/a" the loop makes Z:\tmp, then Z:\tmp\a,
        // the last one because of the added backslash. A directory that exists already only makes
        // the call fail, which is ignored.
        if (c == '\\' && partial.size() > 2)
            CreateDirectoryA(partial.c_str(), nullptr);
        partial += c;
    }
}

const std::string& unix_work_dir() {
    return work_dir;
}

int run_unix(const std::string& command, std::string* output, unsigned timeout_ms) {
    std::ostringstream base;
    base << work_dir << "/job-" << GetCurrentProcessId() << "-" << next_job++;
    const std::string job = base.str();
    {
        // This stream's scope ends before CreateProcessA, so the script is complete on disk when
        // the shell opens it. Binary mode keeps "\n" from becoming "\r\n".
        std::ofstream script(windows_path(job + ".sh"), std::ios::binary);
        // The status appears whole, by a rename, once the output is complete.
        script << "( " << command << " ) >'" << job << ".out' 2>'" << job << ".err' </dev/null\n"
               << "echo $? >'" << job << ".tmp' && mv '" << job << ".tmp' '" << job << ".rc'\n";
    }
    std::string line = "/bin/sh \"" + job + ".sh\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return -1;
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (pi.hThread)
        CloseHandle(pi.hThread);
    const std::string rc = windows_path(job + ".rc");
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!exists(rc)) {
        if (GetTickCount64() > deadline)
            return -1;
        Sleep(5);
    }
    const int status = std::atoi(read_file(rc).c_str());
    if (output)
        *output = read_file(windows_path(job + ".out"));
    if (status != 0)
        std::fprintf(stderr, "[%s] exit %d: %s\n", command.c_str(), status,
                     read_file(windows_path(job + ".err")).c_str());
    // No ".tmp" here: the script's mv has turned it into ".rc".
    for (const char* ext : {".sh", ".out", ".err", ".rc"})
        DeleteFileA(windows_path(job + ext).c_str());
    return status;
}
