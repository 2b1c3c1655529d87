// varnwick-content-video: encodes frames drawn by the content generator as the engine's videos.
//
//     varnwick-content-video --frames FRAMES.rgba --size WxH --count N --rate FPS
//                            [--ogv OUT.ogv] [--ivf OUT.ivf] [--alpha-ivf OUT.ivf]
//
// FRAMES.rgba holds N frames of W x H pixels, four bytes each (red, green, blue, alpha), row by
// row. --ogv writes the colour as Ogg Theora, --ivf as VP8 in an IVF file, and --alpha-ivf the
// alpha as a grey VP8 video (alpha 0 is luma 16, alpha 255 luma 235), the companion that gives
// an IVF video its per-pixel alpha. W and H must be even, and multiples of 16 for Theora.
//
// The same frames give the same bytes on every run: one encoder thread, fixed settings, a fixed
// Ogg stream serial, and libvpx kept to its plain C code so the CPU's extensions don't matter.
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/theora_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Options {
    std::string frames, ogv, ivf, alpha_ivf;
    int width = 0, height = 0, count = 0, rate = 0;
};

// One frame as 4:2:0 planes, ITU-R BT.601 limited range.
struct Planes {
    std::vector<std::uint8_t> y, u, v;
};

int usage() {
    std::fprintf(stderr,
                 "usage: varnwick-content-video --frames FRAMES.rgba --size WxH --count N --rate FPS\n"
                 "                              [--ogv OUT.ogv] [--ivf OUT.ivf] [--alpha-ivf OUT.ivf]\n");
    return 2;
}

std::uint8_t clamp8(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The colour of the frame, or with alpha_only its alpha as grey.
Planes to_yuv(const std::uint8_t* rgba, int w, int h, bool alpha_only) {
    Planes p;
    p.y.resize(static_cast<std::size_t>(w) * h);
    p.u.assign(static_cast<std::size_t>(w / 2) * (h / 2), 128);
    p.v.assign(p.u.size(), 128);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* px = rgba + (static_cast<std::size_t>(y) * w + x) * 4;
            const int luma = alpha_only ? 16 + (px[3] * 219 + 127) / 255
                                        : ((66 * px[0] + 129 * px[1] + 25 * px[2] + 128) >> 8) + 16;
            p.y[static_cast<std::size_t>(y) * w + x] = clamp8(luma);
        }
    }
    if (alpha_only)
        return p;
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint8_t* px =
                        rgba + (static_cast<std::size_t>(2 * y + dy) * w + 2 * x + dx) * 4;
                    r += px[0];
                    g += px[1];
                    b += px[2];
                }
            }
            r = (r + 2) / 4;
            g = (g + 2) / 4;
            b = (b + 2) / 4;
            const std::size_t i = static_cast<std::size_t>(y) * (w / 2) + x;
            p.u[i] = clamp8(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            p.v[i] = clamp8(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
    return p;
}

void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

bool write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
        return false;
    }
    return true;
}

// VP8 in an IVF file with the frame count in the header. The time base is 1/(2 x rate) with
// frames two units apart: the engine takes a frame as lasting scale / (rate / 2) seconds.
bool encode_ivf(const Options& o, const std::vector<Planes>& frames, const std::string& path) {
    vpx_codec_enc_cfg_t cfg;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
        return false;
    cfg.g_w = static_cast<unsigned>(o.width);
    cfg.g_h = static_cast<unsigned>(o.height);
    cfg.g_timebase.num = 1;
    cfg.g_timebase.den = 2 * o.rate;
    cfg.g_threads = 1;
    cfg.g_lag_in_frames = 0;
    cfg.g_error_resilient = 0;
    cfg.rc_end_usage = VPX_CQ;
    cfg.rc_target_bitrate = 600;
    cfg.rc_min_quantizer = 2;
    cfg.rc_max_quantizer = 20;
    cfg.kf_mode = VPX_KF_AUTO;
    cfg.kf_max_dist = static_cast<unsigned>(o.rate);
    vpx_codec_ctx_t codec;
    if (vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
        std::fprintf(stderr, "%s: the VP8 encoder does not start\n", path.c_str());
        return false;
    }
    vpx_codec_control(&codec, VP8E_SET_CPUUSED, 0);
    vpx_codec_control(&codec, VP8E_SET_CQ_LEVEL, 6);
    vpx_image_t image;
    vpx_img_alloc(&image, VPX_IMG_FMT_I420, cfg.g_w, cfg.g_h, 1);
    Bytes body;
    std::uint32_t written = 0;
    bool ok = true;
    auto drain = [&] {
        vpx_codec_iter_t it = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &it)) {
            if (packet->kind != VPX_CODEC_CX_FRAME_PKT)
                continue;
            put32(body, static_cast<std::uint32_t>(packet->data.frame.sz));
            const auto pts = static_cast<std::uint64_t>(packet->data.frame.pts);
            put32(body, static_cast<std::uint32_t>(pts));
            put32(body, static_cast<std::uint32_t>(pts >> 32));
            const auto* data = static_cast<const std::uint8_t*>(packet->data.frame.buf);
            body.insert(body.end(), data, data + packet->data.frame.sz);
            ++written;
        }
    };
    for (std::size_t f = 0; f < frames.size() && ok; ++f) {
        const Planes& p = frames[f];
        for (int y = 0; y < o.height; ++y)
            std::memcpy(image.planes[0] + y * image.stride[0], &p.y[static_cast<std::size_t>(y) * o.width],
                        static_cast<std::size_t>(o.width));
        for (int y = 0; y < o.height / 2; ++y) {
            std::memcpy(image.planes[1] + y * image.stride[1],
                        &p.u[static_cast<std::size_t>(y) * (o.width / 2)],
                        static_cast<std::size_t>(o.width / 2));
            std::memcpy(image.planes[2] + y * image.stride[2],
                        &p.v[static_cast<std::size_t>(y) * (o.width / 2)],
                        static_cast<std::size_t>(o.width / 2));
        }
        ok = vpx_codec_encode(&codec, &image, static_cast<vpx_codec_pts_t>(2 * f), 2, 0,
                              VPX_DL_GOOD_QUALITY) == VPX_CODEC_OK;
        drain();
    }
    ok = ok && vpx_codec_encode(&codec, nullptr, -1, 1, 0, VPX_DL_GOOD_QUALITY) == VPX_CODEC_OK;
    drain();
    vpx_img_free(&image);
    vpx_codec_destroy(&codec);
    if (!ok || written != frames.size()) {
        std::fprintf(stderr, "%s: the VP8 encoder failed\n", path.c_str());
        return false;
    }
    Bytes out{'D', 'K', 'I', 'F'};
    put16(out, 0);
    put16(out, 32);
    out.insert(out.end(), {'V', 'P', '8', '0'});
    put16(out, static_cast<unsigned>(o.width));
    put16(out, static_cast<unsigned>(o.height));
    put32(out, static_cast<std::uint32_t>(2 * o.rate));
    put32(out, 1);
    put32(out, written);
    put32(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return write_file(path, out);
}

