// libvorbisfile's functions, found in the library at the first Ogg Vorbis sound.

#include "platform/vorbisfile.h"

#include <cstring>

namespace platform {

namespace {

const LoadedFunctions<VorbisFileLibrary>& loaded() {
    static const auto functions = load_functions<VorbisFileLibrary>(
        VARNWICK_SONAME_VORBISFILE,
        [](auto& library, auto& table) { PLATFORM_VORBISFILE_FUNCTIONS(PLATFORM_LIBRARY_FIND) });
    return functions;
}

}  // namespace

const VorbisFileLibrary* vorbisfile_library() {
    return loaded().table();
}

const std::string& vorbisfile_library_error() {
    return loaded().error;
}

bool ogg_stream_whole(const std::uint8_t* data, std::size_t size, std::string* why) {
    const auto refuse = [why](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    // A page: "OggS", the version, the header type (4: the stream's last page), the granule
    // position, the serial and sequence numbers, the checksum, the count of segments and their
    // lengths, then the segments.
    constexpr std::size_t kHeader = 27;
    constexpr std::uint8_t kLastPage = 4;
    bool ended = false;
    std::size_t at = 0;
    if (size == 0)
        return refuse("the Ogg stream is cut short");
    while (at < size) {
        if (size - at < 4 || std::memcmp(data + at, "OggS", 4) != 0)
            return refuse(size - at < 4 && std::memcmp(data + at, "OggS", size - at) == 0
                              ? "the Ogg stream is cut short"
                              : "the Ogg data is damaged");
        if (size - at < kHeader)
            return refuse("the Ogg stream is cut short");
        const std::size_t segments = data[at + 26];
        if (size - at - kHeader < segments)
            return refuse("the Ogg stream is cut short");
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += data[at + kHeader + i];
        if (size - at - kHeader - segments < body)
            return refuse("the Ogg stream is cut short");
        ended = (data[at + 5] & kLastPage) != 0;
        at += kHeader + segments + body;
    }
    return ended || refuse("the Ogg stream is cut short");
}

}  // namespace platform
