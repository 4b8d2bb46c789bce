// WAV files, read and written a block of frames at a time so that a long
// recording never has to fit in memory.
//
// Read: 16, 24 and 32-bit integer PCM and 32-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE, any channel count and sample rate. Integer samples
// are scaled by 2^-(bits-1), so full scale is [-1, 1). Anything else is
// refused with one line that names the file and the reason.
// Written: 32-bit float, complete or not at all (see output_file.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "output_file.h"

namespace wav {

// What is wrong, with which file, in one line.
class error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class encoding { pcm16, pcm24, pcm32, float32 };

const char* encoding_name(encoding kind); // "16-bit PCM", ..., "32-bit float"

struct format {
    unsigned channels = 0;
    unsigned rate = 0;
    encoding kind = encoding::float32;
    std::uint32_t channel_mask = 0; // speaker positions as the file gives them; 0 if it names none
};

// The speaker positions a file without a mask implies for its channel count.
std::uint32_t default_channel_mask(unsigned channels);

class reader {
  public:
    explicit reader(const std::string& path); // throws wav::error
    ~reader();
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;

    const format& fmt() const { return fmt_; }
    std::uint64_t frames() const { return frames_; }
    const std::string& path() const { return path_; }

    // Up to `count` frames, interleaved, into `out`; the number read, 0 at the
    // end of the data. A sample is converted in double precision and then
    // rounded once to the destination type.
    std::size_t read(float* out, std::size_t count);
    std::size_t read(double* out, std::size_t count);

    // Back to the first frame, to play the file again.
    void rewind();

  private:
    template <class T> std::size_t read_as(T* out, std::size_t count);
    void fill(std::size_t frames);

    std::string path_;
    std::FILE* file_ = nullptr;
    format fmt_;
    std::uint64_t data_offset_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t position_ = 0; // frames read so far
    unsigned block_align_ = 0;
    std::vector<unsigned char> raw_;
};

// A 32-bit float WAV file with a fixed format. Plain IEEE float for one or
// two channels in their usual positions; WAVE_FORMAT_EXTENSIBLE, with the
// mask, otherwise.
class writer {
  public:
    writer(const std::string& path, unsigned channels, unsigned rate,
           std::uint32_t channel_mask); // throws std::runtime_error
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;

    void write(const float* samples, std::size_t frames);
    void write(const double* samples, std::size_t frames);
    // Completes the header and puts the file in place. Without it the target
    // is never touched.
    void commit();

    std::uint64_t frames() const { return frames_; }

  private:
    template <class T> void write_as(const T* samples, std::size_t frames);
    void put(const void* bytes, std::size_t n);

    output_file out_;
    unsigned channels_;
    unsigned rate_ = 0;
    std::uint32_t mask_ = 0;
    bool extensible_ = false;
    std::uint64_t frames_ = 0;
    std::vector<float> buffer_;
};

} // namespace wav
