// varnwick-reporter --report=crash.txt [--title=...] [--demo=error.dmo] [--server=https://host]
//                   [--product=...] [--version=...]
//
// Shows a crash report in message boxes, takes the user's description of what happened and sends
// both over HTTPS when the user agrees. Exit code 0 when the report was sent, 1 when not, 2 for a
// bad command line. Its own log goes beside the report, into the game's log folder: its own folder
// may be an installation nobody writes into.
#include <cstdio>
#include <filesystem>

#include "base/foundation/log.h"
#include "framework/net/crash_upload.h"

int main(int argc, char** argv) {
    ostra::lark::CrashReporterOptions options;
    if (!ostra::lark::parse_crash_reporter_arguments(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: varnwick-reporter --report=FILE [--title=TEXT] [--demo=FILE] [--server=URL] "
                     "[--product=NAME] [--version=TEXT]\n");
        return 2;
    }
    const std::string logs = std::filesystem::path(options.report_file).parent_path().string();
    if (!logs.empty())
        ostra::set_log_folder(logs);
    const ostra::lark::CrashReporterUser user = ostra::lark::desktop_crash_reporter_user();
    return ostra::lark::run_crash_reporter(options, user,
                                           [](const std::string& url, const std::string& body) {
                                               return ostra::lark::upload_crash_report(url, body);
                                           });
}
