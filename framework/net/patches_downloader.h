// ostra::lark::patches::PatchesDownloader: asks a patch server (over libcurl, on a worker
// thread) which patches exist for this product, language and version, and keeps the applicable
// ones. It downloads nothing. It also keeps a permanent installation identifier in
// "guid_path/guid.bin" of the per-user folder and sends it in the user agent.
//
// The destructor waits for the worker, so an object made and destroyed inside the application's
// initialisation completes the check before the game goes on. The list is asked for over HTTPS
// only, from a server whose certificate and name are verified (the addresses come from a skin
// file, and the check is on by default): any other address is skipped with a log line. Only an
// HTTP 200 reply is read; connect and total time-outs keep a dead server from holding the
// start-up.
//
// Any future download of the listed patches must verify a signature before using them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace ostra::lark::patches {

struct Patch {
    std::string id;
    std::wstring name;
    std::wstring description;
    std::uint32_t patch_size = 0;
    std::string url;
    std::string md5;
    std::string file;
};

// What the request says about the running program, and where the per-user files go.
struct Environment {
    std::string user_folder;  // the per-user product folder
    std::string product;
    std::string library_version = "1.0.0.0";
    std::string library_build = "1054";
    std::string library_revision;
    std::string ca_file;  // the certificates to trust (PEM); empty: the system's
};

class PatchesDownloader {
public:
    // Reads or makes the installation identifier, then starts the worker. servers: addresses
    // separated by ";", of which the "https://" ones are asked; with none, no request is made.
    PatchesDownloader(const std::string& servers, const std::string& publisher, const std::string& code,
                      const std::string& language, Environment environment);
    // Waits for the worker.
    virtual ~PatchesDownloader();
    PatchesDownloader(const PatchesDownloader&) = delete;
    PatchesDownloader& operator=(const PatchesDownloader&) = delete;

    static constexpr long kConnectTimeoutSeconds = 5;
    static constexpr long kTotalTimeoutSeconds = 30;

    // Waits for the worker to end.
    void wait();
    // After wait(): the applicable patches, whether a reply was read.
    const std::vector<Patch>& patches() const { return patches_; }
    bool reply_parsed() const { return reply_parsed_; }
    bool finished() const { return finished_.load(); }
    const std::string& installation_id() const { return installation_id_; }
    // The user agent sent with the request.
    std::string user_agent() const;

    // Splits at ";" and trims each piece of white space; empty pieces are dropped.
    static std::vector<std::string> split_list(const std::string& text);
    // Reads a reply into the applicable patches; false when it is empty or not XML.
    static bool parse_reply(const std::string& reply, const std::string& language,
                            const std::string& library_version, std::vector<Patch>& patches);

private:
    void run();
    void read_or_make_id();

    std::vector<Patch> patches_;
    std::string servers_;
    bool reply_parsed_ = false;
    std::string language_;
    std::string code_;
    std::string publisher_;
    std::string installation_id_;
    std::atomic<bool> finished_{false};
    Environment environment_;
    std::thread worker_;
};

}  // namespace ostra::lark::patches
