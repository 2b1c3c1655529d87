// JPEG-2000 through the codec module "j2k-codec.dll", loaded at run time. Its entry points are
// looked up once, at the first JPEG-2000 load, whichever thread makes it; a module without one
// of them or older than version 0x120000 is freed and JPEG-2000 files then do not load.
#include <algorithm>
#include <mutex>

#include "base/pak/PakInterface.h"
#include "engine/resources/ImageCodec_internal.h"
#include "platform/j2k.h"

namespace ImageCodec {
namespace {

// The codec's state moves through three stages: the module is loaded, its entries are looked up
// once, and usable records the outcome. After a failed lookup some entries may still be filled, so
// usable, not a single pointer, tells whether they may be called.
struct CodecEntries {
    HMODULE module = nullptr;
    bool looked_up = false;
    bool usable = false;
    J2K_getVersion_t getVersion = nullptr;
    J2K_OpenCustom_t openCustom = nullptr;
    J2K_OpenFile_t openFile = nullptr;
    J2K_Close_t close = nullptr;
    J2K_GetInfo_t getInfo = nullptr;
    J2K_GetResolutionDimensions_t getResolutionDimensions = nullptr;
    J2K_Decode_t decode = nullptr;
    J2K_getLastError_t getLastError = nullptr;
    J2K_getErrorStr_t getErrorStr = nullptr;
};

// The mutex sits apart from the entries so that FreeJpeg2000Codec can reset them all by one
// assignment, which a mutex does not allow.
struct Codec : CodecEntries {
    std::mutex mutex;
};

// Constructed at the first call; the language makes that safe when several threads arrive
// together.
Codec& TheCodec() {
    static Codec codec;
    return codec;
}

// Function is deduced from the field passed in, so the address takes that field's type. A missing
// export leaves the field null.
template <class Function>
bool Find(HMODULE module, const char* name, Function& entry) {
    entry = platform::export_cast<Function>(GetProcAddress(module, name));
    return entry != nullptr;
}

// The codec's entry points, looked up at the first call; false when the codec is not usable.
// Called with the codec's lock held.
bool LookUpLocked(Codec& codec) {
    if (codec.looked_up)
        return codec.usable;
    if (!codec.module)
        return false;  // nothing loaded yet: a later LoadJpeg2000Codec may still bring it
    // Set before the outcome is known, so a failure is remembered too and the next call returns
    // usable, still false.
    codec.looked_up = true;
    HMODULE m = codec.module;
    const bool complete =
        Find(m, "_J2K_getVersion@0", codec.getVersion) && Find(m, "_J2K_OpenCustom@8", codec.openCustom) &&
        Find(m, "_J2K_OpenFile@4", codec.openFile) && Find(m, "_J2K_Close@4", codec.close) &&
        Find(m, "_J2K_GetInfo@16", codec.getInfo) &&
        Find(m, "_J2K_GetResolutionDimensions@16", codec.getResolutionDimensions) &&
        Find(m, "_J2K_Decode@20", codec.decode) && Find(m, "_J2K_getLastError@0", codec.getLastError) &&
        Find(m, "_J2K_getErrorStr@4", codec.getErrorStr);
    // The order of the test matters: getVersion is called only when every entry was found.
    if (!complete || codec.getVersion() < platform::kJ2kCodecVersion) {
        FreeLibrary(codec.module);
        codec.module = nullptr;
        return false;
    }
    codec.usable = true;
    return true;
}

unsigned ReadCallback(void* buffer, unsigned count, void* user) {
    return static_cast<unsigned>(static_cast<detail::ByteSource*>(user)->Read(buffer, count));
}

// Answers 0 for success and -1 for failure.
int SeekCallback(unsigned position, void* user) {
    return static_cast<detail::ByteSource*>(user)->Seek(position) ? 0 : -1;
}

// Nothing to release: the source is a local of LoadJpeg2000, which outlives the stream.
void CloseCallback(void*) {}

}  // namespace

// Loads the module at most once, so the single FreeLibrary call balances it. After a failed lookup
// it does nothing until FreeJpeg2000Codec clears looked_up.
void LoadJpeg2000Codec() {
    Codec& codec = TheCodec();
    std::lock_guard lock(codec.mutex);
    if (!codec.module && !codec.looked_up)
        codec.module = LoadLibraryA(platform::kJ2kCodecModule);
}

void FreeJpeg2000Codec() {
    Codec& codec = TheCodec();
    std::lock_guard lock(codec.mutex);
    if (codec.module)
        FreeLibrary(codec.module);
    // Clears looked_up and usable along with the pointers, so a later load starts afresh.
    static_cast<CodecEntries&>(codec) = CodecEntries{};
}

Image* LoadJpeg2000(const std::string& fileName) {
    Codec& codec = TheCodec();
    J2K_OpenCustom_t openCustom;
    J2K_Close_t close;
    J2K_GetInfo_t getInfo;
    J2K_GetResolutionDimensions_t getResolutionDimensions;
    J2K_Decode_t decode;
    J2K_getLastError_t lastError;
    J2K_getErrorStr_t errorText;
    {
        std::lock_guard lock(codec.mutex);
        if (!LookUpLocked(codec))
            return nullptr;
        openCustom = codec.openCustom;
        close = codec.close;
        getInfo = codec.getInfo;
        getResolutionDimensions = codec.getResolutionDimensions;
        decode = codec.decode;
        lastError = codec.getLastError;
        errorText = codec.getErrorStr;
    }
    detail::PakSource source(fileName);
    if (!source.IsOpen())
        return nullptr;
    // Asks for the error text when called, so each use comes before close(stream).
    auto refuse = [&] { return detail::Refuse(source, std::string("JPEG-2000: ") + errorText(lastError())); };
    const J2K_Callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback};
    void* stream = openCustom(&callbacks, &source);
    if (!stream)
        return refuse();
    int width = 0;
    int height = 0;
    Image* image = nullptr;
    detail::PixelReservation reservation;
    // Failures from here on leave image null and fall through to the shared close. Negative
    // dimensions become 0, since -1 cast to 64 unsigned bits would be a huge size.
    if (getInfo(stream, nullptr, nullptr, nullptr) != J2K_OK ||
        getResolutionDimensions(stream, 0, &width, &height) != J2K_OK) {
        refuse();
    } else if ((image = detail::NewImage(source, reservation, static_cast<std::uint64_t>(std::max(width, 0)),
                                         static_cast<std::uint64_t>(std::max(height, 0)),
                                         detail::kNoDataBound))) {
        // Sizes are in bytes: a 640x480 picture gives a buffer of 1,228,800 and a row pitch of
        // 2,560.
        if (decode(stream, reinterpret_cast<unsigned char*>(image->mBits),
                   static_cast<int>(image->PixelCount() * 4), "bpp=4,rl=0", width * 4) != J2K_OK) {
            refuse();
            delete image;
            // Null makes the code after close skip the alpha loop and return failure.
            image = nullptr;
        }
    }
    close(stream);
    if (image) {
        const std::size_t count = image->PixelCount();
        // Forces every pixel opaque, whatever alpha was decoded: 0x00123456 becomes 0xFF123456.
        for (std::size_t i = 0; i < count; ++i)
            image->mBits[i] |= 0xFF000000u;
    }
    return image;
}

}  // namespace ImageCodec
