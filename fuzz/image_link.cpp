// Parses arbitrary bytes as an image-link file (".ilnk") and resolves its texture name against a
// few image paths. Nothing may crash or read beyond the first 1024 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/resources/ImageLinkCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Lark::ImageLink link = Lark::ImageLinkCache::ParseLink(bytes);
    if (link.mTextureName.size() > 1024)
        std::abort();
    for (const char* image : {"images/ui/button.png", "button", "a/b/c/d.e.png"}) {
        const std::string texture = Lark::ImageLinkCache::TexturePath(image, link.mTextureName);
        if (texture.size() > link.mTextureName.size() + 32)
            std::abort();
        (void)Lark::ImageLinkCache::LinkPath(texture);
    }
    return 0;
}
