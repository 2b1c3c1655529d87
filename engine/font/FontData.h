// Lark::FontData: the parsed content of one font descriptor file: named drawing layers, each with
// its image, the rectangle, offset, width, kerning and draw order of every character it defines,
// its colours, metrics, and the point sizes and tags it applies to. It is the descriptor parser
// with the 25 font commands added, and it is shared (std::shared_ptr) by every ImageFont made from
// the same file.
//
// Built by one thread (possibly a resource loading thread) and afterwards only read.
//
// Errors: every failed command is reported through ReportError, which composes
// "Font Descriptor Error in <path>\r\n<message> on Line <n>:\r\n\r\n<command>" and shows it through
// the host; a failed command ends the file and the data stays not loaded. A damaged descriptor
// never reads or writes outside the tables: every count and index read from it is checked.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/font/DescParser.h"

namespace Lark {

class FontData;
class FontHost;
class MemoryImage;

// One character of one layer.
class CharData {
public:
    virtual ~CharData() = default;

    int mImageX = 0, mImageY = 0, mImageWidth = 0, mImageHeight = 0;  // the glyph's pixels in the layer image
    int mOffsetX = 0, mOffsetY = 0;      // where the rectangle is drawn from the pen and the layer's baseline
    std::map<wchar_t, int8_t> mKerning;  // by the following character
    int mWidth = 0;                      // advance of the pen
    int mOrder = 0;                      // draw order within a text
};

// 256 characters: page p holds the characters p * 256 to p * 256 + 255.
using CharPage = std::array<CharData, 256>;

class FontLayer {
public:
    explicit FontLayer(FontData* owner);
    // Copies every field, shares the image and copies every page with its kerning maps.
    FontLayer(const FontLayer& other);
    FontLayer& operator=(const FontLayer& other) = delete;
    virtual ~FontLayer();

    // The character's data; null when its page does not exist. Characters above U+FFFF have none.
    const CharData* FindChar(wchar_t c) const;
    // The character's data, its page created when needed; null for characters above U+FFFF.
    CharData* MakeChar(wchar_t c);

    FontData* mOwner;
    std::vector<std::wstring> mRequiredTags;  // upper-cased
    std::vector<std::wstring> mExcludedTags;  // upper-cased
    std::array<std::unique_ptr<CharPage>, 256> mPages;
    int mColorMult[4] = {255, 255, 255, 255};  // r, g, b, a; 255 = 1.0
    int mColorAdd[4] = {0, 0, 0, 0};
    boost::shared_ptr<MemoryImage> mImage;
    int mDrawMode = -1;  // -1 keeps the drawing context's mode; 0 normal, 1 additive
    int mOffsetX = 0, mOffsetY = 0;
    int mSpacing = 0;
    int mMinPointSize = -1, mMaxPointSize = -1;  // a maximum of -1 has no upper bound
    int mPointSize = 0;                          // 0: the layer does not scale with the point size
    int mAscent = 0;
    int mAscentPadding = 0;
    int mHeight = 0;
    int mDefaultHeight = 0;  // used as the height when the height is 0
    int mLineSpacingOffset = 0;
    int mBaseOrder = 0;
};

class FontData : public DescParserW {
public:
    // A descriptor names at most this many layers; more is a damaged file.
    static constexpr int kMaxLayers = 256;

    FontData();
    ~FontData() override;

    // Loads the descriptor once: false (and nothing changes) when already loaded. Otherwise
    // answers true, also when the file failed to parse (mLoaded then stays false). The host loads
    // layer images and shows errors; it may be null.
    bool Load(FontHost* host, const std::string& path);
    // The layer a single element names (upper-cased, no define lookup); reports "Undefined Layer"
    // for an unknown name; false for a list without a report.
    bool GetLayer(const DataElement& element, FontLayer*& layer);

    bool ReportError(const std::wstring& message) override;
    bool HandleCommand(ListDataElement& params) override;

    bool mLoaded = false;
    FontHost* mHost = nullptr;
    int mDefaultPointSize = 0;
    std::map<std::string, boost::shared_ptr<MemoryImage>> mImageCache;  // by full path
    std::list<FontLayer> mLayers;                                       // in creation order
    std::map<std::wstring, FontLayer*> mLayerNames;                     // by upper-cased name
    std::string mSourcePath;
    // The file that kept the descriptor from loading: a layer's picture that does not load, else
    // the descriptor itself (empty while nothing failed).
    std::string mFailedFile;
    std::string mErrorPrefix;
    // Every report composed so far, in order (what the host was shown).
    std::vector<std::string> mReports;

private:
    // One command being run, and the table of the commands (FontData.cpp).
    class Command;

    bool SetLayerImage(FontLayer& layer, const std::wstring& file);
};

}  // namespace Lark
