// The host program's WAV code against files built byte by byte here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "test_audio.h"
#include "wav.h"

using namespace test_audio;

namespace {

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "kelvo_wav_" + name;
}

// Codes at the edges of every encoding, as the scaled values the reader must
// give, in float and in double.
struct decode_case {
    const char* name;
    wav_shape shape;
    std::vector<double> written; // in [-1, 1]
};

TEST(WavReader, DecodesEveryEncodingExactlyInFloatAndDouble) {
    // Eight values make whole frames for 1, 2 and 4 channels. 1e-9 is about 2.1 steps of a 32-bit
    // code but under a hundredth of a 24-bit step, so it tells the widest encoding from the
    // others.
    const std::vector<double> edges = {-1.0, -0.5, 0.0, 1.0 / 3, 0.999999999, 0.25, -0.75, 1e-9};
    const decode_case cases[] = {
        {"pcm16", {kind::pcm16, 2, 44100}, edges},
        {"pcm24", {kind::pcm24, 1, 8000}, edges},
        {"pcm32", {kind::pcm32, 4, 96000, true, 0x33}, edges},
        {"float32", {kind::float32, 2, 192000}, {-1.0, 1.0, 3.5, -1e-30, 0.1, 0.0, 2.0, -0.3}},
        {"pcm24 extensible", {kind::pcm24, 2, 48000, true, 0x3}, edges},
    };
    for (const decode_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp_path("decode.wav");
        save(path, wav_bytes(c.shape, c.written, true));
        wav::reader r(path);
        EXPECT_EQ(r.fmt().channels, c.shape.channels);
        EXPECT_EQ(r.fmt().rate, c.shape.rate);
        EXPECT_EQ(r.fmt().channel_mask, c.shape.extensible ? c.shape.mask : 0u);
        ASSERT_EQ(r.frames(), c.written.size() / c.shape.channels);
        std::vector<double> d(c.written.size());
        // Asks for more frames than the buffer can hold, so the reader has to stop at the end of
        // the data; the next call must then give 0.
        ASSERT_EQ(r.read(d.data(), 1000), r.frames());
        EXPECT_EQ(r.read(d.data(), 1000), 0u);
        r.rewind();
        std::vector<float> f(c.written.size());
        ASSERT_EQ(r.read(f.data(), 1000), r.frames());
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            // The clamp feeds the PCM branch alone: a float32 sample of 3.5 is expected back as
            // 3.5.
            const double v = std::fmax(-1.0, std::fmin(1.0, c.written[i]));
            // Dividing by 2^15, 2^23 or 2^31 is exact in double, whose 53-bit significand holds
            // any 32-bit code, so equality can be demanded. Float has only 24 bits, so there the
            // expected value is the double rounded once.
            const double exact = c.shape.encoding == kind::float32
                                     ? static_cast<float>(c.written[i])
                                     : double(code(v, c.shape.encoding)) /
                                           (c.shape.encoding == kind::pcm16   ? 32768.0
                                            : c.shape.encoding == kind::pcm24 ? 8388608.0
                                                                              : 2147483648.0);
            EXPECT_EQ(d[i], exact) << i;
            EXPECT_EQ(f[i], static_cast<float>(exact)) << i;
        }
    }
}

TEST(WavReader, SignExtendsTwentyFourBitCodes) {
    // 0x800000 is the most negative code, 0x7FFFFF the most positive, 0xFFFFFF is -1.
    std::vector<unsigned char> b = wav_bytes({kind::pcm24, 1, 44100}, {0, 0, 0});
    const unsigned char codes[9] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF};
    // Three mono 24-bit samples take the last 9 bytes, low byte first: 00 00 80 is -8388608, which
    // scales to -1.0. This relies on the data ending the buffer; a pad byte after it would shift
    // every code.
    std::memcpy(b.data() + b.size() - 9, codes, 9);
    const std::string path = temp_path("sign.wav");
    save(path, b);
    wav::reader r(path);
    double v[3];
    ASSERT_EQ(r.read(v, 3), 3u);
    EXPECT_EQ(v[0], -1.0);
    EXPECT_EQ(v[1], 8388607.0 / 8388608.0);
    EXPECT_EQ(v[2], -1.0 / 8388608.0);
}

