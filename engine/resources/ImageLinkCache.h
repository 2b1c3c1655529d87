// Images stored as rectangles of a larger texture (an atlas). An image-link file beside the image's
// name (the name with ".ilnk" for its extension) names the texture and the rectangle:
//
//     texture=..\atlas\sheet.png
//     rect=0,128,64,32
//
// The process-wide cache loads each texture once and hands out views of it; the texture leaves the
// cache when the last view made from it is destroyed. The link files read stay known until
// ClearAll.
//
// Link files: at most the first 1024 bytes count; lines end with a line feed, a carriage return
// before it is dropped; "rect=" takes exactly four integers separated by single characters
// (another count leaves the rectangle as it was; a number beyond the int range makes the link
// file an error, logged with its name); "texture=" names a file relative to the link file's
// folder, each leading "..\" (or "../") one folder up; the name may lack an extension.
//
// Threads: every operation takes the cache's lock; views are made on loading threads and
// destroyed anywhere.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Rect.h"

namespace Lark {

class Image;
class MemoryImage;

struct ImageLink {
    Rect mRect;                // 0, 0, 0, 0 until a valid "rect=" line
    std::string mTextureName;  // empty until a "texture=" line
    std::string mProblem;      // what makes the file unusable; empty when nothing does
};

class ImageLinkCache {
public:
    static ImageLinkCache& Instance();

    // A view of the linked texture's rectangle, or empty when there is no link file, the link
    // file is an error or the texture does not load.
    boost::shared_ptr<MemoryImage> LoadLinkedImage(const std::string& imagePath, bool analyze);
    // One view of the texture went; the last one takes the texture out of the cache.
    void ReleaseTexture(Image* texture);
    void ClearAll();

    // What the cache holds, for tests and statistics.
    std::size_t TextureCount();
    int ViewCount(const std::string& texturePath);

    // The pieces of the link file's rules.
    static ImageLink ParseLink(const std::string& text);
    static std::string LinkPath(const std::string& imagePath);
    static std::string TexturePath(const std::string& imagePath, const std::string& textureName);

private:
    struct User {
        std::string path;
        int count = 0;
    };

    std::recursive_mutex mMutex;
    std::map<std::string, boost::shared_ptr<MemoryImage>> mTextures;
    std::map<Image*, User> mUsers;
    std::map<std::string, ImageLink> mLinks;
};

}  // namespace Lark
