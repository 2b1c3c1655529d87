// The Theora video kit over libtheora and libogg.
//
// Opening a clip reads the whole source once: the three Theora headers, and for every packet of
// the Theora stream the byte position of the page it begins on and whether it is a keyframe.
// That index gives the exact frame count (so the duration) and lets a seek start reading at the
// page where the keyframe before the target begins. The worker thread owns each clip's decoder
// and reads its source; the clip's clock, flags and frame queue are shared under the clip's
// mutex.

#include "platform/theora.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include "platform/shared_library.h"
#include "platform/types.h"

namespace platform {

namespace {

constexpr int kDefaultPrecached = 16;
constexpr int kMaxPrecached = 256;
// Pictures beyond this many pixels a side are refused.
constexpr std::uint64_t kMaxSide = 16384;
// A clip of n bytes may declare at most n × kPixelsPerByte pixels a frame (plus a megapixel):
// its setup header alone takes kilobytes, and a forged header must not make the decoder
// allocate frames the data could never fill.
constexpr std::uint64_t kPixelsPerByte = 1024;
constexpr std::uint64_t kPixelAllowance = 1u << 20;
constexpr int kReadChunk = 4096;

// libtheoradec and libogg, opened when the first clip is made rather than linked with the program:
// the decoder as the system builds it brings a drawing library and the X libraries with it, a
// dozen shared objects that a start without video would map and relocate for nothing.
#define PLATFORM_THEORA_FUNCTIONS(X) \
    X(th_comment_clear)              \
    X(th_comment_init)               \
    X(th_decode_alloc)               \
    X(th_decode_free)                \
    X(th_decode_headerin)            \
    X(th_decode_packetin)            \
    X(th_decode_ycbcr_out)           \
    X(th_info_clear)                 \
    X(th_info_init)                  \
    X(th_packet_iskeyframe)          \
    X(th_setup_free)
#define PLATFORM_OGG_FUNCTIONS(X) \
    X(ogg_page_bos)               \
    X(ogg_page_continued)         \
    X(ogg_page_serialno)          \
    X(ogg_stream_clear)           \
    X(ogg_stream_init)            \
    X(ogg_stream_packetout)       \
    X(ogg_stream_pagein)          \
    X(ogg_stream_reset_serialno)  \
    X(ogg_sync_buffer)            \
    X(ogg_sync_clear)             \
    X(ogg_sync_init)              \
    X(ogg_sync_pageout)           \
    X(ogg_sync_pageseek)          \
    X(ogg_sync_reset)             \
    X(ogg_sync_wrote)

struct VideoLibraries {
#define PLATFORM_VIDEO_SLOT(function) decltype(&::function) function = nullptr;
    PLATFORM_THEORA_FUNCTIONS(PLATFORM_VIDEO_SLOT)
    PLATFORM_OGG_FUNCTIONS(PLATFORM_VIDEO_SLOT)
#undef PLATFORM_VIDEO_SLOT
};

const LoadedFunctions<VideoLibraries>& video_libraries() {
    static const auto functions = [] {
        static SharedLibrary theora("libtheoradec.so.1"), ogg("libogg.so.0");
        LoadedFunctions<VideoLibraries> loaded;
#define PLATFORM_VIDEO_FIND(library, function) library.find(#function, loaded.functions.function);
#define PLATFORM_THEORA_FIND(function) PLATFORM_VIDEO_FIND(theora, function)
#define PLATFORM_OGG_FIND(function) PLATFORM_VIDEO_FIND(ogg, function)
        PLATFORM_THEORA_FUNCTIONS(PLATFORM_THEORA_FIND)
        PLATFORM_OGG_FUNCTIONS(PLATFORM_OGG_FIND)
#undef PLATFORM_OGG_FIND
#undef PLATFORM_THEORA_FIND
#undef PLATFORM_VIDEO_FIND
        loaded.error = !theora.error().empty() ? theora.error() : ogg.error();
        return loaded;
    }();
    return functions;
}

// The functions, once create_clip found them all.
const VideoLibraries& video() {
    return video_libraries().functions;
}

void report(const std::string& text) {
    platform::diagnostic(("video: " + text).c_str());
}

// BT.601 limited range in fixed point: luma 16..235 and chroma 16..240 to full-range RGB.
struct YuvTables {
    std::array<int, 256> rv{}, gu{}, gv{}, bu{};
    std::array<std::uint8_t, 256 + 512> clamp{};  // indexed by value + 256
    YuvTables() {
        for (int i = 0; i < 256; ++i) {
            rv[i] = (89858 * (i - 128) + 32768) >> 16;
            gu[i] = -22014 * (i - 128) + 32768;
            gv[i] = -45773 * (i - 128);
            bu[i] = (113618 * (i - 128) + 32768) >> 16;
        }
        for (int j = -256; j < 512; ++j) {
            const long t = 76283L * (j - 16) + 32768;
            clamp[j + 256] = static_cast<std::uint8_t>(t < 0 ? 0 : t >= 16777216 ? 255 : t >> 16);
        }
    }
    std::uint8_t level(int j) const { return clamp[std::clamp(j, -256, 511) + 256]; }
};

const YuvTables& yuv() {
    static const YuvTables tables;
    return tables;
}

}  // namespace

namespace detail {
std::uint8_t theora_alpha_from_luma(int luma) {
    return yuv().level(luma);
}
}  // namespace detail

// ---- data sources ----

TheoraMemoryDataSource::TheoraMemoryDataSource(std::vector<std::uint8_t> bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)) {}

