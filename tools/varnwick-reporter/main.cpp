// varnwick-reporter --report=crash.txt [--title=...] [--demo=error.dmo] [--server=https://host]
//                   [--product=...] [--version=...]
//
// Shows a crash report in message boxes and sends it over HTTPS when the user agrees. Exit code 0
// when the report was sent, 1 when not, 2 for a bad command line.
#include <cstdio>

#include "ostra/lark/net/crash_upload.h"
#include "platform/messagebox.h"

int main(int argc, char** argv) {
    ostra::lark::CrashReporterOptions options;
    if (!ostra::lark::parse_crash_reporter_arguments(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: varnwick-reporter --report=FILE [--title=TEXT] [--demo=FILE] [--server=URL] "
                     "[--product=NAME] [--version=TEXT]\n");
        return 2;
    }
    ostra::lark::CrashReporterUser user;
    user.ask = [](const std::string& text, const std::string& caption) {
        return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONERROR) == IDYES;
    };
    user.ask_retry = [](const std::string& text, const std::string& caption) {
        return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_RETRYCANCEL | MB_ICONWARNING) ==
               IDRETRY;
    };
    user.tell = [](const std::string& text, const std::string& caption) {
        MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    };
    return ostra::lark::run_crash_reporter(options, user,
                                           [](const std::string& url, const std::string& body) {
                                               return ostra::lark::upload_crash_report(url, body);
                                           });
}
