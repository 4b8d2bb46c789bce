/*
 * Reads RIFF/WAVE files into interleaved floating-point samples and writes such samples as 32-bit
 * float files. The reader's constructor finds and checks the fmt and data chunks and leaves the
 * file at the first sample; reads then move forward, with position_ counting the frames handed
 * out. The writer starts with a header for zero frames, appends samples and rewrites the header in
 * commit, which must come after the last write because it moves the file position back to the
 * start. Failures are thrown as error, with the path in the message.
 */
#include "wav.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace wav {

namespace {

constexpr std::uint16_t tag_pcm = 1;
constexpr std::uint16_t tag_float = 3;
constexpr std::uint16_t tag_extensible = 0xFFFE;

// The twelve bytes every KSDATAFORMAT subtype GUID of a plain format tag
// shares after its first four, which hold the tag.
constexpr unsigned char subtype_tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                            0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr const char* supported = " (16, 24 or 32-bit PCM, or 32-bit float)";

std::uint16_t u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int.
std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Takes 64-bit offsets on both platforms, as a data chunk may reach past 2 GiB, and returns 0 on
// success.
int seek(std::FILE* f, std::uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET);
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET);
#endif
}

// Leaves the position at the end of the file, so the caller must seek before reading. A failure
// gives 0, which keeps the constructor's chunk loop from running.
std::uint64_t file_size(std::FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return 0;
    const long long n = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0)
        return 0;
    const off_t n = ftello(f);
#endif
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

struct fmt_fields {
    std::uint16_t tag;
    unsigned channels;
    unsigned rate;
    unsigned block_align;
    unsigned bits;
    std::uint32_t mask;
};

// The format a fmt chunk describes, or the reason it is refused.
format parse_fmt(const std::string& path, const unsigned char* p, std::uint32_t size) {
    // size is the length the chunk states, not the length of the buffer: the caller passes 40
    // bytes, zero-filled past what was read.
    if (size < 16)
        throw error(path + ": the fmt chunk is too short");
    fmt_fields f{u16(p), u16(p + 2), u32(p + 4), u16(p + 12), u16(p + 14), 0};
    if (f.tag == tag_extensible) {
        if (size < 40)
            throw error(path + ": the extensible fmt chunk is too short");
        // In the extensible form the channel mask is at offset 20 and the subtype GUID at 24,
        // whose first four bytes hold the real tag.
        f.mask = u32(p + 20);
        if (std::memcmp(p + 28, subtype_tail, sizeof subtype_tail) != 0)
            throw error(path + ": unknown extensible sub-format" + supported);
        // A value above 16 bits becomes 0xFFFF instead of being cut down: 0x10001 would otherwise
        // turn into 1 and pass for PCM.
        f.tag = static_cast<std::uint16_t>(u32(p + 24) <= 0xFFFF ? u32(p + 24) : 0xFFFF);
    }
    if (f.channels == 0)
        throw error(path + ": the file has no channels");
    if (f.rate == 0)
        throw error(path + ": the sample rate is 0");

    format out;
    out.channels = f.channels;
    out.rate = f.rate;
    out.channel_mask = f.mask;
    if (f.tag == tag_pcm && f.bits == 16)
        out.kind = encoding::pcm16;
    else if (f.tag == tag_pcm && f.bits == 24)
        out.kind = encoding::pcm24;
    else if (f.tag == tag_pcm && f.bits == 32)
        out.kind = encoding::pcm32;
    else if (f.tag == tag_float && f.bits == 32)
        out.kind = encoding::float32;
    else if (f.tag == tag_pcm)
        throw error(path + ": " + std::to_string(f.bits) + "-bit PCM is not supported" + supported);
    else if (f.tag == tag_float)
        throw error(path + ": " + std::to_string(f.bits) + "-bit float is not supported" +
                    supported);
    else {
        char tag[8];
        std::snprintf(tag, sizeof tag, "0x%04X", f.tag);
        throw error(path + ": compressed or unknown format (tag " + tag + ") is not supported" +
                    supported);
    }
    // The reader steps through the data by channels times sample bytes, so the file must agree:
    // stereo 24-bit needs 6. Samples padded into wider containers are refused here.
    if (f.block_align != f.channels * (f.bits / 8))
        throw error(path + ": block align " + std::to_string(f.block_align) + " does not fit " +
                    std::to_string(f.channels) + " channels of " + std::to_string(f.bits) +
                    " bits");
    return out;
}

