// The sound file formats over bytes: WAV and cache files, Sun audio, the cache writer and the
// placeholder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/media/sound_files_internal.h"
#include "platform/music/decoders.h"
#include "tests/platform/music_samples.h"
#include "tests/support/prerequisites.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lark::detail::PcmSound;
using namespace music_samples;

// A RIFF file of raw chunks, written without pad bytes (as the sound cache writes them).
Bytes riff_unpadded(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    // The chunks are gathered first because the RIFF size goes in front of them. That size covers
    // "WAVE" and the chunks but not the eight bytes of "RIFF" and the size itself.
    Bytes body;
    put_text(body, "WAVE");
    for (const auto& [id, data] : chunks) {
        put_text(body, id.c_str());
        put32(body, static_cast<std::uint32_t>(data.size()));
        body.insert(body.end(), data.begin(), data.end());
    }
    Bytes out;
    put_text(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Layout: a 16-bit name length, the name without a terminator, then the low and the high half of
// the time. This makes ten bytes more than the name, so "snd\\a.ogg" with its nine characters
// gives 19.
Bytes dep_body(const std::string& name, std::uint64_t time) {
    Bytes b;
    put16(b, static_cast<unsigned>(name.size()));
    put_text(b, name.c_str());
    put32(b, static_cast<std::uint32_t>(time));
    put32(b, static_cast<std::uint32_t>(time >> 32));
    return b;
}

// Gives the same source time for whatever name is asked. The default of 0 suits files without a
// "dep " chunk, where no time is compared.
bool parse(const Bytes& file, PcmSound& out, std::uint64_t sourceTime = 0) {
    return Lark::detail::ParseWave(
        file.data(), file.size(), [sourceTime](const std::string&) { return sourceTime; }, out);
}

TEST(WaveFile, ReadsFormatAndDataOrRefusesWhatItCannotPlay) {
    // Sixteen bytes, used under every format in the table. The readable cases must hand them back
    // unchanged, whether they count as 16-bit or 8-bit samples.
    const Bytes pcm = level16(8, 1000);
    struct Case {
        const char* what;
        Bytes file;
        bool ok;
        unsigned channels, rate, bits;
    };
    // Two bytes are taken off the end while the chunk still declares its full length. Such a file
    // must be refused, not played shorter.
    Bytes truncatedData = riff({{"fmt ", fmt_body(1, 1, 44100, 16)}, {"data", pcm}});
    truncatedData.resize(truncatedData.size() - 2);
    // Ends after "data" and two of the four length bytes, so a reader has to check that a whole
    // chunk header is left before it reads the length.
    Bytes lengthCut = riff({{"fmt ", fmt_body(1, 1, 44100, 16)}});
    lengthCut.insert(lengthCut.end(), {'d', 'a', 't', 'a', 4, 0});
    const Case cases[] = {
        {"stereo 44100", riff({{"fmt ", fmt_body(1, 2, 44100, 16)}, {"data", pcm}}), true, 2, 44100, 16},
        {"8-bit mono", riff({{"fmt ", fmt_body(1, 1, 11025, 8)}, {"data", pcm}}), true, 1, 11025, 8},
        {"no fmt: 16-bit mono 22050", riff({{"data", pcm}}), true, 1, 22050, 16},
        {"unknown chunks are skipped", riff({{"LIST", Bytes(6, 'x')}, {"data", pcm}}), true, 1, 22050, 16},
        {"odd chunk with its pad byte", riff({{"note", Bytes(3, 'x')}, {"data", pcm}}), true, 1, 22050, 16},
        {"odd chunk without a pad byte", riff_unpadded({{"note", Bytes(3, 'x')}, {"data", pcm}}), true, 1,
         22050, 16},
        {"format tag 3", riff({{"fmt ", fmt_body(3, 1, 44100, 32)}, {"data", pcm}}), false, 0, 0, 0},
        {"no channels", riff({{"fmt ", fmt_body(1, 0, 44100, 16)}, {"data", pcm}}), false, 0, 0, 0},
        {"three channels", riff({{"fmt ", fmt_body(1, 3, 44100, 16)}, {"data", pcm}}), false, 0, 0, 0},
        {"12 bits", riff({{"fmt ", fmt_body(1, 1, 44100, 12)}, {"data", pcm}}), false, 0, 0, 0},
        {"rate 0", riff({{"fmt ", fmt_body(1, 1, 0, 16)}, {"data", pcm}}), false, 0, 0, 0},
        {"short fmt", riff({{"fmt ", Bytes{1, 0, 1, 0}}, {"data", pcm}}), false, 0, 0, 0},
        {"data past the end", truncatedData, false, 0, 0, 0},
        {"chunk past the end", riff({{"fmt ", fmt_body(1, 1, 44100, 16)}}), false, 0, 0, 0},
        {"length cut off", lengthCut, false, 0, 0, 0},
        {"no data", riff({{"fmt ", fmt_body(1, 1, 44100, 16)}}), false, 0, 0, 0},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0, 0, 0},
        {"empty", Bytes{}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that values left by an earlier file cannot pass for this
        // one's.
        PcmSound out;
        ASSERT_EQ(parse(c.file, out), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(out.format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(out.format.nChannels, c.channels);
        EXPECT_EQ(out.format.nSamplesPerSec, c.rate);
        EXPECT_EQ(out.format.wBitsPerSample, c.bits);
        // These two are derived values: 16-bit stereo at 44100 has blocks of 2 * 16 / 8 = 4 bytes
        // and 176400 bytes a second. They must also be filled in for the file without a "fmt "
        // chunk, as 2 and 44100.
        EXPECT_EQ(out.format.nBlockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(out.format.nAvgBytesPerSec, c.rate * c.channels * c.bits / 8);
        EXPECT_EQ(out.bytes, pcm);
    }
}

TEST(WaveFile, TheDependencyTimeDecidesWhetherACacheFileIsCurrent) {
    const Bytes pcm = level16(4, 7);
    Bytes xored = pcm;
    // Applying the same XOR twice gives the old value back, so the reader can undo this with the
    // key from the "xor " chunk. A sample of 7, stored as 07 00, becomes 34 33.
    for (auto& b : xored)
        b ^= 0x33;
    const Bytes file = riff_unpadded({{"fmt ", fmt_body(1, 1, 22050, 16)},
                                      {"dep ", dep_body("snd\\a.ogg", 0x0123456789ABCDEFull)},
                                      {"xor ", Bytes{0x33}},
                                      {"data", xored}});
    // Keeps the name the reader asks about, to show that it arrives exactly as the "dep " chunk
    // holds it, backslash included.
    std::string asked;
    PcmSound out;
    EXPECT_TRUE(Lark::detail::ParseWave(
        file.data(), file.size(),
        [&](const std::string& name) {
            asked = name;
            return 0x0123456789ABCDEFull;
        },
        out));
    EXPECT_EQ(asked, "snd\\a.ogg");
    EXPECT_EQ(out.bytes, pcm);
    // Either half of the time differing makes the file stale.
    EXPECT_FALSE(parse(file, out, 0x0123456789ABCDEEull));
    // Just the high half differs, 0x11234567 against 0x01234567, which a comparison of the low 32
    // bits would miss.
    EXPECT_FALSE(parse(file, out, 0x1123456789ABCDEFull));
    // A "dep " chunk too short for its own name is refused.
    const Bytes broken = riff_unpadded({{"dep ", Bytes{200, 0, 'a'}}, {"data", pcm}});
    // The length says 200 but a single byte of name follows, so trusting it would read beyond the
    // chunk.
    EXPECT_FALSE(parse(broken, out));
}

TEST(WaveFile, CacheFilesRoundTripAndKeepTheirLayout) {
    Bytes pcm;
    // Since 7 is odd, i * 7 takes all 256 byte values within the first 256 steps, so the round
    // trip covers each of them. The count of 301 also makes the data chunk odd.
    for (int i = 0; i < 301; ++i)
        pcm.push_back(static_cast<std::uint8_t>(i * 7));
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    const std::string source = "sounds\\odd.ogg";  // odd length: the "dep " chunk has no pad byte
    const Bytes file =
        Lark::detail::BuildCacheWave(format, source, 0xAABBCCDD11223344ull, pcm.data(), pcm.size());
    // In order: the RIFF header, "WAVE", a "fmt " chunk of 8 + 16, the "dep " chunk, an "xor "
    // chunk of 8 + 1 and the data chunk. With a name of 14 characters this is 386 bytes; pad bytes
    // after the two odd chunks would make it 388.
    ASSERT_EQ(file.size(), 8 + 4 + 24 + 8 + 2 + source.size() + 8 + 9 + 8 + pcm.size());
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24, static_cast<int>(file.size() - 8));
    const std::size_t dep = 12 + 24;
    EXPECT_EQ(std::memcmp(file.data() + dep, "dep ", 4), 0);
    // Compares the lowest length byte alone, which is enough while the name plus ten stays below
    // 256.
    EXPECT_EQ(file[dep + 4], source.size() + 10);
    const std::size_t xorChunk = dep + 8 + 2 + source.size() + 8;
    EXPECT_EQ(std::memcmp(file.data() + xorChunk, "xor ", 4), 0);
    EXPECT_EQ(file[xorChunk + 8], Lark::detail::kCacheXorValue);
    // The PCM is stored transformed, not in the clear.
    EXPECT_NE(Bytes(file.end() - static_cast<long>(pcm.size()), file.end()), pcm);

    PcmSound out;
    // The time passed must be the one the file was built with, otherwise the file counts as stale
    // and is refused.
    ASSERT_TRUE(parse(file, out, 0xAABBCCDD11223344ull));
    EXPECT_EQ(out.bytes, pcm);
    EXPECT_EQ(out.format.nSamplesPerSec, 8000u);
    EXPECT_EQ(out.format.wBitsPerSample, 8);
}

// The G.711 expansion: the segment ends and the two extremes.
TEST(SunAudio, MuLawExpandsByG711) {
    // The byte is stored inverted. 0x80 turns into 0x7F: positive, segment 7, step 15, so ((15 * 8
    // + 132) << 7) - 132 = 32124. 0xF0 turns into 0x0F, segment 0, which gives 252 - 132 = 120.
    // Both 0xFF and 0x7F stand for zero.
    const std::pair<int, int> cases[] = {{0xFF, 0},    {0x80, 32124}, {0x00, -32124}, {0x7F, 0},
                                         {0xF0, 120},  {0xE0, 372},   {0xD0, 876},    {0xC0, 1884},
                                         {0xB0, 3900}, {0xA0, 7932},  {0x90, 15996},  {0x10, -15996}};
    for (const auto& [byte, sample] : cases) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(Lark::detail::MuLawSample(static_cast<std::uint8_t>(byte)), sample);
    }
}

// Every mu-law byte expands to the sample sox gives for it (where sox is installed).
TEST(SunAudio, MuLawMatchesSox) {
    if (const test_support::Missing missing = test_support::missing_program("sox", "sox"))
        return missing.report();
    test_support::TempFolder folder;
    // Each byte value sits at its own index, so sample i of the output belongs to mu-law byte i.
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    const std::string raw = folder.write("all.ul", std::string(all.begin(), all.end()));
    const std::string out = folder.path("all.s16");
    // Raw files have no header, so rate, encoding, width and channels are all spelled out. The -L
    // asks for the low byte first, the order in which the loop below joins the bytes.
    const std::string command = "sox -t raw -r 8000 -e mu-law -b 8 -c 1 '" + raw +
                                "' -t raw -e signed-integer -b 16 -L '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string pcm = test_support::read_file(out);
    // Two bytes for each of the 256 samples. Fatal, because the loop indexes up to 511.
    ASSERT_EQ(pcm.size(), 512u);
    for (int i = 0; i < 256; ++i) {
        // The bytes go through an unsigned type first because char may be signed. For -32124,
        // stored as 84 82, a sign-extended low byte would swamp the high one and give -124.
        const auto expected = static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[2 * i]) |
                                                        static_cast<std::uint8_t>(pcm[2 * i + 1]) << 8);
        EXPECT_EQ(Lark::detail::MuLawSample(static_cast<std::uint8_t>(i)), expected) << i;
    }
}

// One rule for WAV files, whether read as a sound effect or as music: a file with fewer than four
// bytes of samples is refused by both, with the reason, and a longer one is read by both.
TEST(WaveFile, EffectsAndMusicReadTheSameFiles) {
    struct Case {
        const char* what;
        unsigned bits;
        std::size_t bytes;
        bool read;
    };
    // The limit counts bytes, not samples: three 8-bit samples are too few, while two 16-bit
    // samples make exactly four bytes and pass.
    const Case cases[] = {
        {"three 8-bit samples", 8, 3, false}, {"one 16-bit sample", 16, 2, false},
        {"no samples", 16, 0, false},         {"four 8-bit samples", 8, 4, true},
        {"two 16-bit samples", 16, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = riff({{"fmt ", fmt_body(1, 1, 8000, c.bits)}, {"data", Bytes(c.bytes, 0x80)}});
        PcmSound effect;
        std::string why;
        // No function for source times is given, as these files have no "dep " chunk to ask about.
        const bool asEffect = Lark::detail::ParseWave(file.data(), file.size(), {}, effect, &why);
        std::string error;
        const bool asMusic = platform::detail::read_wav(file, &error).has_value();
        EXPECT_EQ(asEffect, c.read);
        EXPECT_EQ(asMusic, c.read);
        if (!c.read) {
            EXPECT_EQ(why, "fewer than 4 bytes of samples");
            EXPECT_EQ(error, "fewer than 4 bytes of samples");
        }
    }
}

Bytes au(std::uint32_t offset, std::uint32_t count, std::uint32_t encoding, std::uint32_t rate,
         std::uint32_t channels, const Bytes& data) {
    // The count is written as given and need not match the data, which the refusal cases rely on.
    // The offset must be at least 24: the resize fills the gap up to it with zeros, and a smaller
    // offset would cut the header.
    Bytes b;
    put_text(b, ".snd");
    for (std::uint32_t v : {offset, count, encoding, rate, channels}) {
        // Sun audio stores its numbers with the highest byte first: 8000 is written as 00 00 1F
        // 40.
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    b.resize(offset, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(SunAudio, ReadsMuLawAndLinearAndRefusesTheRest) {
    const Bytes samples{0xFF, 0x80, 0x00, 0x7F};
    PcmSound out;
    // The offset of 32 leaves eight bytes between the 24-byte header and the samples, so the
    // reader must follow the offset and not assume where the header ends. The size of 36 is 32
    // plus four samples.
    ASSERT_TRUE(Lark::detail::ParseAu(au(32, 4, 1, 8000, 1, samples).data(), 36, out));
    EXPECT_EQ(out.format.wBitsPerSample, 16);
    EXPECT_EQ(out.format.nSamplesPerSec, 8000u);
    // Each mu-law byte grows into a 16-bit sample, so four bytes become eight.
    ASSERT_EQ(out.bytes.size(), 8u);
    auto sample = [&](int i) {
        return static_cast<std::int16_t>(out.bytes[2 * i] | out.bytes[2 * i + 1] << 8);
    };
    EXPECT_EQ(sample(0), 0);
    EXPECT_EQ(sample(1), 32124);
    EXPECT_EQ(sample(2), -32124);

    // Encoding 2 holds 8-bit samples, which come out byte for byte; four bytes on two channels are
    // two frames.
    const Bytes linear = au(24, 4, 2, 11025, 2, samples);
    ASSERT_TRUE(Lark::detail::ParseAu(linear.data(), linear.size(), out));
    EXPECT_EQ(out.format.wBitsPerSample, 8);
    EXPECT_EQ(out.format.nChannels, 2);
    EXPECT_EQ(out.bytes, samples);

    struct Refused {
        const char* what;
        Bytes file;
    };
    Bytes badMagic = au(24, 4, 1, 8000, 1, samples);
    badMagic[0] = 'x';
    // The count of 0xFFFFFFFF is there for overflow: added to the offset of 24 in 32 bits it would
    // wrap to 23 and seem to fit.
    const Refused refused[] = {
        {"encoding 3", au(24, 4, 3, 8000, 1, samples)},
        {"more data than the file holds", au(24, 5, 1, 8000, 1, samples)},
        {"count beyond 32 bits of the file", au(24, 0xFFFFFFFF, 1, 8000, 1, samples)},
        {"offset beyond the file",
         [&] {
             // The offset is patched afterwards because au() would pad the file up to it. Byte 7
             // is the lowest of the offset, so the header now points to 200 in a file of 24 bytes.
             Bytes b = au(24, 0, 1, 8000, 1, {});
             b[7] = 200;
             return b;
         }()},
        {"no channels", au(24, 4, 1, 8000, 0, samples)},
        {"three channels", au(24, 4, 1, 8000, 3, samples)},
        {"rate 0", au(24, 4, 1, 0, 1, samples)},
        {"bad magic", badMagic},
        {"short header", Bytes{'.', 's', 'n', 'd', 0, 0}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(Lark::detail::ParseAu(r.file.data(), r.file.size(), out));
    }
}

TEST(Placeholder, IsTheFiftyByteSilentWave) {
    const Bytes expected = {'R', 'I', 'F',  'F',  42, 0, 0, 0, 'W', 'A', 'V', 'E',  'f',
                            'm', 't', ' ',  18,   0,  0, 0, 1, 0,   1,   0,   0x22, 0x56,
                            0,   0,   0x44, 0xAC, 0,  0, 2, 0, 16,  0,   0,   0,    'd',
                            'a', 't', 'a',  4,    0,  0, 0, 0, 0,   0,   0};
    EXPECT_EQ(Lark::detail::PlaceholderWave(), expected);
    PcmSound out;
    ASSERT_TRUE(parse(expected, out));
    // Four bytes of samples are the fewest that ParseWave accepts, so a shorter placeholder would
    // be refused by the reader itself.
    EXPECT_EQ(out.bytes.size(), 4u);
}

}  // namespace
