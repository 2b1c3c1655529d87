// The headless audio driver: no device and no thread. Whenever the front end catches up, it mixes
// as many frames as the (virtual) clock says have played since the output opened, so positions
// advance and sounds end on time. It supports the stream of driver.h; nothing is heard.

#include <array>

#include "platform/sound/driver.h"
#include "platform/sound/mixer.h"
#include "platform/time.h"

namespace platform::detail {

namespace {

constexpr std::size_t kChunkFrames = 1024;
// A jump of the clock longer than this is not mixed sample by sample: sources that are still
// playing after it are advanced by this much only.
constexpr std::uint64_t kMaxCatchUpFrames = 60ull * kMixRate;

std::uint64_t now_100ns() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return static_cast<std::uint64_t>(count.QuadPart);
}

class HeadlessSoundDriver final : public SoundDriver {
public:
    bool open(RenderCallback render) override {
        render_ = std::move(render);
        start_ = now_100ns();
        done_ = 0;
        return true;
    }

    void close() override { render_ = nullptr; }

    void catch_up() override {
        if (!render_)
            return;
        const std::uint64_t now = now_100ns();
        if (now < start_) {  // the clock was switched (real to virtual): count from here
            start_ = now;
            done_ = 0;
            return;
        }
        const std::uint64_t due =
            static_cast<std::uint64_t>((static_cast<unsigned __int128>(now - start_) * kMixRate) /
                                       static_cast<std::uint64_t>(kPerformanceFrequency));
        if (due <= done_)
            return;
        std::uint64_t todo = due - done_;
        done_ = due;
        if (todo > kMaxCatchUpFrames)
            todo = kMaxCatchUpFrames;
        std::array<std::int16_t, kChunkFrames * 2> scratch{};
        while (todo > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(todo, kChunkFrames));
            todo -= n;
            if (!render_(scratch.data(), n))
                break;  // silence from here on: nothing to mix
        }
    }

private:
    RenderCallback render_;
    std::uint64_t start_ = 0;
    std::uint64_t done_ = 0;
};

}  // namespace

std::unique_ptr<SoundDriver> make_headless_sound_driver() {
    return std::make_unique<HeadlessSoundDriver>();
}

}  // namespace platform::detail
