// Hands arbitrary bytes to the JPEG-2000 codec module as the image loader does: open over
// read and seek callbacks, ask the size, decode at full size and at the next resolution level.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/j2k.h"
#include "platform/modules.h"

namespace {

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

unsigned Read(void* buffer, unsigned count, void* user) {
    auto* s = static_cast<Source*>(user);
    const std::size_t n = std::min<std::size_t>(count, s->size - s->position);
    if (n)
        std::memcpy(buffer, s->data + s->position, n);
    s->position += n;
    return static_cast<unsigned>(n);
}

int Seek(unsigned position, void* user) {
    auto* s = static_cast<Source*>(user);
    if (position > s->size)
        return -1;
    s->position = position;
    return 0;
}

struct Table {
    J2K_OpenCustom_t open;
    J2K_Close_t close;
    J2K_GetInfo_t info;
    J2K_GetResolutionDimensions_t dimensions;
    J2K_Decode_t decode;
};

const Table& Codec() {
    static const Table table = [] {
        HMODULE module = LoadLibraryA("j2k-codec.dll");
        return Table{platform::export_cast<J2K_OpenCustom_t>(GetProcAddress(module, "_J2K_OpenCustom@8")),
                     platform::export_cast<J2K_Close_t>(GetProcAddress(module, "_J2K_Close@4")),
                     platform::export_cast<J2K_GetInfo_t>(GetProcAddress(module, "_J2K_GetInfo@16")),
                     platform::export_cast<J2K_GetResolutionDimensions_t>(
                         GetProcAddress(module, "_J2K_GetResolutionDimensions@16")),
                     platform::export_cast<J2K_Decode_t>(GetProcAddress(module, "_J2K_Decode@20"))};
    }();
    return table;
}

// Pictures the codec accepts may still be large; past this many pixels the run only checks the
// header, so each input stays quick.
constexpr long long kDecodeBudget = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Table& codec = Codec();
    Source source{data, size, 0};
    const J2K_Callbacks callbacks{Read, Seek, nullptr};
    void* image = codec.open(&callbacks, &source);
    if (!image)
        return 0;
    int width = 0, height = 0, components = 0;
    if (codec.info(image, &width, &height, &components) == 0) {
        for (int level : {0, 1}) {
            int w = 0, h = 0;
            if (codec.dimensions(image, level, &w, &h) != 0)
                continue;
            if (static_cast<long long>(w) * h > kDecodeBudget)
                continue;
            std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
            const char* options = level == 0 ? "bpp=4,rl=0" : "bpp=4,rl=1";
            codec.decode(image, pixels.data(), static_cast<int>(pixels.size()), options, w * 4);
        }
    }
    codec.close(image);
    return 0;
}
