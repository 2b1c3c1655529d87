// Small music files made in memory for the sound and music tests: a WAV of any layout, an Ogg
// Vorbis stream (libvorbisenc), a ProTracker module and silent MP3 frames.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace music_samples {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_text(Bytes& b, const char* text) {
    b.insert(b.end(), text, text + std::strlen(text));
}

// A RIFF chunk; odd lengths get their pad byte.
inline void put_chunk(Bytes& b, const char* id, const Bytes& body) {
    put_text(b, id);
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2)
        b.push_back(0);
}

inline Bytes fmt_body(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
    Bytes f;
    const unsigned align = channels * bits / 8;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * align);
    put16(f, align);
    put16(f, bits);
    return f;
}

// A WAV file of the given chunks after "RIFF....WAVE".
inline Bytes riff(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes body;
    put_text(body, "WAVE");
    for (const auto& [id, data] : chunks)
        put_chunk(body, id.c_str(), data);
    Bytes out;
    put_text(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// 16-bit mono PCM of one constant level.
inline Bytes level16(std::size_t frames, std::int16_t value) {
    Bytes b;
    for (std::size_t i = 0; i < frames; ++i)
        put16(b, static_cast<std::uint16_t>(value));
    return b;
}

// An Ogg Vorbis stream of a sine (channels × frames at the rate).
inline Bytes ogg_sine(int channels, long rate, long frames, double hz = 440.0, float amplitude = 0.5f) {
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    Bytes out;
    auto put_page = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        put_page(page);
    long done = 0;
    bool finished = false;
    while (!finished) {
        const long n = std::min<long>(1024, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                const float v =
                    amplitude * static_cast<float>(std::sin(2 * 3.14159265358979 * hz * (done + i) / rate));
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = v;
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0);
            finished = true;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    put_page(page);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page))
        put_page(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A four-channel ProTracker module ("M.K.") of `orders` orders, each its own pattern of 8 rows
// at speed 3 (60 ms a row, so 0.48 s an order): a looped square-wave sample on channel 1 from
// row 0, a pattern break after row 7.
inline Bytes protracker(int orders) {
    Bytes m(20, 0);
    std::memcpy(m.data(), "varnwick test", 13);
    for (int s = 0; s < 31; ++s) {
        Bytes header(30, 0);
        if (s == 0) {
            std::memcpy(header.data(), "square", 6);
            header[22] = 0;
            header[23] = 16;  // 16 words
            header[25] = 64;  // volume
            header[29] = 16;  // loop of 16 words from 0
        } else {
            header[29] = 1;
        }
        m.insert(m.end(), header.begin(), header.end());
    }
    m.push_back(static_cast<std::uint8_t>(orders));
    m.push_back(127);
    for (int i = 0; i < 128; ++i)
        m.push_back(static_cast<std::uint8_t>(i < orders ? i : 0));
    put_text(m, "M.K.");
    for (int p = 0; p < orders; ++p) {
        Bytes pattern(64 * 4 * 4, 0);
        auto cell = [&pattern](int row, int channel) { return &pattern[(row * 4 + channel) * 4]; };
        std::uint8_t* note = cell(0, 0);
        note[0] = 0x00;  // sample 1 (high nibble 0), period 214
        note[1] = 214;
        note[2] = 0x10;  // sample low nibble 1, no effect
        std::uint8_t* speed = cell(0, 1);
        speed[2] = 0x0F;
        speed[3] = 3;
        std::uint8_t* jump = cell(7, 1);
        jump[2] = 0x0D;  // pattern break to row 0 of the next order
        jump[3] = 0;
        m.insert(m.end(), pattern.begin(), pattern.end());
    }
    for (int i = 0; i < 32; ++i)
        m.push_back(static_cast<std::uint8_t>(i < 16 ? 100 : -100));
    return m;
}

// `frames` MPEG-1 layer III frames of silence (128 kbit/s, 44100 Hz, mono): 1152 samples each.
inline Bytes silent_mp3(int frames) {
    Bytes out;
    for (int f = 0; f < frames; ++f) {
        const std::uint8_t header[4] = {0xFF, 0xFB, 0x90, 0xC0};
        out.insert(out.end(), header, header + 4);
        out.insert(out.end(), 417 - 4, 0);
    }
    return out;
}

// Silent frames as an encoder writes them for gapless playback: an info frame first ("Info",
// with a LAME extension recording the encoder's delay and padding in samples), and an ID3v2 tag
// in front when asked.
inline Bytes gapless_mp3(int frames, int delay, int padding, bool id3 = false) {
    Bytes info = {0xFF, 0xFB, 0x90, 0xC4};
    info.insert(info.end(), 17, 0);  // side information of a mono frame
    const auto put32be = [&](std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            info.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (char c : std::string("Info"))
        info.push_back(static_cast<std::uint8_t>(c));
    put32be(0x0F);  // frames, bytes, table of contents, quality
    put32be(static_cast<std::uint32_t>(frames));
    put32be(static_cast<std::uint32_t>(417 * (frames + 1)));
    for (int i = 0; i < 100; ++i)
        info.push_back(static_cast<std::uint8_t>(i * 255 / 100));
    put32be(50);
    for (char c : std::string("LAME3.100"))
        info.push_back(static_cast<std::uint8_t>(c));
    info.insert(info.end(), 12, 0);  // method, low pass, replay gain, flags, bitrate
    info.push_back(static_cast<std::uint8_t>(delay >> 4));
    info.push_back(static_cast<std::uint8_t>(((delay & 0x0F) << 4) | ((padding >> 8) & 0x0F)));
    info.push_back(static_cast<std::uint8_t>(padding));
    info.resize(417, 0);
    Bytes out;
    if (id3) {
        const std::uint8_t tag[10] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 100};
        out.insert(out.end(), tag, tag + 10);
        out.insert(out.end(), 100, 0);
    }
    out.insert(out.end(), info.begin(), info.end());
    const Bytes body = silent_mp3(frames);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace music_samples