unsigned bytes_per_sample(encoding kind) {
    switch (kind) {
    case encoding::pcm16:
        return 2;
    case encoding::pcm24:
        return 3;
    default:
        return 4;
    }
}

} // namespace

const char* encoding_name(encoding kind) {
    switch (kind) {
    case encoding::pcm16:
        return "16-bit PCM";
    case encoding::pcm24:
        return "24-bit PCM";
    case encoding::pcm32:
        return "32-bit PCM";
    default:
        return "32-bit float";
    }
}

// Sets the lowest bits, one per channel: two channels give (1 << 2) - 1 = 3, front left and right.
// Mono is separate because the same rule would give front left. The cap at 18 bits also keeps the
// shift below the width of the type.
std::uint32_t default_channel_mask(unsigned channels) {
    if (channels == 1)
        return 0x4; // front centre
    if (channels >= 18)
        return 0x3FFFF;
    return (std::uint32_t(1) << channels) - 1;
}

reader::reader(const std::string& path) : path_(path) {
    file_ = open_utf8(path, "rb");
    if (!file_)
        throw error(path + ": cannot open: " + error_text(errno));
    try {
        const std::uint64_t size = file_size(file_);
        unsigned char riff[12];
        if (seek(file_, 0) != 0 || std::fread(riff, 1, 12, file_) != 12 ||
            std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
            // Tells a failed read from a file that is merely too short or of another kind.
            if (std::ferror(file_))
                throw error(path + ": cannot read: " + error_text(errno));
            throw error(path + ": not a RIFF/WAVE file");
        }
        // Walk the chunks; fmt and data may come in either order.
        bool have_fmt = false, have_data = false;
        std::uint64_t data_size = 0;
        std::uint64_t pos = 12;
        // Stops once both chunks are found, so what follows them is not examined. Positions are
        // 64-bit, so adding a 32-bit chunk size cannot wrap.
        while (pos + 8 <= size && !(have_fmt && have_data)) {
            unsigned char header[8];
            if (seek(file_, pos) != 0 || std::fread(header, 1, 8, file_) != 8)
                break;
            const std::uint32_t chunk = u32(header + 4);
            const std::uint64_t body = pos + 8;
            if (std::memcmp(header, "fmt ", 4) == 0 && !have_fmt) {
                unsigned char fields[40] = {};
                // Reads no more than the 40 bytes parse_fmt can use; a longer chunk is passed over
                // by its stated size below.
                const std::uint32_t n = std::min<std::uint32_t>(chunk, sizeof fields);
                if (body + n > size || std::fread(fields, 1, n, file_) != n)
                    throw error(path + ": the fmt chunk runs past the end of the file");
                fmt_ = parse_fmt(path, fields, chunk);
                have_fmt = true;
            } else if (std::memcmp(header, "data", 4) == 0 && !have_data) {
                // Checked on opening, so a file cut short is refused before any audio is read.
                if (body + chunk > size)
                    throw error(path + ": the data chunk claims " + std::to_string(chunk) +
                                " bytes but the file holds " + std::to_string(size - body) +
                                " after its header");
                data_offset_ = body;
                data_size = chunk;
                have_data = true;
            }
            // For example, a body at 100 with 5 bytes puts the next header at 106.
            pos = body + chunk + (chunk & 1); // chunks are padded to an even length
        }
        if (!have_fmt)
            throw error(path + ": no fmt chunk");
        if (!have_data)
            throw error(path + ": no data chunk");
        block_align_ = fmt_.channels * bytes_per_sample(fmt_.kind);
        // Ten bytes at a block align of 4 make 2 frames. The divisor is not 0, because parse_fmt
        // refuses a file without channels.
        frames_ = data_size / block_align_; // a partial last frame is not audio
        // The walk may have gone past the data to find fmt, so the position is set again.
        rewind();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the file is
        // closed here.
        std::fclose(file_);
        throw;
    }
}