int TheoraMemoryDataSource::read(void* buffer, int count) {
    if (count <= 0 || position_ >= bytes_.size())
        return 0;
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), bytes_.size() - position_));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<int>(n);
}

void TheoraMemoryDataSource::seek(std::uint64_t position) {
    position_ = std::min<std::uint64_t>(position, bytes_.size());
}

// ---- the clip's state ----

struct TheoraVideoClip::State {
    // Set at creation, then constant.
    std::unique_ptr<TheoraDataSource> source;
    std::string name;
    th_info info{};
    th_setup_info* setup = nullptr;
    int serial = 0;
    int header_packets = 0;
    // Where packet i of the Theora stream begins: the page's byte position and how many packets
    // that begin earlier on the same page come out before it.
    struct PacketStart {
        std::uint64_t page_offset;
        int skip;
    };
    std::vector<PacketStart> packets;  // every packet of the stream, headers included
    std::vector<int> keyframes;        // frame numbers of the keyframes, ascending
    int frames = 0;
    double fps = 0;
    int width = 0, height = 0;
    int precached = kDefaultPrecached;
    int stride = 0;
    std::function<void()> wake;  // tells the worker there is work

    // Worker only.
    th_dec_ctx* decoder = nullptr;
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    int next_frame_number = 0;  // of the next packet out
    int skip_packets = 0;       // packets to pass over after a seek before the keyframe's
    int show_from = 0;          // frames before this one are decoded but not queued
    int decode_iteration = 0;
    int frames_this_pass = 0;  // frames decoded since the last seek or restart

    // Shared under mutex.
    mutable std::mutex mutex;
    std::deque<std::unique_ptr<TheoraVideoFrame>> queue;
    double time = 0;
    int iteration = 0;
    bool paused = false;
    bool done = false;
    bool auto_restart = false;
    bool at_end = false;    // the worker decoded the last frame (without auto-restart)
    int end_iteration = 0;  // the pass that reached the end
    int mode = kTheoraOutputBgrx;
    std::uint64_t generation = 0;
    bool seek_pending = true;  // the worker starts by seeking to the first frame
    int seek_frame = 0;
    int seek_iteration = 0;

    ~State() {
        if (decoder)
            video().th_decode_free(decoder);
        if (setup)
            video().th_setup_free(setup);
        video().th_info_clear(&info);
        video().ogg_stream_clear(&stream);
        video().ogg_sync_clear(&sync);
    }

    bool wants_work() const {
        std::lock_guard lock(mutex);
        return seek_pending || (!at_end && static_cast<int>(queue.size()) < precached);
    }

    // Under mutex: a new decoding position; queued frames go.
    void request_seek_locked(int frame, int iter) {
        queue.clear();
        ++generation;
        seek_pending = true;
        seek_frame = std::clamp(frame, 0, std::max(frames - 1, 0));
        seek_iteration = iter;
        at_end = false;
    }