// Ogg Theora, one stream with a fixed serial number; pages end where they fill up.
bool encode_theora(const Options& o, const std::vector<Planes>& frames, const std::string& path) {
    platform::TheoraEncoding settings;
    settings.frame_width = o.width;
    settings.frame_height = o.height;
    settings.colorspace = TH_CS_ITU_REC_470BG;
    settings.quality = 48;
    settings.frames_per_second = o.rate;
    settings.serial = 0x5661726E;
    settings.frames_per_page = 0;
    Bytes out;
    std::string failure;
    const bool ok = platform::encode_theora(
        settings, static_cast<int>(frames.size()),
        [&frames](int f, platform::TheoraPlanes& planes) {
            const Planes& p = frames[static_cast<std::size_t>(f)];
            planes.y = p.y;
            planes.cb = p.u;
            planes.cr = p.v;
        },
        out, failure);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), failure.c_str());
        return false;
    }
    return write_file(path, out);
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--frames")
            o.frames = value;
        else if (key == "--ogv")
            o.ogv = value;
        else if (key == "--ivf")
            o.ivf = value;
        else if (key == "--alpha-ivf")
            o.alpha_ivf = value;
        else if (key == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &o.width, &o.height) != 2)
                return false;
        } else if (key == "--count")
            o.count = std::atoi(value.c_str());
        else if (key == "--rate")
            o.rate = std::atoi(value.c_str());
        else
            return false;
    }
    return argc % 2 == 1 && !o.frames.empty() && o.width > 0 && o.height > 0 && o.width % 2 == 0 &&
           o.height % 2 == 0 && o.width <= 4096 && o.height <= 4096 && o.count > 0 && o.count <= 10000 &&
           o.rate > 0 && o.rate <= 120 && (o.ogv.empty() || (o.width % 16 == 0 && o.height % 16 == 0));
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o))
        return usage();
    setenv("VPX_SIMD_CAPS_MASK", "0", 1);  // libvpx reads it when the encoder starts

    std::ifstream in(o.frames, std::ios::binary);
    const Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t frame_bytes = static_cast<std::size_t>(o.width) * o.height * 4;
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "%s: cannot be read\n", o.frames.c_str());
        return 1;
    }
    if (raw.size() != frame_bytes * static_cast<std::size_t>(o.count)) {
        std::fprintf(stderr, "%s: %zu bytes, %d frames of %dx%d need %zu\n", o.frames.c_str(), raw.size(),
                     o.count, o.width, o.height, frame_bytes * static_cast<std::size_t>(o.count));
        return 1;
    }
    std::vector<Planes> colour, alpha;
    for (int f = 0; f < o.count; ++f) {
        const std::uint8_t* frame = raw.data() + frame_bytes * static_cast<std::size_t>(f);
        colour.push_back(to_yuv(frame, o.width, o.height, false));
        if (!o.alpha_ivf.empty())
            alpha.push_back(to_yuv(frame, o.width, o.height, true));
    }
    bool ok = true;
    if (!o.ogv.empty())
        ok = encode_theora(o, colour, o.ogv) && ok;
    if (!o.ivf.empty())
        ok = encode_ivf(o, colour, o.ivf) && ok;
    if (!o.alpha_ivf.empty())
        ok = encode_ivf(o, alpha, o.alpha_ivf) && ok;
    return ok ? 0 : 1;
}
