// The crash report's upload and the reporter that asks the user about it.
//
// The reporter runs as a program of its own after a crash (the crashed process can no longer be
// trusted with windows): it shows the report, says plainly whether a demo recording of the run
// is attached and sends the report only when the user agrees. The upload is an HTTPS POST over
// libcurl with the server's certificate and host name checked; plain HTTP is refused.
#pragma once

#include <functional>
#include <string>

namespace ostra::lark {

struct CrashUploadResult {
    bool sent = false;  // the server answered 2xx
    long status = 0;    // the HTTP status, 0 when no answer came
    std::string error;  // what went wrong
};

// POSTs body (Lark::BuildCrashReportBody) to url + "/dumps/dump.php" with the multipart content
// type of its boundary. Connect time-out 10 s, total 120 s. ca_file: a certificate bundle to
// trust instead of the system's; empty for the system's.
CrashUploadResult upload_crash_report(const std::string& url, const std::string& body,
                                      const std::string& ca_file = std::string());

// What the reporter is given on its command line.
struct CrashReporterOptions {
    std::string report_file;  // "crash.txt"
    std::string title;        // "Exception at 0001:00001234"
    std::string demo_file;    // empty when no demo was saved
    std::string server;       // "https://host[:port]"; empty: nothing can be sent
    std::string product;
    std::string version;
};

// Reads "--report=", "--title=", "--demo=", "--server=", "--product=", "--version="; false for
// anything else.
bool parse_crash_reporter_arguments(int argc, const char* const* argv, CrashReporterOptions& options);

// The user's side: a question answered yes (true) or no, a notice, and the description the user
// types for the report (true with the text, empty allowed; false when the user backs out, and
// nothing is sent). Without describe the report goes without a description.
struct CrashReporterUser {
    std::function<bool(const std::string& text, const std::string& caption)> ask;
    std::function<bool(const std::string& text, const std::string& caption)> ask_retry;
    std::function<void(const std::string& text, const std::string& caption)> tell;
    std::function<bool(const std::string& request, std::string& description)> describe;
};

// The reporter program's user: message boxes for the questions and a typed-text prompt
// ("Error Details", several lines, at most 8,192 characters) for the description.
CrashReporterUser desktop_crash_reporter_user();

using CrashUploader = std::function<CrashUploadResult(const std::string& url, const std::string& body)>;

// Shows the report and, when the user agrees, sends it (with the demo only when the user agrees
// to that too); a failed upload may be retried. Answers 0 when sent, 1 when not.
int run_crash_reporter(const CrashReporterOptions& options, const CrashReporterUser& user,
                       const CrashUploader& upload);

}  // namespace ostra::lark