    // Worker: the next page of the Theora stream into the stream state; false at the end.
    bool pump_page() {
        ogg_page page;
        for (;;) {
            const int got = video().ogg_sync_pageout(&sync, &page);
            if (got == 1) {
                if (video().ogg_page_serialno(&page) != serial)
                    continue;
                video().ogg_stream_pagein(&stream, &page);
                return true;
            }
            if (got < 0)
                continue;  // bytes skipped to resynchronise
            char* buffer = video().ogg_sync_buffer(&sync, kReadChunk);
            if (!buffer)
                return false;
            const int n = source->read(buffer, kReadChunk);
            if (n <= 0)
                return false;
            video().ogg_sync_wrote(&sync, n);
        }
    }

    // Worker: the next whole packet, or false at the end of the source.
    bool next_packet(ogg_packet& packet) {
        for (;;) {
            const int got = video().ogg_stream_packetout(&stream, &packet);
            if (got == 1)
                return true;
            if (got < 0)
                continue;  // a gap in the data
            if (!pump_page())
                return false;
        }
    }

    // Worker: starts reading at the keyframe at or before the frame.
    void start_at(int frame) {
        const auto it = std::upper_bound(keyframes.begin(), keyframes.end(), frame);
        const int keyframe = it == keyframes.begin() ? 0 : *(it - 1);
        const std::size_t index = static_cast<std::size_t>(header_packets + keyframe);
        const PacketStart start = index < packets.size() ? packets[index] : PacketStart{0, 0};
        source->seek(start.page_offset);
        video().ogg_sync_reset(&sync);
        video().ogg_stream_reset_serialno(&stream, serial);
        skip_packets = start.skip;
        next_frame_number = keyframe;
        show_from = frame;
        frames_this_pass = 0;
        if (index >= packets.size()) {
            // No index (nothing decodable): read from the start, past the headers.
            next_frame_number = -header_packets;
            skip_packets = 0;
        }
    }

    // Worker: one step of work. Decodes one frame (queued when due to be shown).
    void work() {
        std::uint64_t gen;
        int output;
        {
            std::lock_guard lock(mutex);
            if (seek_pending) {
                seek_pending = false;
                decode_iteration = seek_iteration;
                const int target = seek_frame;
                gen = generation;
                // Seeking touches only worker state.
                start_at(target);
            }
            gen = generation;
            output = mode;
            if (at_end || static_cast<int>(queue.size()) >= precached)
                return;
        }

        ogg_packet packet;
        bool have = false;
        while (!have) {
            if (!next_packet(packet))
                break;
            if (skip_packets > 0) {
                --skip_packets;
                continue;
            }
            if (next_frame_number < 0 || (packet.bytes > 0 && (packet.packet[0] & 0x80))) {
                ++next_frame_number;  // a header packet
                continue;
            }
            have = true;
        }
        if (!have) {
            // The end of the stream: wrap or stop.
            std::lock_guard lock(mutex);
            if (gen != generation)
                return;
            // A pass that decoded nothing would only start over and over: stop instead.
            if (auto_restart && frames > 0 && frames_this_pass > 0) {
                seek_pending = true;
                seek_frame = 0;
                seek_iteration = decode_iteration + 1;
            } else {
                at_end = true;
                end_iteration = decode_iteration;
            }
            return;
        }
        const int number = next_frame_number++;
        ++frames_this_pass;
        const int result = video().th_decode_packetin(decoder, &packet, nullptr);
        if (number < show_from)
            return;
        auto frame = std::make_unique<TheoraVideoFrame>();
        frame->number = number;
        frame->time = number / fps;
        frame->iteration = decode_iteration;
        frame->width = width;
        frame->height = height;
        frame->stride = stride;
        frame->pixels.assign(static_cast<std::size_t>(stride) * height, 0);
        th_ycbcr_buffer planes;
        if ((result == 0 || result == TH_DUPFRAME) && video().th_decode_ycbcr_out(decoder, planes) == 0) {
            convert(planes, output, *frame);
        } else {
            convert_blank(output, *frame);
        }
        std::lock_guard lock(mutex);
        if (gen != generation || output != mode)
            return;  // a seek or a new layout came in between
        queue.push_back(std::move(frame));
    }

