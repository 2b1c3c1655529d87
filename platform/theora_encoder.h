// The Ogg Theora encoder of the programs that make videos: the tests that build their own clips
// for the Theora kit and the engine's video images, and the sample content's video tool. The game
// only decodes (platform/theora.h); this header is inline so that only the programs that include
// it link libtheoraenc.
//
//     platform::TheoraEncoding settings;
//     settings.frame_width = 32;                       // multiples of 16
//     settings.frame_height = 16;
//     std::vector<std::uint8_t> clip;
//     std::string failure;
//     bool ok = platform::encode_theora(settings, 10, [](int frame, platform::TheoraPlanes& planes) {
//         std::fill(planes.y.begin(), planes.y.end(), 16 + 20 * frame);   // flat greys
//     }, clip, failure);
//
// The stream is one logical Ogg stream of a fixed serial number: its three header packets (the
// first on a page of its own), then one packet per frame. The same settings and planes give the
// same bytes on every run. No shared state; any thread.
#pragma once

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct TheoraEncoding {
    int frame_width = 0;  // the coded frame, multiples of 16
    int frame_height = 0;
    int picture_width = 0;  // the picture shown inside the frame; 0: the frame's size
    int picture_height = 0;
    int picture_x = 0;
    int picture_y = 0;
    th_colorspace colorspace = TH_CS_UNSPECIFIED;
    int quality = 63;               // 0 to 63
    int frames_per_second = 25;     // a whole number of frames a second
    int keyframe_every = 0;         // a key frame at least every that many frames; 0: the encoder's choice
    std::uint32_t serial = 0x5eed;  // of the Ogg stream
    // Where the pages end: after every `frames_per_page` frames, or with 0 where libogg finds a
    // page full (about 4 kB, at the end of a packet).
    int frames_per_page = 1;
};

// One frame in 4:2:0, row by row without padding: the luma plane of the frame's size and the two
// chroma planes of half its width and height. The planes start black with neutral chroma (luma 0,
// chroma 128) and keep, from one frame to the next, what the caller last wrote into them.
struct TheoraPlanes {
    std::vector<unsigned char> y, cb, cr;
};

// Encodes `frame_count` frames, each filled by fill(frame index, planes), into `out` (replaced).
// False, with `failure` saying which, when the encoder does not start (settings it refuses) or
// refuses a frame; `out` then holds what was written before.
inline bool encode_theora(const TheoraEncoding& settings, int frame_count,
                          const std::function<void(int frame, TheoraPlanes& planes)>& fill,
                          std::vector<std::uint8_t>& out, std::string& failure) {
    out.clear();
    const int width = settings.frame_width, height = settings.frame_height;
    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<ogg_uint32_t>(width);
    info.frame_height = static_cast<ogg_uint32_t>(height);
    info.pic_width = static_cast<ogg_uint32_t>(settings.picture_width > 0 ? settings.picture_width : width);
    info.pic_height =
        static_cast<ogg_uint32_t>(settings.picture_height > 0 ? settings.picture_height : height);
    info.pic_x = static_cast<ogg_uint32_t>(settings.picture_x);
    info.pic_y = static_cast<ogg_uint32_t>(settings.picture_y);
    info.colorspace = settings.colorspace;
    info.pixel_fmt = TH_PF_420;
    info.quality = settings.quality;
    info.fps_numerator = static_cast<ogg_uint32_t>(settings.frames_per_second);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder) {
        failure = "the Theora encoder does not start";
        return false;
    }
    if (settings.keyframe_every > 0) {
        ogg_uint32_t every = static_cast<ogg_uint32_t>(settings.keyframe_every);
        th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &every, sizeof every);
    }
    auto append = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(settings.serial));
    ogg_page page;
    ogg_packet packet;
    th_comment comment;
    th_comment_init(&comment);
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        if (first) {  // the first header packet has a page of its own
            while (ogg_stream_flush(&stream, &page))
                append(page);
            first = false;
        }
    }
    while (ogg_stream_flush(&stream, &page))
        append(page);

    TheoraPlanes planes;
    planes.y.assign(static_cast<std::size_t>(width) * height, 0);
    planes.cb.assign(static_cast<std::size_t>(width / 2) * (height / 2), 128);
    planes.cr = planes.cb;
    bool ok = true;
    for (int f = 0; f < frame_count && ok; ++f) {
        fill(f, planes);
        th_ycbcr_buffer buffer;
        buffer[0] = {width, height, width, planes.y.data()};
        buffer[1] = {width / 2, height / 2, width / 2, planes.cb.data()};
        buffer[2] = {width / 2, height / 2, width / 2, planes.cr.data()};
        ok = th_encode_ycbcr_in(encoder, buffer) == 0;
        while (ok && th_encode_packetout(encoder, f + 1 == frame_count, &packet) > 0)
            ogg_stream_packetin(&stream, &packet);
        if (settings.frames_per_page > 0) {
            if ((f + 1) % settings.frames_per_page == 0) {
                while (ogg_stream_flush(&stream, &page))
                    append(page);
            }
        } else {
            while (ogg_stream_pageout(&stream, &page))
                append(page);
        }
    }
    while (ogg_stream_flush(&stream, &page))
        append(page);
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    if (!ok)
        failure = "the Theora encoder failed";
    return ok;
}

}  // namespace platform
