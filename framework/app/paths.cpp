/*
 * Works out the program, user and product folders once and maps resource paths to their language
 * versions. The folders live in one shared record that fix_paths fills on first need and that then
 * stays fixed until forget_paths. set_product_folder therefore has to come before the first
 * user_path or resource_local_path call that looks the folders up, or its suffix has no effect.
 * PathLocalizer stands apart: it searches for a language folder when constructed and keeps the
 * result itself.
 */
#include "framework/app/paths.h"

#include "base/pak/PakInterface.h"
#include "platform/files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace ostra::lark {

namespace {

// Each nonempty folder ends in '/', so a relative path can be appended directly. An empty product
// means that no product folder is in use.
struct Paths {
    std::mutex lock;
    bool fixed = false;
    std::string suffix;
    std::string process;
    std::string user;
    std::string product;
    std::string language;
};

Paths& paths() {
    static Paths p;
    return p;
}

// The caller holds p.lock; this function must not take it again, as std::mutex is not recursive.
void fix_paths(Paths& p) {
    if (p.fixed)
        return;
    p.fixed = true;
    p.process = platform::program_folder();
    if (!p.process.empty() && p.process.back() != '/')
        p.process += '/';
    p.user = platform::user_data_folder() + "/";
    if (!p.suffix.empty()) {
        p.product = p.user + p.suffix;
        if (p.product.back() != '/')
            p.product += '/';
        std::error_code ignored;
        // The error code overload reports failure without throwing, and the result is ignored:
        // product keeps its path even if the folder could not be made.
        std::filesystem::create_directories(platform::resolve_path(p.product), ignored);
    }
}

}  // namespace

void set_product_folder(const std::string& suffix) {
    Paths& p = paths();
    std::lock_guard<std::mutex> hold(p.lock);
    p.suffix = suffix;
    fix_paths(p);
}

std::string user_path(const std::string& relative) {
    Paths& p = paths();
    std::lock_guard<std::mutex> hold(p.lock);
    fix_paths(p);
    // Without a product folder, files go beside the program.
    if (!p.product.empty())
        return p.product + relative;
    return p.process + relative;
}

std::string product_path() {
    Paths& p = paths();
    std::lock_guard<std::mutex> hold(p.lock);
    // Does not work the folders out itself, so it can be empty.
    return p.product;
}

// An empty string means that the folder takes files; otherwise the text is the system's error
// message.
std::string folder_write_problem(const std::string& folder) {
    if (!platform::create_folders(folder))
        return std::strerror(errno);
    // A folder may exist and still refuse files (a read-only mount, its permissions): a file
    // made and removed again tells.
    const std::string probe = platform::resolve_path(folder) + "/.write-probe-" + std::to_string(getpid());
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file)
        return std::strerror(errno);
    std::fclose(file);
    std::remove(probe.c_str());
    return std::string();
}

void forget_paths() {
    Paths& p = paths();
    std::lock_guard<std::mutex> hold(p.lock);
    p.fixed = false;
    p.process.clear();
    p.user.clear();
    p.product.clear();
    // The suffix goes as well, so set_product_folder must be called again to get a product folder
    // back.
    p.suffix.clear();
    p.language.clear();
}

void set_skin_language(const std::string& language) {
    Paths& p = paths();
    std::lock_guard<std::mutex> hold(p.lock);
    p.language = language;
}

const std::string& skin_language() {
    return paths().language;
}

// Replaces everything up to and including "data" with "data/" and the language, in lower case:
// "Data/Images/A.png" with "fr" gives "data/fr/images/a.png".
std::string resource_local_path(const std::string& path, const std::string& process_path,
                                const std::string& language) {
    std::string copy = path;
    std::transform(copy.begin(), copy.end(), copy.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t i = copy.find("data");
    if (i == std::string::npos)
        i = 0;
    // The program's own folder may contain "data", so the search resumes behind that match. With
    // the program in "/opt/database/game/", the path "/opt/database/game/data/x.png" first matches
    // at 5, then at 19, and gives "data/fr/x.png".
    if (i != 0) {
        std::string lower = process_path;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::size_t f = lower.rfind("data");
        if (f != std::string::npos) {
            std::size_t j = copy.find("data", f + 4);
            i = j == std::string::npos ? 0 : j;
        }
    }
    // substr throws when its start lies past the end, so a path shorter than four characters gets
    // an empty rest.
    std::string rest = i + 4 <= copy.size() ? copy.substr(i + 4) : std::string();
    return "data/" + language + rest;
}

std::string resource_local_path(const std::string& path) {
    std::string process;
    {
        Paths& p = paths();
        std::lock_guard<std::mutex> hold(p.lock);
        fix_paths(p);
        process = p.process;
    }
    return resource_local_path(path, process, skin_language());
}

PathLocalizer::PathLocalizer(const std::string& language) : language_(language) {
    // The first form found wins, each being looked up in the packs before the disk. If none exists
    // root_ stays empty and localize returns paths unchanged.
    for (const std::string& candidate : {"data/" + language, "data_" + language, "data-" + language}) {
        bool found = packlib::pak_file_exists(candidate.c_str());
        if (!found) {
            std::error_code ignored;
            found = std::filesystem::is_directory(platform::resolve_path(candidate), ignored);
        }
        if (found) {
            root_ = candidate;
            break;
        }
    }
}

std::string PathLocalizer::localize(const std::string& path) const {
    if (root_.empty())
        return path;
    std::string out = path;
    // Only the first match of each slash form is replaced, and case matters: with root "data_de",
    // "data/a.png" becomes "data_de/a.png" while "Data/a.png" stays.
    std::size_t at = out.find("data/");
    if (at != std::string::npos)
        out.replace(at, 5, root_ + "/");
    at = out.find("data\\");
    if (at != std::string::npos)
        out.replace(at, 5, root_ + "/");
    return out;
}

}  // namespace ostra::lark
