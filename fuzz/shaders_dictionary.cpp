// Reads arbitrary bytes as the device layer's shader dictionary (a version byte, a count, then
// keys and shared shader-pair records). A read that fails part-way keeps what it read; nothing
// may crash, leak or read out of bounds, whatever count the bytes claim.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/device/shaders.h"
#include "base/foundation/io_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::stringbuf buffer(std::string(reinterpret_cast<const char*>(data), size),
                          std::ios::in | std::ios::binary);
    ostra::io::IStream in(static_cast<std::streambuf*>(&buffer));
    ostra::g::d3d::ShadersDictionary dictionary;
    try {
        dictionary.read(in);
    } catch (const std::exception&) {
        // A stream whose exception mask asks for it may throw; the dictionary stays consistent.
    }
    for (const auto& [key, pair] : dictionary.pairs)
        (void)key.values();
    return 0;
}