    void convert(const th_ycbcr_buffer planes, int output, TheoraVideoFrame& frame) const {
        const YuvTables& t = yuv();
        const int xshift = planes[1].width < planes[0].width ? 1 : 0;
        const int yshift = planes[1].height < planes[0].height ? 1 : 0;
        const int x0 = static_cast<int>(info.pic_x);
        const int y0 = static_cast<int>(info.pic_y);
        for (int y = 0; y < height; ++y) {
            const int fy = std::min(y0 + y, planes[0].height - 1);
            const int cy = std::min(fy >> yshift, planes[1].height - 1);
            const unsigned char* luma = planes[0].data + static_cast<std::ptrdiff_t>(fy) * planes[0].stride;
            const unsigned char* cb = planes[1].data + static_cast<std::ptrdiff_t>(cy) * planes[1].stride;
            const unsigned char* cr = planes[2].data + static_cast<std::ptrdiff_t>(cy) * planes[2].stride;
            std::uint8_t* out = frame.pixels.data() + static_cast<std::ptrdiff_t>(y) * frame.stride;
            for (int x = 0; x < width; ++x, out += 4) {
                const int fx = std::min(x0 + x, planes[0].width - 1);
                const int lv = luma[fx];
                if (output == kTheoraOutputWhiteAlpha) {
                    out[0] = out[1] = out[2] = 255;
                    out[3] = t.level(lv);
                    continue;
                }
                const int cx = std::min(fx >> xshift, planes[1].width - 1);
                const int u = cb[cx], v = cr[cx];
                out[0] = t.level(lv + t.bu[u]);
                out[1] = t.level(lv + ((t.gu[u] + t.gv[v]) >> 16));
                out[2] = t.level(lv + t.rv[v]);
                out[3] = 255;
            }
        }
    }

    void convert_blank(int output, TheoraVideoFrame& frame) const {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* out = frame.pixels.data() + static_cast<std::ptrdiff_t>(y) * frame.stride;
            for (int x = 0; x < width; ++x, out += 4) {
                out[0] = out[1] = out[2] = output == kTheoraOutputWhiteAlpha ? 255 : 0;
                out[3] = output == kTheoraOutputWhiteAlpha ? 0 : 255;
            }
        }
    }
};

