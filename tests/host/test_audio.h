// What the host program's tests measure it against, written apart from the
// program: WAV files built byte by byte, a reader for the float files it
// writes, and a model of the component's filter.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/platform.h" // audio_sample: float on x86, double on x64

namespace test_audio {

enum class kind { pcm16, pcm24, pcm32, float32 };

struct wav_shape {
    kind encoding;
    unsigned channels;
    unsigned rate;
    bool extensible = false;
    std::uint32_t mask = 0; // written only when extensible
};

inline unsigned bytes_of(kind k) {
    return k == kind::pcm16 ? 2 : k == kind::pcm24 ? 3 : 4;
}

// Little-endian byte pushing.
inline void put(std::vector<unsigned char>& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void put(std::vector<unsigned char>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

// The fmt chunk's body for a shape (16 bytes plain, 40 extensible).
inline std::vector<unsigned char> fmt_body(const wav_shape& shape, std::uint16_t tag_override = 0,
                                           unsigned bits_override = 0) {
    const unsigned bits = bits_override ? bits_override : 8 * bytes_of(shape.encoding);
    const std::uint16_t tag = tag_override ? tag_override : shape.encoding == kind::float32 ? 3 : 1;
    std::vector<unsigned char> f;
    put(f, shape.extensible ? 0xFFFE : tag, 2);
    put(f, shape.channels, 2);
    put(f, shape.rate, 4);
    put(f, std::uint64_t(shape.rate) * shape.channels * (bits / 8), 4);
    put(f, shape.channels * (bits / 8), 2);
    put(f, bits, 2);
    if (shape.extensible) {
        put(f, 22, 2);
        put(f, bits, 2);
        put(f, shape.mask, 4);
        put(f, tag, 4);
        const unsigned char tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        f.insert(f.end(), tail, tail + 12);
    }
    return f;
}

// Integer codes for samples in [-1, 1]: rounded, clipped to the format's range.
inline std::int64_t code(double v, kind k) {
    const double scale = k == kind::pcm16 ? 32768.0 : k == kind::pcm24 ? 8388608.0 : 2147483648.0;
    const double c = std::floor(v * scale + 0.5);
    return static_cast<std::int64_t>(std::fmax(-scale, std::fmin(scale - 1, c)));
}

// The sample the component receives for a code, in its own sample type.
inline audio_sample decoded(double v, kind k) {
    if (k == kind::float32)
        return static_cast<audio_sample>(static_cast<float>(v));
    const double scale = k == kind::pcm16 ? 32768.0 : k == kind::pcm24 ? 8388608.0 : 2147483648.0;
    return static_cast<audio_sample>(static_cast<double>(code(v, k)) / scale);
}

// A whole file: RIFF header, an optional LIST chunk before fmt (readers must
// walk chunks), fmt, data with the samples.
inline std::vector<unsigned char>
wav_bytes(const wav_shape& shape, const std::vector<double>& samples, bool list_chunk = false) {
    std::vector<unsigned char> data;
    for (double v : samples) {
        if (shape.encoding == kind::float32) {
            const float f = static_cast<float>(v);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            put(data, bits, 4);
        } else {
            put(data, static_cast<std::uint64_t>(code(v, shape.encoding)),
                static_cast<int>(bytes_of(shape.encoding)));
        }
    }
    const std::vector<unsigned char> fmt = fmt_body(shape);
    std::vector<unsigned char> b;
    put(b, "RIFF");
    put(b, 0, 4); // patched below
    put(b, "WAVE");
    if (list_chunk) {
        put(b, "LIST");
        put(b, 5, 4);
        put(b, "INFO");
        b.push_back('x');
        b.push_back(0); // an odd size is padded to even
    }
    put(b, "fmt ");
    put(b, fmt.size(), 4);
    b.insert(b.end(), fmt.begin(), fmt.end());
    put(b, "data");
    put(b, data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
    const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

inline void save(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<unsigned char> load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// A 32-bit float file as the host program writes it.
struct float_wav {
    bool ok = false;
    unsigned channels = 0, rate = 0;
    std::uint16_t tag = 0;
    std::uint32_t mask = 0;
    std::vector<float> samples;
};

inline float_wav read_float_wav(const std::vector<unsigned char>& b) {
    float_wav w;
    const auto u16 = [&](std::size_t at) { return std::uint32_t(b[at] | b[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return w;
    if (u32(4) != b.size() - 8)
        return w;
    bool fmt = false;
    for (std::size_t pos = 12; pos + 8 <= b.size();) {
        const std::uint32_t size = u32(pos + 4);
        if (!std::memcmp(b.data() + pos, "fmt ", 4)) {
            w.tag = static_cast<std::uint16_t>(u16(pos + 8));
            w.channels = u16(pos + 10);
            w.rate = u32(pos + 12);
            const bool is_float =
                w.tag == 3 || (w.tag == 0xFFFE && size >= 40 && u32(pos + 32) == 3);
            if (w.tag == 0xFFFE && size >= 40)
                w.mask = u32(pos + 28);
            fmt = is_float && u16(pos + 22) == 32 && u16(pos + 20) == 4 * w.channels;
        } else if (!std::memcmp(b.data() + pos, "data", 4) && fmt && pos + 8 + size <= b.size()) {
            w.samples.resize(size / 4);
            std::memcpy(w.samples.data(), b.data() + pos + 8, size / 4 * 4);
            w.ok = size % (4 * w.channels) == 0;
            return w;
        }
        pos += 8 + size + (size & 1);
    }
    return w;
}

// The component's filter for one channel, modelled on its design:
// two RBJ low-pass sections (first at the chosen cutoff, Q 0.4, gain 1.1;
// second at 1500 Hz, Q 0.3, gain 1.4), numerators scaled by their gains,
// cutoffs held below half the rate, both fed the input, outputs summed.
class filter_model {
  public:
    filter_model(double cutoff_hz, double rate) {
        sections_[0] = design_section(cutoff_hz, 0.4, 1.1, rate);
        sections_[1] = design_section(1500.0, 0.3, 1.4, rate);
    }
    double operator()(double x) {
        double sum = 0;
        for (section& s : sections_) {
            const double y =
                s.b[0] * x + s.b[1] * x1_ + s.b[2] * x2_ - s.a[1] * s.y1 - s.a[2] * s.y2;
            s.y2 = s.y1;
            s.y1 = y;
            sum += y;
        }
        x2_ = x1_;
        x1_ = x;
        return sum;
    }
    // Another design from the next sample on, the histories carried over, as
    // an applied preset has it.
    void redesign(double cutoff_hz, double rate) {
        filter_model next(cutoff_hz, rate);
        for (int i = 0; i < 2; ++i) {
            next.sections_[i].y1 = sections_[i].y1;
            next.sections_[i].y2 = sections_[i].y2;
        }
        next.x1_ = x1_;
        next.x2_ = x2_;
        *this = next;
    }
    // |H| at hz.
    double gain(double hz, double rate) const {
        const double w = 2 * 3.141592653589793 * hz / rate;
        double re = 0, im = 0;
        for (const section& s : sections_) {
            const double nr = s.b[0] + s.b[1] * std::cos(w) + s.b[2] * std::cos(2 * w);
            const double ni = -s.b[1] * std::sin(w) - s.b[2] * std::sin(2 * w);
            const double dr = 1 + s.a[1] * std::cos(w) + s.a[2] * std::cos(2 * w);
            const double di = -s.a[1] * std::sin(w) - s.a[2] * std::sin(2 * w);
            const double d = dr * dr + di * di;
            re += (nr * dr + ni * di) / d;
            im += (ni * dr - nr * di) / d;
        }
        return std::sqrt(re * re + im * im);
    }

  private:
    struct section {
        double b[3] = {}, a[3] = {};
        double y1 = 0, y2 = 0;
    };
    static section design_section(double f, double q, double gain, double rate) {
        f = std::fmin(std::fmax(f, 0.0), rate / 2);
        const double w0 = f * 6.283185307179586 / rate;
        const double cosw = std::cos(w0), alpha = std::sin(w0) / (2 * q), a0 = 1 + alpha;
        section s;
        s.b[0] = s.b[2] = (1 - cosw) * 0.5 * gain / a0;
        s.b[1] = (1 - cosw) * gain / a0;
        s.a[0] = 1;
        s.a[1] = -2 * cosw / a0;
        s.a[2] = (1 - alpha) / a0;
        return s;
    }
    section sections_[2];
    double x1_ = 0, x2_ = 0;
};

// What the component should return for interleaved input: channel 0 through
// one filter, channel 1 through another, further channels untouched; a
// sample widened to double for the filter and rounded back to the sample
// type; the result as the float a 32-bit file holds.
inline std::vector<float> expected_output(const std::vector<audio_sample>& in, unsigned channels,
                                          double cutoff_hz, double rate) {
    filter_model left(cutoff_hz, rate), right(cutoff_hz, rate);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::size_t c = i % channels;
        const audio_sample y = c == 0   ? static_cast<audio_sample>(left(in[i]))
                               : c == 1 ? static_cast<audio_sample>(right(in[i]))
                                        : in[i];
        out[i] = static_cast<float>(y);
    }
    return out;
}

// Differences of a few float units in the last place are rounding; the
// floor keeps values near zero from demanding more than double precision.
inline bool close(float got, float want, int ulps = 4) {
    if (got == want)
        return true;
    const float scale = std::fmax(std::fabs(want), 0x1p-20f);
    return std::fabs(got - want) <= ulps * (std::nextafter(scale, INFINITY) - scale);
}

} // namespace test_audio
