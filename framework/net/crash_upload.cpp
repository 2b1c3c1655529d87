/*
 * Sends a crash report to a server and runs the dialogue that decides whether it is sent.
 * run_crash_reporter() reads the report, shows it, asks for consent and a description, builds one
 * multipart body and hands it to the uploader until that succeeds or the user gives up. It reaches
 * the user and the network only through the functions passed in; upload_crash_report() and
 * desktop_crash_reporter_user() have the matching shapes. Files are read whole into memory before
 * the first question.
 */
#include "framework/net/crash_upload.h"

#include <cstdio>
#include <map>

#include "base/util/CrashCatcher.h"
#include "base/util/TextPrompt.h"
#include "framework/net/curl_library.h"
#include "platform/files.h"
#include "platform/messagebox.h"

namespace ostra::lark {

namespace {

// Without a write callback libcurl prints the reply to standard output. Returning the full block
// size tells it the data was taken; a smaller number would abort the transfer.
size_t drop_upload_reply(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The whole file; false when it cannot be read.
bool read_report_file(const std::string& path, std::string& bytes) {
    std::FILE* file = platform::fopen(path, "rb");
    if (!file)
        return false;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, n);
    // fread() returns 0 both at the end and on an error, so ferror() tells a whole file from a cut
    // one. An empty file counts as read.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

}  // namespace

CrashUploadResult upload_crash_report(const std::string& url, const std::string& body,
                                      const std::string& ca_file) {
    CrashUploadResult result;
    if (url.rfind("https://", 0) != 0) {
        result.error = "The report server must be reached over HTTPS.";
        return result;
    }
    const CurlLibrary* api = curl_library();
    if (!api) {
        result.error = curl_library_error();
        return result;
    }
    CURL* curl = api->easy_init();
    if (!curl) {
        result.error = "Failed to connect to server.";
        return result;
    }
    const std::string endpoint = url + "/dumps/dump.php";
    curl_slist* headers = nullptr;
    headers = api->slist_append(
        headers,
        (std::string("Content-Type: multipart/form-data; boundary=") + Lark::kCrashReportBoundary).c_str());
    // A header with nothing after the colon removes the one libcurl would add itself. Large posts
    // would otherwise wait for a "100 Continue" from the server first.
    headers = api->slist_append(headers, "Expect:");
    api->easy_setopt(curl, CURLOPT_URL, endpoint.c_str());
    api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty())
        api->easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    api->easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; lark)");
    api->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The body may hold a binary recording with zero bytes, so its size is given; libcurl would
    // otherwise stop at the first zero. CURLOPT_POSTFIELDS keeps only the pointer, so body must
    // stay unchanged until easy_perform() returns.
    api->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    api->easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    api->easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, drop_upload_reply);
    const CURLcode code = api->easy_perform(curl);
    api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    api->easy_cleanup(curl);
    // The handle refers to this list without copying it, so the list is freed after the handle.
    api->slist_free_all(headers);
    // A finished transfer is not enough: a 404 gives CURLE_OK and is reported as refused.
    // Redirects are not followed, so a 302 counts as refused as well.
    result.sent = code == CURLE_OK && result.status >= 200 && result.status < 300;
    if (!result.sent)
        result.error = code != CURLE_OK ? api->easy_strerror(code) : "The server refused the report.";
    return result;
}

bool parse_crash_reporter_arguments(int argc, const char* const* argv, CrashReporterOptions& options) {
    const std::map<std::string, std::string*> fields = {
        {"--report", &options.report_file}, {"--title", &options.title},     {"--demo", &options.demo_file},
        {"--server", &options.server},      {"--product", &options.product}, {"--version", &options.version},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        // Without "=" equals is npos and substr() takes the whole argument; the next test then
        // rejects it. The split is at the first "=", so "--title=a=b" stores "a=b". Values go
        // straight into options, so those before a bad argument stay set when false is returned.
        auto it = fields.find(argument.substr(0, equals));
        if (equals == std::string::npos || it == fields.end())
            return false;
        *it->second = argument.substr(equals + 1);
    }
    return !options.report_file.empty();
}

int run_crash_reporter(const CrashReporterOptions& options, const CrashReporterUser& user,
                       const CrashUploader& upload) {
    std::string report;
    if (!read_report_file(options.report_file, report)) {
        user.tell("The crash report \"" + options.report_file + "\" cannot be read.", "Fatal Error!");
        return 1;
    }
    const std::string title = options.title.empty() ? std::string("Fatal Error!") : options.title;
    std::string demo;
    // A recording that cannot be read is treated as absent, so it does not hold back the report.
    const bool has_demo = !options.demo_file.empty() && read_report_file(options.demo_file, demo);
    if (options.server.empty()) {
        user.tell("An unexpected error has occured!\n\n" + report, title);
        return 1;
    }
    const std::string question = "An unexpected error has occured!\n\n" + report +
                                 "\n\nSend this report to the developers? It holds the text above" +
                                 (has_demo ? " and a recording of your input in this run (error.dmo)." : ".");
    if (!user.ask(question, title))
        return 1;
    bool attach = false;
    if (has_demo)
        attach = user.ask(
            "Attach the recording of this run (error.dmo)? It replays the mouse and keyboard input "
            "of the run, without the clipboard's contents.",
            "Error Details");
    std::string description;
    if (user.describe &&
        !user.describe("Please help out by providing as much information as you can about this crash.",
                       description))
        return 1;
    // Built once before the loop, so a retry sends the same bytes without asking for consent or a
    // description again.
    const std::string body = Lark::BuildCrashReportBody({}, options.product, options.version, description,
                                                        title, report, attach ? &demo : nullptr);
    for (;;) {
        const CrashUploadResult result = upload(options.server, body);
        if (result.sent)
            return 0;
        if (!user.ask_retry("Failed to connect to server.\n\n" + result.error, "Connection Failed"))
            return 1;
    }
}

CrashReporterUser desktop_crash_reporter_user() {
    CrashReporterUser user;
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
    user.describe = [](const std::string& request, std::string& description) {
        Lark::TextPromptOptions prompt;
        prompt.caption = "Error Details";
        prompt.message = request +
                         " Enter sends the report, Shift+Enter starts a new line, Escape "
                         "sends nothing.";
        prompt.maxLength = 8192;
        prompt.multiLine = true;
        prompt.height = 220;
        return Lark::RunTextPrompt(prompt, description);
    };
    return user;
}

}  // namespace ostra::lark