namespace {

// Reads the headers and indexes the packets; false with a reason when the source holds no
// playable Theora stream.
bool index_source(TheoraVideoClip::State& s, std::string& why) {
    TheoraDataSource& source = *s.source;
    source.seek(0);
    const std::uint64_t size = source.size();
    ogg_sync_state sync;
    video().ogg_sync_init(&sync);
    th_comment comment;
    video().th_comment_init(&comment);
    video().th_info_init(&s.info);
    bool found = false;         // a Theora stream's first page was seen
    bool headers_done = false;  // its three headers were read
    ogg_stream_state theora{};
    std::uint64_t offset = 0;  // byte position of the next page in the source
    bool failed = false;

    auto finish = [&](bool ok) {
        if (found)
            video().ogg_stream_clear(&theora);
        video().th_comment_clear(&comment);
        video().ogg_sync_clear(&sync);
        return ok;
    };

    ogg_page page;
    for (;;) {
        const long got = video().ogg_sync_pageseek(&sync, &page);
        if (got == 0) {
            char* buffer = video().ogg_sync_buffer(&sync, kReadChunk);
            const int n = buffer ? source.read(buffer, kReadChunk) : 0;
            if (n <= 0)
                break;
            video().ogg_sync_wrote(&sync, n);
            continue;
        }
        if (got < 0) {
            offset += static_cast<std::uint64_t>(-got);
            continue;
        }
        const std::uint64_t page_offset = offset;
        offset += static_cast<std::uint64_t>(got);
        const int serial = video().ogg_page_serialno(&page);
        if (!found) {
            if (!video().ogg_page_bos(&page))
                continue;
            ogg_stream_state probe;
            video().ogg_stream_init(&probe, serial);
            video().ogg_stream_pagein(&probe, &page);
            ogg_packet packet;
            th_info probe_info;
            th_comment probe_comment;
            video().th_info_init(&probe_info);
            video().th_comment_init(&probe_comment);
            th_setup_info* setup = nullptr;
            if (video().ogg_stream_packetout(&probe, &packet) == 1 &&
                video().th_decode_headerin(&probe_info, &probe_comment, &setup, &packet) > 0) {
                // The Theora stream: index it from its first page on.
                found = true;
                s.serial = serial;
                video().ogg_stream_init(&theora, serial);
            }
            if (setup)
                video().th_setup_free(setup);
            video().th_info_clear(&probe_info);
            video().th_comment_clear(&probe_comment);
            video().ogg_stream_clear(&probe);
            if (!found)
                continue;
        }
        if (serial != s.serial)
            continue;

        // Which packets begin on this page: one at its start unless it continues a packet, and
        // one after every lacing value below 255 but the last.
        const unsigned char* header = page.header;
        const int segments =
            page.header_len > 26 ? std::min<int>(header[26], static_cast<int>(page.header_len) - 27) : 0;
        int begins = segments > 0 && !video().ogg_page_continued(&page) ? 1 : 0;
        for (int i = 0; i + 1 < segments; ++i)
            begins += header[27 + i] < 255;
        for (int i = 0; i < begins; ++i)
            s.packets.push_back({page_offset, i});

        video().ogg_stream_pagein(&theora, &page);
        ogg_packet packet;
        int got_packet;
        while ((got_packet = video().ogg_stream_packetout(&theora, &packet)) != 0) {
            if (got_packet < 0)
                continue;
            if (!headers_done) {
                const int r = video().th_decode_headerin(&s.info, &comment, &s.setup, &packet);
                if (r > 0) {
                    ++s.header_packets;
                    continue;
                }
                if (r < 0 || !s.setup) {
                    why = "damaged Theora headers";
                    failed = true;
                    break;
                }
                headers_done = true;
            }
            if (packet.bytes > 0 && (packet.packet[0] & 0x80))
                continue;  // a stray header
            if (video().th_packet_iskeyframe(&packet) == 1)
                s.keyframes.push_back(s.frames);
            ++s.frames;
        }
        if (failed)
            break;
    }
    if (failed)
        return finish(false);
    if (!found) {
        why = "no Theora stream";
        return finish(false);
    }
    if (!s.setup || s.header_packets < 3) {
        why = "the Theora headers are incomplete";
        return finish(false);
    }
    const th_info& info = s.info;
    if (info.pic_width == 0 || info.pic_height == 0 || info.frame_width == 0 || info.frame_height == 0 ||
        info.fps_numerator == 0 || info.fps_denominator == 0) {
        why = "a picture of no size or no frame rate";
        return finish(false);
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(info.frame_width) * info.frame_height;
    if (info.pic_width > kMaxSide || info.pic_height > kMaxSide || info.frame_width > kMaxSide ||
        info.frame_height > kMaxSide || pixels > size * kPixelsPerByte + kPixelAllowance) {
        why = "a picture larger than the clip can hold";
        return finish(false);
    }
    if (s.frames == 0) {
        why = "no frames";
        return finish(false);
    }
    return finish(true);
}

}  // namespace

// ---- the manager ----

struct TheoraVideoManager::Shared {
    std::mutex mutex;
    std::condition_variable wake;      // the worker waits here for work
    std::condition_variable released;  // destroy_clip waits here for the worker to let go
    std::vector<TheoraVideoClip*> clips;
    std::size_t cursor = 0;  // where the round robin goes on
    TheoraVideoClip* busy = nullptr;
    bool quit = false;
    std::thread worker;

    void notify() {
        std::lock_guard lock(mutex);
        wake.notify_all();
    }

