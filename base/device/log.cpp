#include "base/device/log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "base/device/log_internal.h"
#include "base/foundation/open_mode.h"
#include "platform/files.h"

namespace ostra::g::d3d {
namespace {

// File and channel names other tools read the logs by.
constexpr const char* kFiles[3] = {"d3d.log", "d3d_texture.log", "d3d_texture_errs.log"};
constexpr const char* kChannelNames[3] = {"", "d3d_texture", "d3d_texture_err"};
constexpr const char* kTooLong = "too long message";

struct LogSet {
    std::string folder;
    ostra::LogFileBuf buffers[3];
    std::unique_ptr<ostra::LogStream> streams[3];
    std::unique_ptr<ostra::LogChannel> channels[3];

    explicit LogSet(std::string in_folder) : folder(std::move(in_folder)) {
        for (int i = 0; i < 3; ++i) {
            const std::string path = folder + kFiles[i];
            streams[i] = std::make_unique<ostra::LogStream>(buffers[i], path.c_str(),
                                                            ostra::open_mode::out | ostra::open_mode::trunc);
            channels[i] = std::make_unique<ostra::LogChannel>(streams[i].get(), kChannelNames[i],
                                                              ostra::kLogInfoFlag, 0);
        }
        // A log file is made (or emptied) when its first record arrives, so the texture
        // channels, which nothing writes to, leave no empty files behind a session.
    }
};

// The program's log folder when it named one, else the program's own folder (the bare file names,
// the current folder, when that is unknown).
std::string program_folder_or_empty() {
    const std::string logs = ostra::log_folder();
    return logs.empty() ? platform::program_folder() : logs;
}

std::unique_ptr<LogSet>& log_set() {
    static std::unique_ptr<LogSet> set;
    return set;
}

LogSet& ensure_log_set() {
    auto& set = log_set();
    if (!set)
        set = std::make_unique<LogSet>(program_folder_or_empty());
    return *set;
}

}  // namespace

const ostra::LogChannel& log_channel() {
    return *ensure_log_set().channels[0];
}

const ostra::LogChannel& texture_log_channel() {
    return *ensure_log_set().channels[1];
}

const ostra::LogChannel& texture_errors_log_channel() {
    return *ensure_log_set().channels[2];
}

void d3d_log(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    const char* text = buffer;
    if (length < 0 || length >= static_cast<int>(sizeof buffer))
        text = kTooLong;
    const ostra::LogRecord record = log_channel().write(text);
    // Each call is one record with its own prefix.
    record << std::flush;
}

namespace detail {

void set_log_folder(const std::string& folder) {
    std::string f = folder.empty() ? program_folder_or_empty() : folder;
    if (!f.empty() && f.back() != '/')
        f += '/';
    auto& set = log_set();
    set.reset();
    set = std::make_unique<LogSet>(f);
}

std::string log_path() {
    return ensure_log_set().folder + kFiles[0];
}

}  // namespace detail
}  // namespace ostra::g::d3d
