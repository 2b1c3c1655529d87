// Decodes arbitrary bytes as JPEG through libjpeg from memory.
#include "fuzz/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_support::decode_image(ImageCodec::detail::DecodeJpeg, data, size);
}
