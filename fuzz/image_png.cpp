// Decodes arbitrary bytes as PNG through libpng from memory.
#include "fuzz/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_support::decode_image(ImageCodec::detail::DecodePng, data, size);
}