reader::~reader() {
    std::fclose(file_);
}

void reader::rewind() {
    if (seek(file_, data_offset_) != 0)
        throw error(path_ + ": cannot seek: " + error_text(errno));
    position_ = 0;
}

// Reads all the frames asked for or throws, so read_as never converts a partly filled buffer. The
// file must already stand at the next frame to read.
void reader::fill(std::size_t frames) {
    raw_.resize(frames * block_align_);
    if (std::fread(raw_.data(), 1, raw_.size(), file_) != raw_.size()) {
        if (std::ferror(file_))
            throw error(path_ + ": cannot read: " + error_text(errno));
        throw error(path_ + ": the file ended inside its data");
    }
}

template <class T> std::size_t reader::read_as(T* out, std::size_t count) {
    // Compared in 64 bits, so the count of frames left is not cut down first; the result is at
    // most count and fits size_t. At the end it is 0.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, frames_ - position_));
    if (n == 0)
        return 0;
    fill(n);
    const std::size_t samples = n * fmt_.channels;
    const unsigned char* p = raw_.data();
    switch (fmt_.kind) {
    case encoding::pcm16:
        // Dividing by the size of the negative range gives -32768 as exactly -1.0 and 32767 as
        // just under 1.0; the other PCM widths scale the same way.
        for (std::size_t i = 0; i < samples; ++i, p += 2)
            out[i] = static_cast<T>(static_cast<std::int16_t>(u16(p)) / 32768.0);
        break;
    case encoding::pcm24:
        for (std::size_t i = 0; i < samples; ++i, p += 3) {
            // The three bytes into the top of a 32-bit word, then an arithmetic shift down.
            const std::uint32_t top =
                std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24;
            // The sign bit of the sample is now that of the word: FF FF FF becomes 0xFFFFFF00,
            // which is -256, and the shift gives -1.
            out[i] = static_cast<T>((static_cast<std::int32_t>(top) >> 8) / 8388608.0);
        }
        break;
    case encoding::pcm32:
        for (std::size_t i = 0; i < samples; ++i, p += 4)
            out[i] = static_cast<T>(static_cast<std::int32_t>(u32(p)) / 2147483648.0);
        break;
    case encoding::float32:
        for (std::size_t i = 0; i < samples; ++i, p += 4) {
            float v;
            // p need not be aligned for a float, hence the copy. Values beyond 1.0 pass through
            // unclamped.
            std::memcpy(&v, p, 4);
            out[i] = static_cast<T>(v);
        }
        break;
    }
    position_ += n;
    return n;
}

std::size_t reader::read(float* out, std::size_t count) {
    return read_as(out, count);
}
std::size_t reader::read(double* out, std::size_t count) {
    return read_as(out, count);
}