TEST(WavReader, ReadsInBlocksAcrossOddChunksAndIgnoresAPartialLastFrame) {
    const std::vector<double> samples = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, -0.1};
    std::vector<unsigned char> b = wav_bytes({kind::pcm16, 2, 44100}, samples);
    b.push_back(0x12); // one byte of a frame that never finished
    // Ten 16-bit samples and the stray byte make 21 bytes. The size field sits just before them,
    // so it is patched 21 + 4 bytes from the end; the reader must find 21 / 4 = 5 whole frames.
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2 + 1);
    std::memcpy(b.data() + b.size() - data - 4, &data, 4);
    // Then a chunk of odd length (padded) after the data.
    put(b, 0, 1);
    put(b, "junk");
    put(b, 3, 4);
    // Three bytes of content, EF CD AB, and a zero that serves as the pad byte.
    put(b, 0xABCDEF, 4);
    const std::string path = temp_path("blocks.wav");
    save(path, b);
    wav::reader r(path);
    ASSERT_EQ(r.frames(), 5u);
    std::vector<float> got, block(4);
    // Two stereo frames fill the four floats, so the calls give 2, 2, 1 and then 0. Only the 2 * n
    // samples just read are taken, as the last block still holds old ones.
    for (std::size_t n; (n = r.read(block.data(), 2)) > 0;)
        got.insert(got.end(), block.begin(), block.begin() + 2 * n);
    ASSERT_EQ(got.size(), samples.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], static_cast<float>(decoded(samples[i], kind::pcm16)));
}

TEST(WavReader, FindsFmtAfterData) {
    // fmt written after data: some tools do.
    const std::vector<unsigned char> fmt = fmt_body({kind::float32, 1, 22050});
    std::vector<unsigned char> b;
    put(b, "RIFF");
    // The RIFF size stays 0, so the file can be read only by a reader that does not take this
    // field as the limit.
    put(b, 0, 4);
    put(b, "WAVE");
    put(b, "data");
    put(b, 8, 4);
    put(b, 0x3F800000, 4); // 1.0f
    put(b, 0xBF000000, 4); // -0.5f
    put(b, "fmt ");
    put(b, fmt.size(), 4);
    b.insert(b.end(), fmt.begin(), fmt.end());
    const std::string path = temp_path("late_fmt.wav");
    save(path, b);
    wav::reader r(path);
    float v[2];
    ASSERT_EQ(r.read(v, 2), 2u);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], -0.5f);
}

