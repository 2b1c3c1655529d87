// The MP3 decoder: libmpg123 (opened at the first MP3 track) reading from memory, 16-bit output
// at the stream's own rate, gapless, with the length counted from the frames.

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/music/decoders.h"
#include "platform/shared_library.h"

namespace platform::detail {

namespace {

// By the names the library exports: the header makes mpg123_param a macro over mpg123_param2.
#define PLATFORM_MPG123_FUNCTIONS(X) \
    X(mpg123_close)                  \
    X(mpg123_delete)                 \
    X(mpg123_format)                 \
    X(mpg123_format_none)            \
    X(mpg123_getformat)              \
    X(mpg123_init)                   \
    X(mpg123_length)                 \
    X(mpg123_new)                    \
    X(mpg123_open_handle)            \
    X(mpg123_param2)                 \
    X(mpg123_rates)                  \
    X(mpg123_read)                   \
    X(mpg123_replace_reader_handle)  \
    X(mpg123_scan)                   \
    X(mpg123_seek)

struct Mpg123Library {
    PLATFORM_MPG123_FUNCTIONS(PLATFORM_LIBRARY_SLOT)
};

struct Memory {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

mpg123_ssize_t memory_read(void* source, void* target, size_t count) {
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(count, m->bytes.size() - m->at);
    if (n)
        std::memcpy(target, m->bytes.data() + m->at, n);
    m->at += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t memory_seek(void* source, off_t offset, int whence) {
    auto* m = static_cast<Memory*>(source);
    const auto size = static_cast<off_t>(m->bytes.size());
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<off_t>(m->at);
    if (whence == SEEK_END)
        base = size;
    if (offset > size || offset < -size)
        return -1;
    const off_t target = base + offset;
    if (target < 0 || target > size)
        return -1;
    m->at = static_cast<std::size_t>(target);
    return target;
}

// The library once loaded and set up; null when it is not there (why: in the error).
const LoadedFunctions<Mpg123Library>& mpg123_library() {
    static const auto loaded = [] {
        auto loaded = load_functions<Mpg123Library>(
            VARNWICK_SONAME_LIBMPG123,
            [](auto& library, auto& table) { PLATFORM_MPG123_FUNCTIONS(PLATFORM_LIBRARY_FIND) });
#if MPG123_API_VERSION < 46
        if (loaded.table() && loaded.functions.mpg123_init() != MPG123_OK)
            loaded.error = std::string(VARNWICK_SONAME_LIBMPG123) + ": its set-up failed";
#endif
        return loaded;
    }();
    return loaded;
}

class Mp3Decoder final : public Decoder {
public:
    explicit Mp3Decoder(std::vector<std::uint8_t> bytes) { memory_.bytes = std::move(bytes); }
    ~Mp3Decoder() override {
        if (handle_) {
            mpg_->mpg123_close(handle_);
            mpg_->mpg123_delete(handle_);
        }
    }

    bool open(std::string* error) {
        auto failed = [error](const char* text) {
            if (error)
                *error = text;
            return false;
        };
        mpg_ = mpg123_library().table();
        if (!mpg_)
            return failed(mpg123_library().error.c_str());
        int code = 0;
        handle_ = mpg_->mpg123_new(nullptr, &code);
        if (!handle_)
            return failed("MP3 decoder unavailable");
        // Gapless: the encoder's delay and padding, when the stream's info frame records them, are
        // cut off, so that the track is as long as what was encoded.
        mpg_->mpg123_param2(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        // Data that is not MP3 should fail quickly rather than be searched to the end.
        mpg_->mpg123_param2(handle_, MPG123_RESYNC_LIMIT, 2048, 0.0);
        mpg_->mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg_->mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg_->mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg_->mpg123_replace_reader_handle(handle_, memory_read, memory_seek, nullptr) != MPG123_OK ||
            mpg_->mpg123_open_handle(handle_, &memory_) != MPG123_OK) {
            return failed("not an MP3 stream");
        }
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg_->mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
            channels < 1 || channels > 2 || encoding != MPG123_ENC_SIGNED_16) {
            return failed("not an MP3 stream");
        }
        rate_ = static_cast<int>(rate);
        channels_ = channels;
        mpg_->mpg123_format_none(handle_);
        mpg_->mpg123_format(handle_, rate, channels, encoding);  // no format change midway
        // The length from every frame's header rather than an estimate from the file's size, so
        // that it is the count of frames the decoder delivers.
        mpg_->mpg123_scan(handle_);
        const off_t total = mpg_->mpg123_length(handle_);
        length_ = total > 0 ? static_cast<std::uint64_t>(total) : 0;
        return true;
    }

    int channels() const override { return channels_; }
    int rate() const override { return rate_; }
    std::uint64_t length() const override { return length_; }

    bool seek(std::uint64_t frame) override {
        if (length_ && frame > length_)
            return false;
        return mpg_->mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }

    std::size_t read(float* out, std::size_t frames) override {
        scratch_.resize(frames * channels_);
        size_t bytes = 0;
        std::size_t done = 0;
        int failures = 0;
        while (done < frames) {
            const int result = mpg_->mpg123_read(
                handle_, reinterpret_cast<unsigned char*>(scratch_.data() + done * channels_),
                (frames - done) * channels_ * 2, &bytes);
            const std::size_t got = bytes / (2 * channels_);
            done += got;
            if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && got == 0 && ++failures < 8))
                continue;
            if (result != MPG123_OK)
                break;
        }
        for (std::size_t i = 0; i < done * channels_; ++i)
            out[i] = scratch_[i] * (1.0f / 32768.0f);
        return done;
    }

private:
    const Mpg123Library* mpg_ = nullptr;
    Memory memory_;
    mpg123_handle* handle_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    std::uint64_t length_ = 0;
    std::vector<std::int16_t> scratch_;
};

}  // namespace

std::unique_ptr<Decoder> open_mp3(std::vector<std::uint8_t> bytes, std::string* error) {
    auto decoder = std::make_unique<Mp3Decoder>(std::move(bytes));
    if (!decoder->open(error))
        return nullptr;
    return decoder;
}

}  // namespace platform::detail
