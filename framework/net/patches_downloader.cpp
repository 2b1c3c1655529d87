/*
 * Asks one HTTPS server for an XML list of patches and keeps those that fit the language and
 * version. The constructor settles the installation identifier first and then starts a worker
 * thread, which filters the server addresses, makes the request and passes a complete reply to
 * parse_reply(). The worker fills patches_ and reply_parsed_ without a lock, so callers read them
 * after wait(). finished_ is atomic and is set last.
 */
#include "framework/net/patches_downloader.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <pugixml.hpp>

#include "base/foundation/guid.h"
#include "base/foundation/log.h"
#include "base/util/StringHelpers.h"
#include "framework/net/curl_library.h"
#include "platform/bytes.h"
#include "platform/shell.h"

namespace ostra::lark::patches {

namespace {

// Takes every received block whole; the reply is capped so a runaway server cannot fill memory.
constexpr std::size_t kMaxReply = 4u * 1024u * 1024u;

size_t append_reply(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    // Tested before appending, so the reply never grows past 4,194,304 bytes. run_() then sees a
    // result other than CURLE_OK and parses none of it.
    if (reply->size() + bytes > kMaxReply)
        return 0;  // ends the transfer with an error
    reply->append(data, bytes);
    return bytes;
}

// Writes the lowest byte first whatever the machine's own byte order, to match get_u32(): 38
// becomes the bytes 26 00 00 00 in hexadecimal.
void put_u32(std::ostream& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                           static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

bool get_u32(std::istream& in, std::uint32_t& value) {
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    value = platform::read_le32(bytes);
    return true;
}

const ostra::LogChannel& patches_log() {
    static ostra::LogChannel channel("ostra.patches", ostra::kLogErrorFlag, 0);
    return channel;
}

// The registry form of an identifier is 38 characters; a longer stored length is damage.
constexpr std::uint32_t kMaxIdLength = 64;

}  // namespace

PatchesDownloader::PatchesDownloader(const std::string& servers, const std::string& publisher,
                                     const std::string& code, const std::string& language,
                                     Environment environment)
    : servers_(servers),
      language_(language),
      code_(code),
      publisher_(publisher),
      environment_(std::move(environment)) {
    // This comes before the thread starts because the worker reads installation_id_ through
    // user_agent() without a lock.
    read_or_make_id_();
    worker_ = std::thread([this] { run_(); });
}

// The worker uses this object through its captured pointer, and destroying a std::thread that is
// still joinable ends the program, so the join must come first.
PatchesDownloader::~PatchesDownloader() {
    wait();
}

void PatchesDownloader::wait() {
    // After a join the thread is no longer joinable, so calling wait() again, as the destructor
    // does, has no effect.
    if (worker_.joinable())
        worker_.join();
}

void PatchesDownloader::read_or_make_id_() {
    const std::filesystem::path folder = std::filesystem::path(environment_.user_folder) / "guid_path";
    const std::filesystem::path file = folder / "guid.bin";
    {
        // The file holds a version, a length and the text: 46 bytes for an identifier of 38
        // characters. The version is read only to step over it. The inner block closes the file
        // before it may be opened again for writing.
        std::ifstream in(file, std::ios::binary);
        std::uint32_t version = 0, length = 0;
        if (in && get_u32(in, version) && get_u32(in, length) && length > 0 && length <= kMaxIdLength) {
            std::string text(length, '\0');
            // A file shorter than its stated length falls through, and a new identifier replaces
            // it.
            if (in.read(text.data(), length)) {
                installation_id_ = text;
                return;
            }
        }
    }
    installation_id_ = platform::guid_text(platform::new_guid());
    // A folder or file that cannot be written leaves the identifier for this run only.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    put_u32(out, 0);
    put_u32(out, static_cast<std::uint32_t>(installation_id_.size()));
    out.write(installation_id_.data(), static_cast<std::streamsize>(installation_id_.size()));
}

std::string PatchesDownloader::user_agent() const {
    // The fields are told apart by position alone, so empty ones keep their place: an empty
    // revision shows as two semicolons in a row. Changing the order changes what a reader of the
    // string sees.
    return installation_id_ + ";" + environment_.product + ";" + publisher_ + ";" +
           environment_.library_version + ";" + environment_.library_build + ";" +
           environment_.library_revision + ";" + code_ + ";" + language_;
}

std::vector<std::string> PatchesDownloader::split_list(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The piece after the last ";" is handled by the same pass, with npos as its end. For example
    // " a; ;b;" gives "a" and "b", and an empty text gives no pieces.
    for (;;) {
        const std::size_t end = text.find(';', start);
        const std::string piece =
            ::Lark::Trim(text.substr(start, end == std::string::npos ? end : end - start));
        if (!piece.empty())
            pieces.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return pieces;
}

// Adds to patches without clearing it first. Well-formed XML without a root/patches element still
// returns true and adds nothing.
bool PatchesDownloader::parse_reply(const std::string& reply, const std::string& language,
                                    const std::string& library_version, std::vector<Patch>& patches) {
    if (reply.empty())
        return false;
    pugi::xml_document document;
    if (!document.load_buffer(reply.data(), reply.size()))
        return false;
    const double version = std::atof(library_version.c_str());
    const pugi::xml_node list = document.first_element_by_path("root/patches", '/');
    for (const pugi::xml_node child : list.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::vector<std::string> languages = split_list(child.attribute("languages").as_string());
        // The language must match a listed one exactly, including case. An entry without a
        // languages attribute has an empty list and is skipped.
        if (std::find(languages.begin(), languages.end(), language) == languages.end())
            continue;
        if (version < child.attribute("game_version").as_float(0.0f))
            continue;
        Patch patch;
        patch.id = child.attribute("id").as_string();
        patch.patch_size = child.attribute("patch_size").as_uint(0);
        patch.url = child.attribute("url").as_string();
        patch.md5 = child.attribute("md5").as_string();
        patches.push_back(std::move(patch));
    }
    return true;
}

void PatchesDownloader::run_() {
    std::vector<std::string> servers;
    for (const std::string& server : split_list(servers_)) {
        if (server.size() > 8 && ::Lark::LowerCase(server.substr(0, 8)) == "https://")
            servers.push_back(server);
        else
            patches_log().record() << "patch server \"" << server
                                   << "\" skipped: the patch list is asked for over HTTPS only" << std::endl;
    }
    if (!servers.empty()) {
        const CurlLibrary* api = curl_library();
        if (!api)
            patches_log().record() << "the patch list is not asked for: " << curl_library_error()
                                   << std::endl;
        if (CURL* curl = api ? api->easy_init() : nullptr) {
            std::string reply;
            const std::string agent = user_agent();
            // One server is picked for the run, and no other is tried if it fails. The test for an
            // empty list above also keeps the remainder from dividing by zero.
            api->easy_setopt(curl, CURLOPT_URL,
                             servers[static_cast<std::size_t>(std::rand()) % servers.size()].c_str());
            api->easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
            api->easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
            api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_reply);
            api->easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
            api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
            api->easy_setopt(curl, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
            // The request runs on a worker thread, where libcurl must not use signals for its
            // time-outs.
            api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
            api->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
            api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!environment_.ca_file.empty())
                api->easy_setopt(curl, CURLOPT_CAINFO, environment_.ca_file.c_str());
            const CURLcode result = api->easy_perform(curl);
            long status = 0;
            api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            // Only a complete 200 reply is read; an error page or a cut transfer lists nothing.
            if (result == CURLE_OK && status == 200) {
                // A reply that cannot be parsed leaves reply_parsed_ false, and the patches folder
                // is then not created.
                reply_parsed_ = parse_reply(reply, language_, environment_.library_version, patches_);
                if (reply_parsed_) {
                    std::error_code error;
                    std::filesystem::create_directories(
                        std::filesystem::path(environment_.user_folder) / "patches", error);
                }
            }
            api->easy_cleanup(curl);
        }
    }
    // Reached on each path, also when no server was asked, so it says that the check ended and not
    // that it succeeded.
    finished_ = true;
}

}  // namespace ostra::lark::patches
