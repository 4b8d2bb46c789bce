/*
 * Output bytes go to a temporary file whose name carries the process id, and commit() moves that
 * file over the target once the flush, the stream's error flag and the close have all passed. A
 * non-null file_ means the temporary file is still to be deleted, and discard(), run by the
 * destructor, acts only then. On Windows, UTF-8 names are widened just before the system call.
 */
#include "output_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::wstring wide(const std::string& utf8) {
    // MultiByteToWideChar rejects a length of zero, so an empty string is answered here.
    if (utf8.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

unsigned long process_id() {
    return GetCurrentProcessId();
}

bool replace_file(const std::string& from, const std::string& to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
unsigned long process_id() {
    return static_cast<unsigned long>(getpid());
}

bool replace_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

} // namespace

std::FILE* open_utf8(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool remove_utf8(const std::string& path) {
#ifdef _WIN32
    return _wremove(wide(path).c_str()) == 0;
#else
    return std::remove(path.c_str()) == 0;
#endif
}

std::string error_text(int errno_value) {
    return std::strerror(errno_value);
}

// temp_path_ is built from path_, not from the moved-from parameter, which relies on path_ being
// declared first.
output_file::output_file(std::string path)
    : path_(std::move(path)), temp_path_(path_ + ".partial-" + std::to_string(process_id())) {
    file_ = open_utf8(temp_path_, "wb");
    if (!file_)
        throw std::runtime_error(path_ + ": cannot create: " + error_text(errno));
}

output_file::~output_file() {
    discard();
}

void output_file::discard() noexcept {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        remove_utf8(temp_path_);
    }
}

// Call at most once: file_ is null afterwards, so the destructor leaves the renamed file alone.
void output_file::commit() {
    std::FILE* f = file_;
    file_ = nullptr;
    int failure = 0;
    // ferror also catches a write that failed earlier, even if this last flush succeeds.
    if (std::fflush(f) != 0 || std::ferror(f))
        failure = errno ? errno : EIO;
    // The close runs even after a failed flush, and the first failure is the one reported.
    if (std::fclose(f) != 0 && failure == 0)
        failure = errno ? errno : EIO;
    if (failure != 0) {
        remove_utf8(temp_path_);
        throw std::runtime_error(path_ + ": cannot write: " + error_text(failure));
    }
    if (!replace_file(temp_path_, path_)) {
        remove_utf8(temp_path_);
        throw std::runtime_error(path_ + ": cannot replace the file");
    }
}