namespace {

// The helpers take p by reference and advance it, so header() lays out its fields in the order of
// the calls.
void le16(unsigned char*& p, unsigned v) {
    *p++ = static_cast<unsigned char>(v);
    *p++ = static_cast<unsigned char>(v >> 8);
}
void le32(unsigned char*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        *p++ = static_cast<unsigned char>(v >> (8 * i));
}
void tag4(unsigned char*& p, const char* t) {
    std::memcpy(p, t, 4);
    p += 4;
}

// RIFF header, fmt chunk header, fmt body, fact chunk and data chunk header: 58 bytes here and 80
// in the extensible form.
constexpr std::size_t plain_header = 12 + 8 + 18 + 12 + 8;
constexpr std::size_t extensible_header = 12 + 8 + 40 + 12 + 8;

// The header for `frames` frames: all sizes are known only at the end, so it
// is written once as a placeholder and once for real.
std::vector<unsigned char> header(unsigned channels, unsigned rate, std::uint32_t mask,
                                  bool extensible, std::uint64_t frames) {
    std::vector<unsigned char> h(extensible ? extensible_header : plain_header);
    unsigned char* p = h.data();
    const std::uint32_t align = channels * 4;
    // Fits 32 bits because write_as caps the number of frames.
    const std::uint32_t data = static_cast<std::uint32_t>(frames * align);
    tag4(p, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 100 stereo frames under the plain header
    // give 58 - 8 + 800 = 850.
    le32(p, static_cast<std::uint32_t>(h.size() - 8 + data));
    tag4(p, "WAVE");
    tag4(p, "fmt ");
    le32(p, extensible ? 40 : 18);
    le16(p, extensible ? tag_extensible : tag_float);
    le16(p, channels);
    le32(p, rate);
    le32(p, rate * align);
    le16(p, align);
    le16(p, 32);
    // The 22 extra bytes are the valid bits (2), the mask (4) and the subtype GUID (16).
    le16(p, extensible ? 22 : 0);
    if (extensible) {
        le16(p, 32);
        le32(p, mask);
        le32(p, tag_float);
        std::memcpy(p, subtype_tail, sizeof subtype_tail);
        p += sizeof subtype_tail;
    }
    tag4(p, "fact");
    le32(p, 4);
    le32(p, static_cast<std::uint32_t>(frames));
    tag4(p, "data");
    le32(p, data);
    return h;
}

} // namespace

writer::writer(const std::string& path, unsigned channels, unsigned rate, std::uint32_t mask)
    : out_(path), channels_(channels) {
    // The channel count has only 16 bits in the header.
    if (channels == 0 || channels > 0xFFFF || rate == 0)
        throw error(path + ": cannot write " + std::to_string(channels) + " channels at " +
                    std::to_string(rate) + " Hz");
    if (mask == 0)
        mask = default_channel_mask(channels);
    // The plain header has no room for a mask, so it serves only mono and stereo in their default
    // layout; mono with mask 0x1 needs the extensible one.
    extensible_ = mask != default_channel_mask(channels) || channels > 2;
    mask_ = mask;
    rate_ = rate;
    // extensible_ is settled by now, so this header has the same length as the one commit writes
    // over it.
    const auto h = header(channels_, rate_, mask_, extensible_, 0);
    put(h.data(), h.size());
}

void writer::put(const void* bytes, std::size_t n) {
    if (std::fwrite(bytes, 1, n, out_.stream()) != n)
        throw error(out_.path() + ": cannot write: " + error_text(errno));
}

template <class T> void writer::write_as(const T* samples, std::size_t frames) {
    // Keeps the header's 32-bit sizes from wrapping. The larger header is assumed for both forms:
    // stereo allows (4294967295 - 80) / 8 = 536870901 frames. The test comes before any sample of
    // the call is written.
    const std::uint64_t limit = (std::numeric_limits<std::uint32_t>::max() - extensible_header) /
                                (std::uint64_t(channels_) * 4);
    if (frames_ + frames > limit)
        throw error(out_.path() + ": the output would pass the 4 GiB limit of a WAV file");
    const std::size_t n = frames * channels_;
    buffer_.resize(n);
    // Doubles are narrowed to float here, with no clamping.
    for (std::size_t i = 0; i < n; ++i)
        buffer_[i] = static_cast<float>(samples[i]);
    put(buffer_.data(), n * sizeof(float));
    frames_ += frames;
}

void writer::write(const float* samples, std::size_t frames) {
    write_as(samples, frames);
}
void writer::write(const double* samples, std::size_t frames) {
    write_as(samples, frames);
}

void writer::commit() {
    const auto h = header(channels_, rate_, mask_, extensible_, frames_);
    if (seek(out_.stream(), 0) != 0)
        throw error(out_.path() + ": cannot write: " + error_text(errno));
    put(h.data(), h.size());
    // Reached only once the final header has been written; an earlier failure throws and leaves
    // the output uncommitted.
    out_.commit();
}

} // namespace wav
