// libvorbisfile's functions, found in the library at the first Ogg Vorbis sound.

#include "platform/vorbisfile.h"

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

}  // namespace platform
