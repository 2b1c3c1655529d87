// Lark::SysFont: a font of the system, matched by face name and rasterised by the platform's font
// layer (platform/font.h). It measures text through that layer and draws by turning itself once,
// on its first DrawString, into an image font of 481 rendered glyphs (U+001F-U+00FF and
// U+0400-U+04FF, white with the coverage in alpha), so every font draws through the same image
// path. Characters outside those ranges draw as the page-0 character of the same low byte.
//
// Used from the main thread.
//
//     auto font = boost::make_shared<Lark::SysFont>("Tahoma", 12, false, false, false);
//     int w = font->StringWidth(L"Hello");
#pragma once

#include <memory>
#include <string>

#include "engine/graphics/Font.h"

namespace platform {
class FontFace;
}

namespace Lark {

class FontHost;
class ImageFont;

class SysFont : public Font {
public:
    // At 96 dots per inch with the Cyrillic character set (204).
    SysFont(const std::string& face, int pointSize, bool bold, bool italic, bool underline);
    // With the host standing for the application and the given character set; the screen's
    // vertical resolution (96 dots per inch) sets the size.
    SysFont(FontHost* host, const std::string& face, int pointSize, int charset, bool bold, bool italic,
            bool underline);
    // Over a face made elsewhere (taken over); heightRequest is the character height it was made at.
    SysFont(std::unique_ptr<platform::FontFace> face, int heightRequest);
    SysFont(const SysFont& other) = delete;
    SysFont& operator=(const SysFont& other) = delete;
    ~SysFont() override;

    // The widest line of the text; 0 for an empty text without asking the platform.
    int StringWidth(const std::wstring& text) override;
    // A character of the two rendered ranges that the face measures; the others draw as another.
    bool HasChar(wchar_t c) override;
    // Through the image font rendered on the first call.
    void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                    const Rect& clip) override;
    // A new system font of the same face and size; it renders its own image font when it first draws.
    Font* Duplicate() override;

    // A new image font of the rendered glyphs, owned by the caller.
    ImageFont* ToImageFont();

    // The height the face was asked for: minus the character height in pixels (-16 for 12 points).
    int GetHeightRequest() const { return mHeightRequest; }
    // The image font DrawString renders into; null before the first draw.
    ImageFont* GetCachedImageFont() const { return mImageFont.get(); }
    // How many times the platform was asked to measure text, by every system font of the process.
    static int GetMeasureCount();

private:
    SysFont(const SysFont& other, int);

    FontHost* mHost = nullptr;
    std::string mFace;
    int mHeightRequest = 0;
    int mWeight = 400;
    bool mItalic = false;
    bool mUnderline = false;
    int mCharset = 204;
    std::shared_ptr<platform::FontFace> mFontFace;
    std::unique_ptr<ImageFont> mImageFont;
};

}  // namespace Lark
