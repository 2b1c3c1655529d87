// Videos made at test time: VP8 in IVF files (libvpx's encoder, every frame a key frame) and
// Ogg Theora clips (the platform's encoder, 25 frames a second), of flat grey frames (one luma
// value each, neutral chroma).
#pragma once

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/theora_encoder.h"

namespace video_samples {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, as IVF needs: 0x1234 is written as 34 12.
inline void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first, which keeps all four bytes little-endian.
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

struct IvfPlan {
    int width = 32;
    int height = 16;
    std::uint32_t rate = 30;
    std::uint32_t scale = 1;
    // When false the header states 0 frames, for testing a reader that cannot rely on the count.
    bool writeFrameCount = true;
    std::vector<int> lumas;                 // one frame per value
    std::vector<std::uint64_t> timestamps;  // per frame; the frame index when empty
};

// The fields add up to 32 bytes, the length the header states about itself in its second 16-bit
// value. A field added here would have to change that number too.
inline Bytes ivf_header(const IvfPlan& plan, std::uint32_t frames) {
    Bytes b{'D', 'K', 'I', 'F'};
    put16(b, 0);
    put16(b, 32);
    b.insert(b.end(), {'V', 'P', '8', '0'});
    put16(b, static_cast<unsigned>(plan.width));
    put16(b, static_cast<unsigned>(plan.height));
    put32(b, plan.rate);
    put32(b, plan.scale);
    put32(b, plan.writeFrameCount ? frames : 0);
    put32(b, 0);
    return b;
}

// Each frame is preceded by 12 bytes: its size in four and a 64-bit timestamp in eight, low half
// first.
inline void put_frame(Bytes& out, const void* data, std::uint32_t size, std::uint64_t timestamp) {
    put32(out, size);
    put32(out, static_cast<std::uint32_t>(timestamp));
    put32(out, static_cast<std::uint32_t>(timestamp >> 32));
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

inline Bytes encode_ivf(const IvfPlan& plan) {
    vpx_codec_enc_cfg_t cfg;
    vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0);
    cfg.g_w = static_cast<unsigned>(plan.width);
    cfg.g_h = static_cast<unsigned>(plan.height);
    // This time base only guides the encoder's rate control. The playing speed comes from rate and
    // scale in the file header.
    cfg.g_timebase.num = 1;
    cfg.g_timebase.den = 30;
    // Without lag the encoder holds no frames back, and the low quantizer range keeps the decoded
    // grey close to the value asked for.
    cfg.g_lag_in_frames = 0;
    cfg.rc_min_quantizer = 0;
    cfg.rc_max_quantizer = 4;
    cfg.rc_target_bitrate = 2000;
    vpx_codec_ctx_t codec;
    vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &cfg, 0);
    vpx_image_t image;
    vpx_img_alloc(&image, VPX_IMG_FMT_I420, cfg.g_w, cfg.g_h, 1);
    // Frames are gathered apart from the header, because the header needs their number, known only
    // after the encoder is flushed.
    Bytes frames;
    std::uint32_t count = 0;
    auto drain = [&] {
        vpx_codec_iter_t it = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &it)) {
            if (packet->kind != VPX_CODEC_CX_FRAME_PKT)
                continue;
            // A timestamp list shorter than the clip is allowed: frames beyond its end get their
            // index.
            const std::uint64_t ts = count < plan.timestamps.size() ? plan.timestamps[count] : count;
            put_frame(frames, packet->data.frame.buf, static_cast<std::uint32_t>(packet->data.frame.sz), ts);
            ++count;
        }
    };
    for (std::size_t i = 0; i < plan.lumas.size(); ++i) {
        // Rows are filled one by one through the stride, which may be larger than the visible
        // width.
        for (unsigned y = 0; y < image.d_h; ++y)
            std::memset(image.planes[0] + y * image.stride[0], plan.lumas[i], image.d_w);
        // Chroma planes have half the size, rounded up for odd dimensions: 32 by 16 gives 16 by 8.
        for (unsigned y = 0; y < (image.d_h + 1) / 2; ++y) {
            std::memset(image.planes[1] + y * image.stride[1], 128, (image.d_w + 1) / 2);
            std::memset(image.planes[2] + y * image.stride[2], 128, (image.d_w + 1) / 2);
        }
        vpx_codec_encode(&codec, &image, static_cast<vpx_codec_pts_t>(i), 1, VPX_EFLAG_FORCE_KF,
                         VPX_DL_GOOD_QUALITY);
        drain();
    }
    // A null image tells the encoder that the input has ended, and the last drain takes whatever
    // it still holds.
    vpx_codec_encode(&codec, nullptr, -1, 1, 0, VPX_DL_GOOD_QUALITY);
    drain();
    vpx_img_free(&image);
    vpx_codec_destroy(&codec);
    Bytes out = ivf_header(plan, count);
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

// An Ogg Theora clip of flat grey frames at 25 frames a second, width and height multiples of 16.
inline Bytes encode_theora(const std::vector<int>& lumas, int width = 32, int height = 16) {
    // Only the frame size is set, so all other settings keep their defaults.
    platform::TheoraEncoding settings;
    settings.frame_width = width;
    settings.frame_height = height;
    Bytes out;
    std::string failure;
    platform::encode_theora(
        settings, static_cast<int>(lumas.size()),
        [&lumas](int frame, platform::TheoraPlanes& planes) {
            // The callback fills just the luma plane, choosing the grey by frame number.
            std::fill(planes.y.begin(), planes.y.end(), static_cast<unsigned char>(lumas[frame]));
        },
        out, failure);
    return out;
}

}  // namespace video_samples