TEST(WavWriter, WritesPlainFloatForStereoAndExtensibleBeyond) {
    struct layout {
        unsigned channels;
        std::uint32_t mask;
        std::uint16_t tag;
        std::uint32_t mask_written;
    };
    // Tag 3 is plain IEEE float, which has no mask field, so 0 is read back; 0xFFFE is the
    // extensible form. Stereo with mask 0x30 needs the latter, and six channels with mask 0 get
    // the lowest six bits, 0x3F.
    for (const layout& l : {layout{1, 0, 3, 0}, layout{2, 0x3, 3, 0}, layout{2, 0x30, 0xFFFE, 0x30},
                            layout{6, 0, 0xFFFE, 0x3F}, layout{3, 0x103, 0xFFFE, 0x103}}) {
        SCOPED_TRACE(l.channels);
        const std::string path = temp_path("out.wav");
        std::vector<double> samples;
        // Steps of 1/8 are exact in float. Six channels reach 41 * 0.125 - 1.5 = 3.625, so values
        // past full scale must come through unclipped.
        for (unsigned i = 0; i < 7 * l.channels; ++i)
            samples.push_back(i * 0.125 - 1.5);
        {
            wav::writer w(path, l.channels, 12345, l.mask);
            w.write(samples.data(), 3);
            // Counts are in frames but the pointer moves in samples, hence 3 * channels. The two
            // calls must join into 7 frames.
            w.write(samples.data() + 3 * l.channels, 4);
            w.commit();
        }
        const std::vector<unsigned char> b = load(path);
        const float_wav f = read_float_wav(b);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.tag, l.tag);
        EXPECT_EQ(f.mask, l.mask_written);
        EXPECT_EQ(f.channels, l.channels);
        EXPECT_EQ(f.rate, 12345u);
        ASSERT_EQ(f.samples.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(f.samples[i], static_cast<float>(samples[i]));
        // The fact chunk counts frames, as float files should.
        const std::size_t fact = std::string(b.begin(), b.end()).find("fact");
        ASSERT_NE(fact, std::string::npos);
        // Past the 4-byte name and 4-byte size comes the frame count, low byte first, so one byte
        // is enough for 7.
        EXPECT_EQ(b[fact + 8], 7);
        // And the reader takes back what the writer wrote.
        wav::reader r(path);
        EXPECT_EQ(r.fmt().kind, wav::encoding::float32);
        EXPECT_EQ(r.frames(), 7u);
    }
}

TEST(WavWriter, TouchesTheTargetOnlyOnCommit) {
    const std::string path = temp_path("kept.wav");
    save(path, {'o', 'l', 'd'});
    {
        wav::writer w(path, 2, 44100, 0);
        const float s[4] = {1, 2, 3, 4};
        w.write(s, 2);
    } // dropped without commit: a failed render
    std::vector<unsigned char> b = load(path);
    EXPECT_EQ(std::string(b.begin(), b.end()), "old");
    // A name made of the target's plus a dot and more would be a leftover of the dropped writer.
    // The trailing dot keeps the target itself from matching, and rfind at position 0 tests only
    // the start.
    for (const auto& e : std::filesystem::directory_iterator(testing::TempDir()))
        EXPECT_NE(e.path().filename().string().rfind("kelvo_wav_kept.wav.", 0), 0u) << e.path();
    {
        wav::writer w(path, 2, 44100, 0);
        const float s[4] = {1, 2, 3, 4};
        w.write(s, 2);
        w.commit();
    }
    EXPECT_EQ(read_float_wav(load(path)).samples, (std::vector<float>{1, 2, 3, 4}));
}

TEST(WavReader, RefusesWhatItCannotRead) {
    struct refusal {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* message;
    };
    std::vector<unsigned char> eight_bit = wav_bytes({kind::pcm16, 1, 8000}, {0, 0});
    // 12 bytes of RIFF header and 8 of chunk header lead to the fmt body, with bits per sample at
    // offset 14 and the frame size at 12. Both change so that the header stays consistent: one
    // 8-bit channel is 1 byte per frame.
    eight_bit[12 + 8 + 14] = 8;
    eight_bit[12 + 8 + 12] = 1;
    std::vector<unsigned char> long_data = wav_bytes({kind::pcm16, 1, 8000}, {0, 0});
    long_data[long_data.size() - 4 - 4] = 5; // the data size field claims 5 bytes of 4
    const refusal cases[] = {
        {"empty", {}, "not a RIFF/WAVE file"},
        {"eight bit", eight_bit, "8-bit PCM is not supported"},
        {"data past the end", long_data,
         "the data chunk claims 5 bytes but the file holds 4 after its header"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp_path("bad.wav");
        save(path, c.bytes);
        try {
            wav::reader r(path);
            ADD_FAILURE() << "accepted";
        } catch (const wav::error& e) {
            // Only the start is compared: the message has to begin with the path and the expected
            // text, and may go on after them.
            EXPECT_EQ(std::string(e.what()).rfind(path + ": " + c.message, 0), 0u) << e.what();
        }
    }
}

} // namespace
