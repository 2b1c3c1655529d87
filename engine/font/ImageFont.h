// Lark::ImageFont: the font that draws text from images. It shares one FontData (the parsed
// descriptor) with every copy made from it and adds what varies per use: a point size, a scale
// and a set of tags. These choose the active layers of the font data, scale their glyph images
// when the size differs from the size they were drawn at, and give the font metrics. Every
// character is drawn once per active layer with its layer's colours and draw mode, in the order
// given per character and layer (then text position, then layer), not in text order. A call
// queues at most 4096 glyphs. Each font keeps the layouts of the last 16 texts it drew (text,
// colour, layers, size and scale), so a label drawn every frame is only placed, not laid out.
//
// Threads: an image font may be made on a resource loading thread; afterwards it is measured and
// drawn from the main thread. Drawing holds one process-wide lock for the whole call; measuring
// takes no lock. Copies share the font data (its reference count is atomic), not the kept layouts.
//
//     auto font = boost::make_shared<Lark::ImageFont>("fonts/plain.txt");  // through the font host
//     font->SetPointSize(16);
//     g.SetFont(font);
//     g.DrawString(L"Hello", 10, 40);                                     // baseline at 40
#pragma once

#include <array>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Color.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Rect.h"

namespace Lark {

class FontData;
class FontHost;
class FontLayer;
class MemoryImage;

// One layer of the font data taking part at the font's size, scale and tags.
class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    // Shares the image and copies every page.
    ActiveFontLayer(const ActiveFontLayer& other);
    ActiveFontLayer& operator=(const ActiveFontLayer& other) = delete;
    virtual ~ActiveFontLayer();

    // The glyph rectangle of a character within mImage; null when its page is absent.
    const Rect* FindRect(wchar_t c) const;

    const FontLayer* mBaseLayer = nullptr;
    boost::shared_ptr<MemoryImage> mImage;  // the base layer's, or a scaled copy made for this layer
    bool mScaled = false;
    std::array<std::unique_ptr<std::array<Rect, 256>>, 256>
        mGlyphRects;  // present where the base layer has pages
};

class ImageFont : public Font {
public:
    // Loads the descriptor through the host (layer images, error reports); the point size becomes
    // the descriptor's default. A descriptor that fails to load gives a font without layers:
    // metrics 0, widths 0, drawing nothing.
    ImageFont(FontHost* host, const std::string& descriptorPath);
    // The same through the process's font host (SetFontHost).
    explicit ImageFont(const std::string& descriptorPath);
    // One layer, filed under the name "", over the image (taken over): ascent and default height
    // are the image height. The active layers are made on first use.
    explicit ImageFont(MemoryImage* image);
    ImageFont(const ImageFont& other);
    ImageFont& operator=(const ImageFont& other) = delete;
    ~ImageFont() override;

    int GetMemorySize() override;
    int StringWidth(const std::wstring& text) override;
    int CharWidth(wchar_t c) override;
    int CharWidthKern(wchar_t c, wchar_t previous) override;
    // True when an active layer defines the character itself (with an advance or a picture); a
    // character drawn through the page-0 character of its low byte is not the font's.
    bool HasChar(wchar_t c) override;
    void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                    const Rect& clip) override;
    Font* Duplicate() override;

    // Chooses the active layers and derives the metrics (nothing changes when the data is not
    // loaded).
    virtual void GenerateActiveFontLayers();
    // Draws with the baseline at y. When given, areas receives the rectangle of every queued glyph
    // and width the pen's advance (what StringWidth measures for a one-layer font at scale 1).
    virtual void DrawStringWithAreas(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                                     const Rect& clip, std::vector<Rect>* areas = nullptr,
                                     int* width = nullptr);
    // Narrow forms: every byte is the character of code 0-255.
    virtual void DrawStringWithAreas(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                     const Rect& clip, std::vector<Rect>* areas = nullptr,
                                     int* width = nullptr);
    virtual int CharWidth(char c);
    virtual int CharWidthKern(char c, char previous);
    virtual int StringWidth(const std::string& text);
    virtual void DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                            const Rect& clip);

    // Each of these makes the active layers invalid (even when nothing changes); the next
    // measurement or drawing rebuilds them.
    virtual void SetPointSize(int pointSize);
    virtual int GetPointSize();
    virtual void SetScale(double scale);
    virtual int GetDefaultPointSize();
    // Tags compare upper-cased: false when the tag is already there.
    virtual bool AddTag(const std::string& tag);
    // False when the tag is not there.
    virtual bool RemoveTag(const std::string& tag);
    virtual bool HasTag(const std::string& tag);
    // The define of that name written as text ("(a, b)" for a list); empty when there is none.
    virtual std::wstring GetDefineText(const std::string& name);
    // Rebuilds the active layers when they are not valid.
    virtual void Prepare();
    // Reads the descriptor again from its file (when the font has one); tags and scale are kept.
    void Reload();

    std::shared_ptr<FontData> mFontData;
    int mPointSize = 0;
    std::vector<std::wstring> mTags;
    bool mActiveLayersValid = false;
    std::list<ActiveFontLayer> mActiveLayers;
    double mScale = 1.0;

private:
    // One glyph of a laid-out text, in the order the characters and layers queued it; its place
    // is relative to the pen's start on the baseline.
    struct RunGlyph {
        MemoryImage* mImage;
        long long mX, mY;
        Rect mSource;
        int mDrawMode;
        Color mColor;
        int mOrder;
    };
    // A text laid out in one colour with the active layers, size and scale it was laid out with:
    // drawing the same text again with the same of these (a label every frame) only places it.
    struct GlyphRun {
        std::wstring mText;
        Color mColor;
        const FontData* mData = nullptr;
        double mScale = 0;
        int mPointSize = 0;
        unsigned mGeneration = 0;
        unsigned long long mLastUse = 0;  // 0: holds nothing
        std::vector<RunGlyph> mGlyphs;
        std::vector<int> mDrawOrder;  // indices into mGlyphs by ascending order, then queue order
        long long mAdvance = 0;
        int mDropped = 0;  // characters no layer had a glyph for, plus one when the queue filled
    };
    struct RunCache {
        std::array<GlyphRun, 16> mRuns;  // the least recently drawn is replaced
        unsigned long long mClock = 0;
    };

    void LoadData(FontHost* host, const std::string& path);
    // The run of the text in the colour with the current layers, laid out when none is kept.
    const GlyphRun& RunOf(const std::wstring& text, const Color& color);
    void LayOut(GlyphRun& run);

    // Counts the active layers' rebuilds: a kept run is valid only for the layers it was laid out
    // with.
    unsigned mLayersGeneration = 0;
    std::unique_ptr<RunCache> mRuns;
};

}  // namespace Lark
