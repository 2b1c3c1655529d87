// The crash report's upload: the multipart body POSTed over HTTPS through libcurl, with the
// server's certificate and host name checked.
#pragma once

#include <string>

namespace ostra::lark {

struct CrashUploadResult {
    bool sent = false;  // the server answered 2xx
    long status = 0;    // the HTTP status, 0 when no answer came
    std::string error;  // what went wrong, for the user
};

// POSTs body (built by Lark::BuildCrashReportBody) to url + "/dumps/dump.php" with the
// multipart content type of its boundary. Connect time-out 10 s, total 120 s. ca_file: a
// certificate bundle to trust instead of the system's (tests); empty for the system's.
CrashUploadResult upload_crash_report(const std::string& url, const std::string& body,
                                      const std::string& ca_file = std::string());

}  // namespace ostra::lark
