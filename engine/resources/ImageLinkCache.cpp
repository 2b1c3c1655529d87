/*
 * Turns an image path into a view of a rectangle within a shared texture. LoadLinkedImage derives
 * the link file's path, parses that file, finds or loads the texture it names, and returns a new
 * MemoryImage with that texture as its parent. Under one lock, two maps move together: textures by
 * path, and view counts by texture pointer. A view that goes reports back through
 * ReleaseCachedTexture, and a count that falls to zero takes its texture out of both maps.
 */
#include "engine/resources/ImageLinkCache.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/foundation/log.h"
#include "base/pak/PakInterface.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageCodec.h"

namespace Lark {
namespace {

// Bounds the read in LoadLinkedImage and again the text in ParseLink, which can be called on its
// own.
constexpr std::size_t kLinkFileLimit = 1024;

ostra::LogChannel gLinkLog("Lark.ImageLinkCache", ostra::kLogErrorFlag, 0);

void ReleaseCachedTexture(Image* texture) {
    ImageLinkCache::Instance().ReleaseTexture(texture);
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Integers separated by single characters; the count read (stops at the first non-number), or
// -1 when one lies beyond the int range.
int ReadIntegers(const char* text, int* values, int capacity) {
    int count = 0;
    while (*text) {
        char* end = nullptr;
        // strtoll leaves errno alone on success, so an old ERANGE would otherwise be taken for
        // this number's.
        errno = 0;
        const long long value = std::strtoll(text, &end, 10);
        if (end == text)
            break;
        if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
            return -1;
        // Numbers past the capacity are counted but not stored, so "1,2,3,4,5" gives 5 and fails
        // the caller's test for exactly four.
        if (count < capacity)
            values[count] = static_cast<int>(value);
        ++count;
        if (!*end)
            break;
        // One character of whatever kind is skipped. In "0, 128" strtoll passes over the blank
        // itself; in "1,,2" the second comma is no number, so the count stays 1.
        text = end + 1;  // the separator
    }
    return count;
}

}  // namespace

ImageLinkCache& ImageLinkCache::Instance() {
    static ImageLinkCache cache;
    return cache;
}

ImageLink ImageLinkCache::ParseLink(const std::string& bytes) {
    ImageLink link;
    const std::string text = bytes.substr(0, kLinkFileLimit);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Only a line ended by a line feed loses its carriage return; on an unended last line it
        // stays part of the value.
        if (!last && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (StartsWith(line, "rect=")) {
            int values[4];
            const int count = ReadIntegers(line.c_str() + 5, values, 4);
            if (count == 4)
                link.mRect = Rect(values[0], values[1], values[2], values[3]);
            else if (count < 0)
                link.mProblem = "rect: a number beyond the int range in \"" + line.substr(5) + "\"";
        } else if (StartsWith(line, "texture=")) {
            link.mTextureName = line.substr(8);
        }
        if (last)
            break;
        start = end + 1;
    }
    return link;
}

std::string ImageLinkCache::LinkPath(const std::string& imagePath) {
    const std::size_t dot = imagePath.rfind('.');
    return (dot == std::string::npos ? imagePath : imagePath.substr(0, dot)) + ".ilnk";
}

std::string ImageLinkCache::TexturePath(const std::string& imagePath, const std::string& textureName) {
    const std::size_t slash = imagePath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : imagePath.substr(0, slash);
    std::string name = textureName;
    // Each leading "..\" goes one folder up; a "..\" further on belongs to the name.
    while (StartsWith(name, "..\\") || StartsWith(name, "../")) {
        // For "images/ui/ok.png" and "..\atlas\sheet.png" the folder shrinks from "images/ui" to
        // "images", giving "images/atlas\sheet.png". Once the topmost folder is used up the loop
        // stops, and a further "..\" stays in the name.
        name.erase(0, 3);
        const std::size_t up = folder.rfind('/');
        if (up == std::string::npos) {
            folder.clear();
            break;
        }
        folder.erase(up);
    }
    return folder.empty() ? name : folder + "/" + name;
}

boost::shared_ptr<MemoryImage> ImageLinkCache::LoadLinkedImage(const std::string& imagePath, bool analyze) {
    std::lock_guard lock(mMutex);
    const std::string linkPath = LinkPath(imagePath);
    auto link = mLinks.find(linkPath);
    if (link == mLinks.end()) {
        if (!packlib::pak_file_exists(linkPath.c_str()))
            return {};
        std::string bytes(kLinkFileLimit, '\0');
        packlib::PakFile* file = packlib::pak_fopen(linkPath.c_str(), "rb");
        if (!file)
            return {};
        bytes.resize(packlib::pak_fread(bytes.data(), 1, bytes.size(), file));
        packlib::pak_fclose(file);
        // A faulty link is stored along with its problem, so it is logged once and later requests
        // stop at the check below without reading the file again.
        link = mLinks.emplace(linkPath, ParseLink(bytes)).first;
        if (!link->second.mProblem.empty())
            gLinkLog.record() << linkPath << ": " << link->second.mProblem << std::endl;
    }
    if (!link->second.mProblem.empty())
        return {};

    const std::string texturePath = TexturePath(imagePath, link->second.mTextureName);
    auto texture = mTextures.find(texturePath);
    if (texture == mTextures.end()) {
        std::unique_ptr<ImageCodec::Image> loaded(ImageCodec::LoadImageFile(texturePath, true));
        if (!loaded)
            return {};
        boost::shared_ptr<MemoryImage> image(new MemoryImage());
        image->mFilePath = texturePath;
        const int width = loaded->mWidth, height = loaded->mHeight;
        image->AdoptBits(loaded->ReleaseBits(), width, height, analyze);
        texture = mTextures.emplace(texturePath, image).first;
        // The count starts at 1 for the view made below. The key is the bare pointer because that
        // is what ReleaseTexture is given.
        mUsers[image.get()] = User{texturePath, 1};
    } else {
        if (!texture->second)
            return {};
        ++mUsers[texture->second.get()].count;
    }
    // The views tell the cache when they go.
    SetCachedImageReleaser(ReleaseCachedTexture);
    boost::shared_ptr<MemoryImage> view(new MemoryImage());
    view->mCacheHeld = true;
    view->SetParent(texture->second, link->second.mRect);
    return view;
}

void ImageLinkCache::ReleaseTexture(Image* texture) {
    boost::shared_ptr<MemoryImage> dropped;  // freed after the lock, when nobody else holds it
    std::lock_guard lock(mMutex);
    // A texture the cache does not know is ignored, as when ClearAll emptied the maps while views
    // were still alive.
    const auto user = mUsers.find(texture);
    if (user == mUsers.end())
        return;
    if (--user->second.count > 0)
        return;
    const auto held = mTextures.find(user->second.path);
    if (held != mTextures.end()) {
        dropped = held->second;
        mTextures.erase(held);
    }
    mUsers.erase(user);
}

void ImageLinkCache::ClearAll() {
    // Declared before the lock, so the swapped-out textures are destroyed after the lock is
    // released.
    std::map<std::string, boost::shared_ptr<MemoryImage>> textures;
    std::lock_guard lock(mMutex);
    textures.swap(mTextures);
    mUsers.clear();
    mLinks.clear();
}

std::size_t ImageLinkCache::TextureCount() {
    std::lock_guard lock(mMutex);
    return mTextures.size();
}

int ImageLinkCache::ViewCount(const std::string& texturePath) {
    std::lock_guard lock(mMutex);
    for (const auto& [image, user] : mUsers)
        if (user.path == texturePath)
            return user.count;
    return 0;
}

}  // namespace Lark
