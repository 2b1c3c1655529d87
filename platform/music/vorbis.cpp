// The Ogg Vorbis decoder: libvorbisfile (opened at the first Ogg Vorbis track) reading from
// memory.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/music/decoders.h"
#include "platform/vorbisfile.h"

namespace platform::detail {

namespace {

// Turns an Ogg Vorbis stream held in memory into interleaved float samples of at most two
// channels. open_vorbis checks the bytes, moves them into a decoder and opens it; the library then
// pulls its data through the read, seek and tell callbacks, which share one buffer and one
// position. That position never passes the end of the buffer. Seeking and reading frames need a
// successful open first, since that sets the library pointer they call through.
struct VorbisMemory {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

size_t vorbis_read(void* target, size_t size, size_t count, void* source) {
    auto* m = static_cast<VorbisMemory*>(source);
    if (size == 0)
        return 0;
    // Whole items only: with 10 bytes left, size 4 and count 5, two items (8 bytes) are copied and
    // 2 bytes stay unread. The subtraction cannot wrap because the position stays within the
    // buffer.
    const size_t items = std::min(count, (m->bytes.size() - m->at) / size);
    if (items)
        std::memcpy(target, m->bytes.data() + m->at, items * size);
    m->at += items * size;
    return items;
}

int vorbis_seek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<VorbisMemory*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(m->at);
    if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(m->bytes.size());
    // Bounding the offset by the buffer size first keeps the sum below from overflowing. In a
    // buffer of 100 bytes at position 40, a move of -50 from there passes this test but gives -10,
    // so it is refused and the position stays at 40.
    if (offset > static_cast<ogg_int64_t>(m->bytes.size()) ||
        offset < -static_cast<ogg_int64_t>(m->bytes.size()))
        return -1;
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(m->bytes.size()))
        return -1;
    m->at = static_cast<std::size_t>(target);
    return 0;
}

long vorbis_tell(void* source) {
    return static_cast<long>(static_cast<VorbisMemory*>(source)->at);
}

class VorbisDecoder final : public Decoder {
public:
    explicit VorbisDecoder(std::vector<std::uint8_t> bytes) { memory_.bytes = std::move(bytes); }
    ~VorbisDecoder() override {
        // Set only once the library has opened the stream, so a decoder whose open failed has
        // nothing to clear.
        if (open_)
            vorbis_->ov_clear(&file_);
    }

    bool open(std::string* error) {
        vorbis_ = vorbisfile_library();
        if (!vorbis_) {
            if (error)
                *error = vorbisfile_library_error();
            return false;
        }
        // No close callback: the bytes belong to the decoder, not to the library. The library
        // keeps the address of memory_, so the decoder must not be moved while the stream is open.
        const ov_callbacks callbacks{vorbis_read, vorbis_seek, nullptr, vorbis_tell};
        if (vorbis_->ov_open_callbacks(&memory_, &file_, nullptr, 0, callbacks) != 0) {
            if (error)
                *error = "not an Ogg Vorbis stream";
            return false;
        }
        open_ = true;
        const vorbis_info* info = vorbis_->ov_info(&file_, -1);
        if (!info || info->channels < 1 || info->rate <= 0 || info->rate > 384000) {
            if (error)
                *error = "Ogg Vorbis stream without channels or rate";
            return false;
        }
        source_channels_ = info->channels;
        rate_ = static_cast<int>(info->rate);
        const ogg_int64_t total = vorbis_->ov_pcm_total(&file_, -1);
        // A negative total is an error code; it becomes 0, which seek takes as an unknown length
        // and then leaves the range check to the library.
        length_ = total > 0 ? static_cast<std::uint64_t>(total) : 0;
        return true;
    }

    // A stream of six channels reports two, and read delivers its first two without mixing in the
    // rest.
    int channels() const override { return std::min(source_channels_, 2); }
    int rate() const override { return rate_; }
    std::uint64_t length() const override { return length_; }

    bool seek(std::uint64_t frame) override {
        if (length_ && frame > length_)
            return false;
        return vorbis_->ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame)) == 0;
    }

    std::size_t read(float* out, std::size_t frames) override {
        const int width = channels();
        std::size_t done = 0;
        int failures = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            const long got = vorbis_->ov_read_float(
                &file_, &pcm, static_cast<int>(std::min<std::size_t>(frames - done, 4096)), &section);
            // Holes are counted over the whole call, not in a row: the eighth falls through to the
            // test below and ends the read with the frames gathered so far.
            if (got == OV_HOLE && ++failures < 8)
                continue;  // a gap in the data: read on
            if (got <= 0)
                break;
            // A chained stream may change its layout; keep to the channels it has now.
            const vorbis_info* info = vorbis_->ov_info(&file_, -1);
            const int have = info ? std::min(info->channels, width) : 0;
            for (long i = 0; i < got; ++i) {
                for (int c = 0; c < width; ++c) {
                    const float v = pcm[std::min(c, have - 1)][i];
                    // The library gives one array per channel; here they are interleaved. With
                    // done 10, i 2, width 2 and c 1 the sample lands at index 25.
                    out[(done + static_cast<std::size_t>(i)) * width + c] =
                        std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
                }
            }
            if (have < 1)
                return done;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    const VorbisFileLibrary* vorbis_ = nullptr;
    VorbisMemory memory_;
    OggVorbis_File file_{};
    bool open_ = false;
    int source_channels_ = 0;
    int rate_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> open_vorbis(std::vector<std::uint8_t> bytes, std::string* error) {
    // A track cut short would play its first part and start again as if it had ended.
    if (!ogg_stream_whole(bytes.data(), bytes.size(), error))
        return nullptr;
    // The bytes are given away here, so the check above has to come first.
    auto decoder = std::make_unique<VorbisDecoder>(std::move(bytes));
    if (!decoder->open(error))
        return nullptr;
    return decoder;
}

}  // namespace platform::detail