    void run() {
        std::unique_lock lock(mutex);
        while (!quit) {
            // Round robin over the clips that want work.
            TheoraVideoClip* chosen = nullptr;
            for (std::size_t tried = 0; tried < clips.size() && !chosen; ++tried) {
                TheoraVideoClip* clip = clips[cursor++ % clips.size()];
                if (clip->state_->wants_work())
                    chosen = clip;
            }
            if (!chosen) {
                wake.wait(lock);
                continue;
            }
            busy = chosen;
            lock.unlock();
            chosen->state_->work();
            lock.lock();
            busy = nullptr;
            released.notify_all();
        }
    }
};

namespace {
std::mutex g_instance_mutex;
TheoraVideoManager* g_instance = nullptr;
}  // namespace

TheoraVideoManager::TheoraVideoManager() : shared_(std::make_shared<Shared>()) {
    Shared* shared = shared_.get();
    shared_->worker = std::thread([shared] { shared->run(); });
    std::lock_guard lock(g_instance_mutex);
    if (!g_instance)
        g_instance = this;
}

TheoraVideoManager::~TheoraVideoManager() {
    {
        std::lock_guard lock(g_instance_mutex);
        if (g_instance == this)
            g_instance = nullptr;
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
        shared_->wake.notify_all();
    }
    shared_->worker.join();
    for (TheoraVideoClip* clip : shared_->clips)
        delete clip;
    shared_->clips.clear();
}

TheoraVideoManager* TheoraVideoManager::instance() {
    std::lock_guard lock(g_instance_mutex);
    return g_instance;
}

TheoraVideoClip* TheoraVideoManager::create_clip(std::unique_ptr<TheoraDataSource> source, int output_mode,
                                                 int precached_frames, int frame_stride) {
    if (!source)
        return nullptr;
    if (!video_libraries().table()) {
        report(source->name() + ": " + video_libraries().error);
        return nullptr;
    }
    auto state = std::make_unique<TheoraVideoClip::State>();
    state->name = source->name();
    state->source = std::move(source);
    video().ogg_sync_init(&state->sync);
    video().ogg_stream_init(&state->stream, 0);
    std::string why;
    if (!index_source(*state, why)) {
        report(state->name + ": " + why);
        return nullptr;
    }
    state->decoder = video().th_decode_alloc(&state->info, state->setup);
    if (!state->decoder) {
        report(state->name + ": the decoder refused the headers");
        return nullptr;
    }
    state->fps = static_cast<double>(state->info.fps_numerator) / state->info.fps_denominator;
    state->width = static_cast<int>(state->info.pic_width);
    state->height = static_cast<int>(state->info.pic_height);
    state->precached = precached_frames > 0 ? std::min(precached_frames, kMaxPrecached) : kDefaultPrecached;
    state->stride = std::max(frame_stride, state->width * 4);
    state->mode = output_mode == kTheoraOutputWhiteAlpha ? kTheoraOutputWhiteAlpha : kTheoraOutputBgrx;
    Shared* shared = shared_.get();
    state->wake = [shared] { shared->notify(); };
    auto* clip = new TheoraVideoClip(std::move(state));
    {
        std::lock_guard lock(shared_->mutex);
        shared_->clips.push_back(clip);
        shared_->wake.notify_all();
    }
    return clip;
}

void TheoraVideoManager::destroy_clip(TheoraVideoClip* clip) {
    {
        std::unique_lock lock(shared_->mutex);
        auto it = std::find(shared_->clips.begin(), shared_->clips.end(), clip);
        if (it == shared_->clips.end())
            return;
        shared_->clips.erase(it);
        shared_->released.wait(lock, [&] { return shared_->busy != clip; });
    }
    delete clip;
}

// ---- the clip ----

TheoraVideoClip::TheoraVideoClip(std::unique_ptr<State> state) : state_(std::move(state)) {}
TheoraVideoClip::~TheoraVideoClip() = default;

const std::string& TheoraVideoClip::name() const {
    return state_->name;
}
int TheoraVideoClip::width() const {
    return state_->width;
}
int TheoraVideoClip::height() const {
    return state_->height;
}
double TheoraVideoClip::fps() const {
    return state_->fps;
}
int TheoraVideoClip::frame_count() const {
    return state_->frames;
}
double TheoraVideoClip::duration() const {
    return state_->frames / state_->fps;
}
int TheoraVideoClip::frame_duration_ms() const {
    return std::max(1, static_cast<int>(std::lround(1000.0 / state_->fps)));
}
int TheoraVideoClip::precached_frames() const {
    return state_->precached;
}

int TheoraVideoClip::ready_frames() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->queue.size());
}

