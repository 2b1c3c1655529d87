/*
 * Writes the bytes to a temporary beside the target, forces them to disk and renames it over the
 * target, which stays untouched until then.
 */
#include "base/properties/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/files.h"

namespace ostra::lark::detail {

bool replace_file_contents(const std::string& path, const std::string& bytes, std::string& error) {
    const std::string target = platform::resolve_path(path);
    if (target.empty()) {
        error = "empty file name";
        return false;
    }
    const std::string temporary = target + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    // fflush comes before fsync, which would miss bytes still in the stdio buffer.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 &&
              ::fsync(::fileno(file)) == 0;
    // Kept before fclose, which may change errno.
    const int write_errno = errno;
    ok = (std::fclose(file) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    error = std::strerror(ok ? errno : write_errno);
    std::remove(temporary.c_str());
    return false;
}

}  // namespace ostra::lark::detail
