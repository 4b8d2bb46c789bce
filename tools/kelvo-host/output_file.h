// Files named in UTF-8 on every platform, and output that appears under its
// name only once it is complete: a file that a failed run leaves behind would
// pass for a result.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

// Opens a file whose name is UTF-8 text (on Windows through the wide API, so
// any name works). Null on failure, with errno set.
std::FILE* open_utf8(const std::string& path, const char* mode);

// Removes a file; true if it is gone.
bool remove_utf8(const std::string& path);

// The text of errno, for one-line error messages.
std::string error_text(int errno_value);

// A file written under a temporary name beside its target (same folder, so
// the final rename never copies) and renamed into place by commit(). If the
// object dies uncommitted, by an error or an exception, the temporary file is
// removed and the target is left as it was.
class output_file {
  public:
    explicit output_file(std::string path); // throws std::runtime_error: "PATH: cannot create: ..."
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    std::FILE* stream() const { return file_; }
    const std::string& path() const { return path_; }
    void commit(); // flushes, closes and renames; throws std::runtime_error on failure

  private:
    void discard() noexcept;

    std::string path_;
    std::string temp_path_;
    std::FILE* file_ = nullptr;
};