TheoraVideoFrame* TheoraVideoClip::next_frame() {
    State& s = *state_;
    TheoraVideoFrame* result = nullptr;
    {
        std::lock_guard lock(s.mutex);
        // Due: decoded in an earlier pass of a wrapping clip, or at or before the clock.
        auto due = [&](const TheoraVideoFrame& f) {
            return f.iteration < s.iteration ||
                   (f.iteration == s.iteration && (s.done || f.time <= s.time + 1e-9));
        };
        while (s.queue.size() >= 2 && due(*s.queue[1]))
            s.queue.pop_front();
        if (!s.queue.empty() && due(*s.queue.front()))
            result = s.queue.front().get();
    }
    s.wake();
    return result;
}

void TheoraVideoClip::pop_frame() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->queue.empty())
            state_->queue.pop_front();
    }
    state_->wake();
}

double TheoraVideoClip::time_position() const {
    std::lock_guard lock(state_->mutex);
    return state_->time;
}

void TheoraVideoClip::advance(double seconds) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.paused || s.done || !(seconds > 0) || !std::isfinite(seconds))
        return;
    const double length = s.frames / s.fps;
    s.time += seconds;
    if (s.time < length)
        return;
    if (s.auto_restart) {
        const double wraps = std::floor(s.time / length);
        s.time -= wraps * length;
        s.iteration += static_cast<int>(std::min(wraps, 1e6));
    } else {
        s.time = length;
        s.done = true;
    }
}

void TheoraVideoClip::seek(double seconds) {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        const double length = s.frames / s.fps;
        if (!std::isfinite(seconds) || seconds < 0)
            seconds = 0;
        if (seconds >= length)
            seconds = s.auto_restart ? std::fmod(seconds, length) : length;
        s.time = seconds;
        s.done = false;
        s.request_seek_locked(static_cast<int>(std::floor(seconds * s.fps + 1e-9)), s.iteration);
    }
    s.wake();
}

void TheoraVideoClip::play() {
    bool restart = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->paused = false;
        restart = state_->done;
    }
    if (restart)
        seek(0);
    state_->wake();
}

void TheoraVideoClip::pause() {
    std::lock_guard lock(state_->mutex);
    state_->paused = true;
}

void TheoraVideoClip::stop() {
    pause();
    seek(0);
}

bool TheoraVideoClip::is_paused() const {
    std::lock_guard lock(state_->mutex);
    return state_->paused;
}

bool TheoraVideoClip::is_done() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

void TheoraVideoClip::set_auto_restart(bool on) {
    {
        std::lock_guard lock(state_->mutex);
        state_->auto_restart = on;
        // A clip whose worker stopped at the end goes on wrapping.
        if (on && state_->at_end) {
            state_->at_end = false;
            state_->seek_pending = true;
            state_->seek_frame = 0;
            state_->seek_iteration = state_->end_iteration + 1;
        }
    }
    state_->wake();
}

bool TheoraVideoClip::auto_restart() const {
    std::lock_guard lock(state_->mutex);
    return state_->auto_restart;
}

void TheoraVideoClip::set_output_mode(int mode) {
    State& s = *state_;
    mode = mode == kTheoraOutputWhiteAlpha ? kTheoraOutputWhiteAlpha : kTheoraOutputBgrx;
    {
        std::lock_guard lock(s.mutex);
        if (mode == s.mode)
            return;
        s.mode = mode;
        // The frames waiting are in the old layout: decode them again from the clock on.
        if (!s.queue.empty() || !s.at_end) {
            const int first = s.queue.empty() ? static_cast<int>(std::floor(s.time * s.fps + 1e-9))
                                              : s.queue.front()->number;
            const int iter = s.queue.empty() ? s.iteration : s.queue.front()->iteration;
            s.request_seek_locked(first, iter);
        }
    }
    s.wake();
}

int TheoraVideoClip::output_mode() const {
    std::lock_guard lock(state_->mutex);
    return state_->mode;
}

}  // namespace platform
