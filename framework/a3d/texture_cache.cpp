/*
 * Shares loaded images between users through a map keyed by normalised folder and name. The
 * entries do not keep images alive: once the last user lets go, the next get loads the image
 * again.
 */
#include "framework/a3d/texture_cache.h"

#include <locale>

#include "base/foundation/log.h"
#include "framework/a3d/animation_loader.h"
#include "platform/messagebox.h"

namespace ostra::lark::a3d {

namespace {

constexpr int kReportToLog = 0;
constexpr int kReportInBox = 1;

LogChannel& texture_log() {
    static LogChannel channel("animationA3d", 4, 0);
    return channel;
}

std::string normalised(const std::string& text) {
    std::string out = text;
    const std::locale locale;
    for (char& c : out) {
        if (c == '\\')
            c = '/';
        // Lower case and forward slashes make different spellings of one path share a key.
        c = std::tolower(c, locale);
    }
    return out;
}

}  // namespace

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

std::string TextureCache::key_of(const std::string& name, const std::string& folder) {
    std::string f = normalised(folder);
    if (!f.empty() && f.back() != '/')
        f += '/';
    // The extension is dropped, so folder "Data\Tex" with "Logo.TGA" and "logo.dds" both give
    // "data/tex/logo".
    std::string base = normalised(name);
    if (const auto dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);
    return f + base;
}

boost::shared_ptr<Lark::Image> TextureCache::get(const std::string& name, const std::string& folder,
                                                 AnimationLoaderBase& loader, int flags) {
    if (normalised(name).empty())
        return nullptr;
    const std::string key = key_of(name, folder);
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = entries_.find(key);
        if (found != entries_.end()) {
            if (auto image = found->second.lock())
                return image;
        }
    }
    // Loading runs outside the lock, so a slow load does not block other threads. Two threads may
    // therefore load the same key at once; each gets its own image and the later store stays in
    // the map.
    boost::shared_ptr<Lark::Image> image = loader.load_image(key);
    if (!image && (flags == kReportToLog || flags == kReportInBox)) {
        const std::string text = "File :" + key + " not found!";
        if (flags == kReportToLog)
            texture_log().write(text.c_str());
        else
            MessageBoxA(nullptr, text.c_str(), "Error", MB_OK);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // With other flags a failed load also arrives here and stores an empty entry, which the next
    // get treats as a miss.
    entries_[key] = image;
    return image;
}

void TextureCache::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    // Images still held by users live on; only later lookups are affected.
    entries_.clear();
}

}  // namespace ostra::lark::a3d
