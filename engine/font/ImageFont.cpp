/*
 * Draws and measures text with glyphs cut from layer images. FontData holds the loaded layers and
 * can be shared between fonts; GenerateActiveFontLayers picks those fitting the point size and
 * tags and gives them rectangles and, where needed, scaled images. The setters just mark that
 * result stale, and Prepare rebuilds it, so measuring and drawing call Prepare first. Drawing runs
 * through DrawStringWithAreas, which gets a laid-out run from RunOf's cache, filled by LayOut, and
 * sends its glyphs to the Graphics under one process-wide lock.
 */
#include "engine/font/ImageFont.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>

#include "base/util/StringHelpers.h"
#include "base/util/Utilities.h"
#include "engine/font/FontData.h"
#include "engine/font/FontHost.h"
#include "engine/font/internal.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

namespace Lark {

namespace {

// The part of the glyph's cell that holds visible ink (alpha above a faint edge), in the cell's
// coordinates; the draw record measures glyphs by it, not by their padded cells.
Rect InkOf(MemoryImage* page, const Rect& cell) {
    // Scanning a cell pixel by pixel is slow, so results are kept for the life of the process. The
    // map has no lock of its own: DrawStringWithAreas, the one caller, holds DrawLock.
    static std::map<std::tuple<const MemoryImage*, int, int, int, int>, Rect> known;
    const auto key = std::make_tuple(page, cell.mX, cell.mY, cell.mWidth, cell.mHeight);
    if (auto found = known.find(key); found != known.end())
        return found->second;
    const uint32_t* bits = page != nullptr ? page->GetBits() : nullptr;
    // The bounds start inside out, so the first inked pixel sets all four. If right is still -1
    // after the scan, the cell has no ink and the result is an empty rectangle.
    int left = cell.mWidth, top = cell.mHeight, right = -1, bottom = -1;
    for (int y = 0; bits != nullptr && y < cell.mHeight; ++y) {
        for (int x = 0; x < cell.mWidth; ++x) {
            const int px = cell.mX + x, py = cell.mY + y;
            // Cells come from the descriptor and may reach beyond the image, so pixels outside it
            // are skipped rather than read.
            if (px < 0 || py < 0 || px >= page->GetWidth() || py >= page->GetHeight())
                continue;
            if ((bits[static_cast<std::size_t>(py) * page->GetWidth() + px] >> 24) > 48) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    // The bounds are inclusive, hence the + 1: ink in columns 2 to 5 is 4 wide.
    const Rect ink = right < 0 ? Rect() : Rect(left, top, right - left + 1, bottom - top + 1);
    known[key] = ink;
    return ink;
}

// The smallest rectangle holding both; an empty one adds nothing.
Rect Union(const Rect& a, const Rect& b) {
    if (!a.HasArea())
        return b;
    if (!b.HasArea())
        return a;
    const int left = std::min(a.mX, b.mX), top = std::min(a.mY, b.mY);
    const int right = static_cast<int>(std::max(a.Right(), b.Right()));
    const int bottom = static_cast<int>(std::max(a.Bottom(), b.Bottom()));
    return Rect(left, top, right - left, bottom - top);
}

using detail::ClampToInt;
using detail::TruncToInt;

// A scaled glyph image larger than this many pixels is not built: the layer then draws nothing
// at that size instead of exhausting memory on a damaged descriptor's sizes.
constexpr long long kMaxScaledPixels = 1 << 22;

// The most glyphs one drawing call queues.
constexpr std::size_t kGlyphQueueSize = 4096;

// The process-wide lock every drawing call holds for its whole length.
CriticalSection& DrawLock() {
    // Allocated once and not deleted, so text drawn while static objects are being destroyed at
    // exit still finds a live lock.
    static CriticalSection* lock = new CriticalSection();
    return *lock;
}

// The character's data in the layer: its own page, else the page-0 character of the same low
// byte; null when neither page exists.
const CharData* LookUp(const FontLayer& layer, wchar_t c) {
    if (const CharData* data = layer.FindChar(c))
        return data;
    return layer.FindChar(static_cast<wchar_t>(static_cast<std::uint32_t>(c) & 0xFF));
}

// Must follow the same fallback as LookUp, or a character's metrics would be paired with another
// one's cell. Example: with page 1 absent, U+0141 takes entry 0x41 of page 0.
const Rect* LookUpRect(const ActiveFontLayer& layer, wchar_t c) {
    if (const Rect* rect = layer.FindRect(c))
        return rect;
    return layer.FindRect(static_cast<wchar_t>(static_cast<std::uint32_t>(c) & 0xFF));
}

// Kerning is kept with the left character of a pair, keyed by the one that follows; a pair not
// listed has 0.
int KerningOf(const CharData& data, wchar_t next) {
    auto it = data.mKerning.find(next);
    return it == data.mKerning.end() ? 0 : it->second;
}

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Tags are stored and looked up in upper case, so adding "bold" and asking for "Bold" agree.
std::wstring WidenUpper(const std::string& text) {
    return UpperCase(StringToWString(text));
}

}  // namespace

// The copy shares the image and points at the same base layer, so it needs the same FontData kept
// alive. The rectangles are owned by unique_ptr and are copied page by page; absent pages stay
// absent.
ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other)
    : mBaseLayer(other.mBaseLayer), mImage(other.mImage), mScaled(other.mScaled) {
    for (std::size_t p = 0; p < mGlyphRects.size(); ++p) {
        if (other.mGlyphRects[p])
            mGlyphRects[p] = std::make_unique<std::array<Rect, 256>>(*other.mGlyphRects[p]);
    }
}

ActiveFontLayer::~ActiveFontLayer() = default;

// The high byte picks the page and the low byte the entry. The range check matters where wchar_t
// has 32 bits: a larger code would index past the page table.
const Rect* ActiveFontLayer::FindRect(wchar_t c) const {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF)
        return nullptr;
    const auto& page = mGlyphRects[code >> 8];
    return page ? &(*page)[code & 0xFF] : nullptr;
}

ImageFont::ImageFont(FontHost* host, const std::string& descriptorPath) {
    LoadData(host, descriptorPath);
}

ImageFont::ImageFont(const std::string& descriptorPath) : ImageFont(GetFontHost(), descriptorPath) {}

// Takes ownership of the image through a shared_ptr, so the caller must not delete it. The data is
// marked loaded by hand because no descriptor is read; without that, GenerateActiveFontLayers
// would produce no layers. A null image gives an ascent of 0.
ImageFont::ImageFont(MemoryImage* image) {
    mFontData = std::make_shared<FontData>();
    mFontData->mLoaded = true;
    FontLayer& layer = mFontData->mLayers.emplace_back(mFontData.get());
    mFontData->mLayerNames[L""] = &layer;
    layer.mImage = boost::shared_ptr<MemoryImage>(image);
    layer.mAscent = image ? image->GetHeight() : 0;
    layer.mDefaultHeight = layer.mAscent;
    mPointSize = mFontData->mDefaultPointSize;
}

// Sharing mFontData keeps the base-layer pointers in the copied layers valid. Stale layers are not
// copied, since Prepare will rebuild them, and the run cache is left out, so the copy lays out its
// own runs.
ImageFont::ImageFont(const ImageFont& other)
    : Font(other),
      mFontData(other.mFontData),
      mPointSize(other.mPointSize),
      mTags(other.mTags),
      mActiveLayersValid(other.mActiveLayersValid),
      mScale(other.mScale) {
    if (mActiveLayersValid) {
        for (const ActiveFontLayer& layer : other.mActiveLayers)
            mActiveLayers.push_back(layer);
    }
}

ImageFont::~ImageFont() = default;

// Makes a new FontData instead of refilling the old one, because duplicates of this font may still
// be using that. The point size goes back to the data's default, while tags and scale are kept. A
// failed load needs no branch here: it leaves the font without active layers.
void ImageFont::LoadData(FontHost* host, const std::string& path) {
    mFontData = std::make_shared<FontData>();
    mFontData->Load(host, path);
    mPointSize = mFontData->mDefaultPointSize;
    GenerateActiveFontLayers();
    mActiveLayersValid = true;
}

void ImageFont::Reload() {
    if (!mFontData)
        return;
    // Host and path are taken out first, the path by value, because LoadData replaces the object
    // that holds them.
    FontHost* host = mFontData->mHost;
    const std::string path = mFontData->mSourcePath;
    LoadData(host, path);
}

// An estimate from fixed amounts that does not look at image sizes. A 20-character path with two
// active layers gives 537 + 20 + 2344 = 2901.
int ImageFont::GetMemorySize() {
    const int base = mFontData ? 537 + static_cast<int>(mFontData->mSourcePath.size()) : 80;
    return base + 1172 * static_cast<int>(mActiveLayers.size());
}

int ImageFont::StringWidth(const std::wstring& text) {
    long long width = 0;
    wchar_t previous = 0;
    for (wchar_t c : text) {
        width += CharWidthKern(c, previous);
        previous = c;
    }
    return ClampToInt(width);
}

int ImageFont::CharWidth(wchar_t c) {
    return CharWidthKern(c, 0);
}

// Works out the character's advance in each active layer and returns the widest. A previous of 0
// means the start of a text: no kerning and no layer spacing. LayOut adds the same pair's kerning
// to the earlier character instead.
int ImageFont::CharWidthKern(wchar_t c, wchar_t previous) {
    Prepare();
    bool any = false;
    long long widest = 0;
    for (const ActiveFontLayer& active : mActiveLayers) {
        const FontLayer& layer = *active.mBaseLayer;
        // A layer with its own point size is scaled to the font's; one with 0 follows mScale
        // alone. At point size 24 and scale 1, a 12-point layer has f = 2: a width of 7 with
        // kerning -1 and no spacing gives 14 - 2 = 12.
        const double f = layer.mPointSize ? mPointSize * mScale / layer.mPointSize : mScale;
        long long value = 0;
        if (const CharData* data = LookUp(layer, c)) {
            value = TruncToInt(data->mWidth * f);
            if (previous != 0) {
                const CharData* prev = LookUp(layer, previous);
                const long long k = static_cast<long long>(prev ? KerningOf(*prev, c) : 0) + layer.mSpacing;
                value += TruncToInt(static_cast<double>(k) * f);
            }
        }
        // The first layer's value is taken as it is, so a negative advance survives; a maximum
        // started at 0 would hide it.
        widest = any ? std::max(widest, value) : value;
        any = true;
    }
    return ClampToInt(widest);
}

// Asks for the character's own page without the low-byte fallback, so one that would be drawn by a
// page-0 substitute does not count as present. A width alone is enough, which lets a space count.
bool ImageFont::HasChar(wchar_t c) {
    Prepare();
    for (const ActiveFontLayer& active : mActiveLayers) {
        const CharData* data = active.mBaseLayer->FindChar(c);
        if (data && (data->mWidth != 0 || data->mImageWidth > 0))
            return true;
    }
    return false;
}

void ImageFont::DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                           const Rect& clip) {
    DrawStringWithAreas(g, x, y, text, color, clip, nullptr, nullptr);
}

Font* ImageFont::Duplicate() {
    return new ImageFont(*this);
}

void ImageFont::GenerateActiveFontLayers() {
    // Cached runs hold raw pointers to the active layers' images. Raising the generation stops
    // RunOf from returning runs made for the layers dropped below.
    ++mLayersGeneration;
    // Data that failed to load gives a font without layers. Clearing here also drops active
    // layers that still point into the data a failed Reload replaced.
    mActiveLayers.clear();
    mAscent = mAscentPadding = mHeight = mLineSpacingOffset = 0;
    if (!mFontData || !mFontData->mLoaded)
        return;
    bool first = true;
    for (const FontLayer& layer : mFontData->mLayers) {
        // Both ends of the size range are inclusive, and a maximum of -1 means no upper limit.
        if (mPointSize < layer.mMinPointSize ||
            (layer.mMaxPointSize != -1 && layer.mMaxPointSize < mPointSize))
            continue;
        // The font must carry all of the layer's required tags and none of its excluded ones.
        bool accepted = true;
        for (const auto& tag : layer.mRequiredTags)
            accepted = accepted && Contains(mTags, tag);
        for (const auto& tag : mTags)
            accepted = accepted && !Contains(layer.mExcludedTags, tag);
        if (!accepted)
            continue;

        ActiveFontLayer& active = mActiveLayers.emplace_back();
        active.mBaseLayer = &layer;
        double n = mScale, d = 1.0;
        // Decided from the settings, not from the ratio: at point size 24 and scale 0.5 a 12-point
        // layer has ratio 1 and still gets an image of its own.
        const bool scaled = mScale != 1.0 || (layer.mPointSize != 0 && layer.mPointSize != mPointSize);
        if (layer.mPointSize != 0) {
            n = mPointSize * mScale;
            d = layer.mPointSize;
        }
        const double ratio = n / d;
        if (scaled) {
            // The scaled glyphs of all pages are packed into one row, as high as the tallest. At
            // ratio 1.5, glyphs 4 and 6 wide become 6 and 9 wide and start at x 0 and 6.
            long long totalWidth = 0;
            int tallest = 0;
            for (std::size_t p = 0; p < layer.mPages.size(); ++p) {
                if (!layer.mPages[p])
                    continue;
                auto rects = std::make_unique<std::array<Rect, 256>>();
                for (std::size_t i = 0; i < 256; ++i) {
                    const CharData& data = (*layer.mPages[p])[i];
                    const int w = std::max(0, TruncToInt(data.mImageWidth * ratio));
                    const int h = std::max(0, TruncToInt(data.mImageHeight * ratio));
                    (*rects)[i] = Rect(ClampToInt(totalWidth), 0, w, h);
                    totalWidth += w;
                    tallest = std::max(tallest, h);
                }
                active.mGlyphRects[p] = std::move(rects);
            }
            active.mScaled = true;
            // Dividing the limit avoids a product that could overflow; for a tallest glyph of 64
            // the row may be 65536 wide. Beyond the limit mImage stays null but the rectangles
            // remain, so text keeps its advance and drawing skips the missing image.
            if (totalWidth > 0 && tallest > 0 && totalWidth <= kMaxScaledPixels / tallest) {
                auto image = boost::shared_ptr<MemoryImage>(new MemoryImage());
                image->Create(static_cast<int>(totalWidth), tallest);
                if (layer.mImage) {
                    Graphics g(image.get());
                    // The glyph cells do not overlap and the image starts clear: each stretched
                    // glyph replaces its cell, alpha included.
                    g.SetDrawMode(3);
                    for (std::size_t p = 0; p < layer.mPages.size(); ++p) {
                        if (!layer.mPages[p])
                            continue;
                        for (std::size_t i = 0; i < 256; ++i) {
                            const CharData& data = (*layer.mPages[p])[i];
                            const Rect& dest = (*active.mGlyphRects[p])[i];
                            if (dest.HasArea() && data.mImageWidth > 0 && data.mImageHeight > 0)
                                g.DrawImage(
                                    layer.mImage.get(), dest,
                                    Rect(data.mImageX, data.mImageY, data.mImageWidth, data.mImageHeight));
                        }
                    }
                }
                image->Palletize();
                active.mImage = image;
            }
        } else {
            // At natural size the layer's image is shared and the rectangles are simply the
            // descriptor's cells.
            active.mImage = layer.mImage;
            for (std::size_t p = 0; p < layer.mPages.size(); ++p) {
                if (!layer.mPages[p])
                    continue;
                auto rects = std::make_unique<std::array<Rect, 256>>();
                for (std::size_t i = 0; i < 256; ++i) {
                    const CharData& data = (*layer.mPages[p])[i];
                    (*rects)[i] = Rect(data.mImageX, data.mImageY, data.mImageWidth, data.mImageHeight);
                }
                active.mGlyphRects[p] = std::move(rects);
            }
        }

        const int ascent = TruncToInt(layer.mAscent * ratio);
        const int height = TruncToInt((layer.mHeight != 0 ? layer.mHeight : layer.mDefaultHeight) * ratio);
        const int padding = TruncToInt(layer.mAscentPadding * ratio);
        const int lineOffset = TruncToInt(layer.mLineSpacingOffset * ratio);
        mAscent = std::max(mAscent, ascent);
        mHeight = std::max(mHeight, height);
        // The first layer has to seed the minimum, since starting from 0 would hide a positive
        // padding. The line offset is seeded likewise, so that it can be negative.
        mAscentPadding = first ? padding : std::min(mAscentPadding, padding);
        mLineSpacingOffset = first ? lineOffset : std::max(mLineSpacingOffset, lineOffset);
        first = false;
    }
}

// All string drawing of this class ends here. The optional areas receive one rectangle per queued
// glyph, in text order and before the context's translation, so a character drawn by two layers
// yields two. Without loaded data, areas is emptied, width becomes 0 and the context is not
// touched.
void ImageFont::DrawStringWithAreas(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                                    const Rect& clip, std::vector<Rect>* areas, int* width) {
    (void)clip;  // image fonts clip through the drawing context
    AutoCrit lock(DrawLock());
    if (areas)
        areas->clear();
    if (!mFontData || !mFontData->mLoaded) {
        if (width)
            *width = 0;
        return;
    }
    Prepare();
    // The reference points into this font's run cache and holds until another RunOf call reuses
    // the slot; the lock is kept for the whole drawing.
    const GlyphRun& run = RunOf(text, color);
    // Image colorizing must be on for the glyph colours set below to tint the images; the caller's
    // setting is put back at the end.
    const bool colorize = g->GetColorizeImages();
    g->SetColorizeImages(true);

    // The run is laid out from (0, 0): the text's place only moves it.
    auto placed = [&](const RunGlyph& glyph) {
        return Rect(ClampToInt(x + glyph.mX), ClampToInt(y + glyph.mY), glyph.mSource.mWidth,
                    glyph.mSource.mHeight);
    };
    if (areas) {
        for (const RunGlyph& glyph : run.mGlyphs)
            areas->push_back(placed(glyph));
    }
    if (DrawRecord::Enabled()) {
        // For the draw record: the glyphs' union and the characters no layer had a glyph for.
        Rect ink;
        for (const RunGlyph& glyph : run.mGlyphs) {
            const Rect at = placed(glyph);
            const Rect cell = InkOf(glyph.mImage, glyph.mSource);
            ink = Union(ink, Rect(at.mX + cell.mX, at.mY + cell.mY, cell.mWidth, cell.mHeight));
        }
        DrawRecordEntry entry;
        entry.mKind = "text";
        entry.mName = "ImageFont";
        entry.mText = DrawRecord::Utf8(text);
        // Glyph places are relative to the context's translation, so it is added to record the ink
        // where it lands on the target.
        const int tx = static_cast<int>(g->GetTransX()), ty = static_cast<int>(g->GetTransY());
        entry.mInk = Rect(ink.mX + tx, ink.mY + ty, ink.mWidth, ink.mHeight);
        entry.mBox = DrawRecord::TextBox::Current();
        entry.mClip = g->GetClipRect();
        entry.mDropped = run.mDropped;
        DrawRecord::Add(g, std::move(entry));
    }
    if (width)
        *width = ClampToInt(run.mAdvance);

    const Color saved = g->GetColor();
    for (const int index : run.mDrawOrder) {
        const RunGlyph& glyph = run.mGlyphs[static_cast<std::size_t>(index)];
        // The mode is saved for each glyph, so one layer's draw mode does not leak into the next
        // glyph. A layer mode of -1 keeps the caller's.
        const int mode = g->GetDrawMode();
        if (glyph.mDrawMode != -1)
            g->SetDrawMode(glyph.mDrawMode);
        g->SetColor(glyph.mColor);
        if (glyph.mImage) {
            const Rect at = placed(glyph);
            g->DrawImage(glyph.mImage, at.mX, at.mY, glyph.mSource);
        }
        g->SetDrawMode(mode);
    }
    g->SetColor(saved);
    g->SetColorizeImages(colorize);
}

// Returns the laid-out run for this text and colour, reusing a cached one if nothing it depends on
// has changed. Tags are not compared directly: changing them makes Prepare rebuild the layers,
// which raises the generation. Prepare must therefore have run before this call.
const ImageFont::GlyphRun& ImageFont::RunOf(const std::wstring& text, const Color& color) {
    if (!mRuns)
        mRuns = std::make_unique<RunCache>();
    RunCache& cache = *mRuns;
    // Counted up before use, so a used slot is never 0. Slots still at 0 are unused, cannot match,
    // and count as the oldest, so they are filled before any run is replaced.
    ++cache.mClock;
    const FontData* data = mFontData.get();
    GlyphRun* oldest = &cache.mRuns[0];
    for (GlyphRun& run : cache.mRuns) {
        if (run.mLastUse != 0 && run.mGeneration == mLayersGeneration && run.mData == data &&
            run.mScale == mScale && run.mPointSize == mPointSize && run.mColor.mRed == color.mRed &&
            run.mColor.mGreen == color.mGreen && run.mColor.mBlue == color.mBlue &&
            run.mColor.mAlpha == color.mAlpha && run.mText == text) {
            run.mLastUse = cache.mClock;
            return run;
        }
        if (run.mLastUse < oldest->mLastUse)
            oldest = &run;
    }
    GlyphRun& run = *oldest;
    run.mLastUse = cache.mClock;
    run.mGeneration = mLayersGeneration;
    run.mData = data;
    run.mScale = mScale;
    run.mPointSize = mPointSize;
    run.mColor = color;
    run.mText = text;
    LayOut(run);
    return run;
}

// Places the glyphs of run.mText from a pen at (0, 0) on the baseline, then works out their
// drawing order. Layers share the pen for each character, and the widest advance among them moves
// it. It reads the text and colour that RunOf has stored in the run.
void ImageFont::LayOut(GlyphRun& run) {
    // Characters drawn white with the colour's alpha: those of the define NOCOLORCHARLIST.
    std::wstring noColor = GetDefineText("nocolorcharlist");
    // Only the first '(' and the last ')' are removed, so brackets listed as characters themselves
    // stay in.
    if (auto open = noColor.find(L'('); open != std::wstring::npos)
        noColor.erase(open, 1);
    if (auto close = noColor.rfind(L')'); close != std::wstring::npos)
        noColor.erase(close, 1);
    // Commas separate the entries, so two in a row mean that the comma itself is listed. "a,,,b"
    // shrinks to "ab" with pairSeen set, and one comma is put back: "ab,".
    bool pairSeen = false;
    for (auto comma = noColor.find(L','); comma != std::wstring::npos; comma = noColor.find(L',')) {
        noColor.erase(comma, 1);
        if (comma < noColor.size() && noColor[comma] == L',')
            pairSeen = true;
    }
    if (pairSeen)
        noColor.push_back(L',');
    std::erase(noColor, L' ');

    const std::wstring& text = run.mText;
    const Color& color = run.mColor;
    run.mGlyphs.clear();
    run.mDropped = 0;
    bool full = false;
    long long pen = 0;
    for (std::size_t i = 0; i < text.size() && !full; ++i) {
        const wchar_t ch = text[i];
        const wchar_t next = i + 1 < text.size() ? text[i + 1] : 0;
        // Starting from the pen means a negative advance cannot move the next character to the
        // left of this one.
        long long candidate = pen;
        const std::size_t queuedBefore = run.mGlyphs.size();
        for (const ActiveFontLayer& active : mActiveLayers) {
            const FontLayer& layer = *active.mBaseLayer;
            const double s = layer.mPointSize ? mScale * mPointSize / layer.mPointSize : mScale;
            const CharData* data = LookUp(layer, ch);
            const Rect* rect = LookUpRect(active, ch);
            if (!data || !rect)
                continue;  // no page 0 either: no glyph, no advance
            long long destX, destY, advance, kern;
            // At natural size whole numbers are used. Otherwise the offsets are summed before
            // scaling and truncated once, so their separate fractions are not lost. Vertical
            // places are relative to the baseline: ascent 20 and offset 3 put the glyph's top at
            // -17.
            if (s == 1.0) {
                destX = pen + data->mOffsetX + layer.mOffsetX;
                destY = static_cast<long long>(data->mOffsetY) - layer.mAscent + layer.mOffsetY;
                advance = data->mWidth;
                kern = next != 0 ? static_cast<long long>(KerningOf(*data, next)) + layer.mSpacing : 0;
            } else {
                destX = pen + TruncToInt((static_cast<double>(data->mOffsetX) + layer.mOffsetX) * s);
                destY = -static_cast<long long>(
                    TruncToInt((static_cast<double>(layer.mAscent) - data->mOffsetY - layer.mOffsetY) * s));
                advance = TruncToInt(data->mWidth * s);
                kern = next != 0
                           ? TruncToInt((static_cast<double>(KerningOf(*data, next)) + layer.mSpacing) * s)
                           : 0;
            }

            Color glyphColor;
            auto channel = [](int mult, int value, int add) {
                // Multiplies, then adds, capped at 255: a multiplier of 128, value 200 and addend
                // 10 give 100 + 10 = 110. The product is taken in 64 bits so that large descriptor
                // values cannot overflow it.
                return ClampToInt(std::min<long long>(255, static_cast<long long>(mult) * value / 255 + add));
            };
            if (noColor.find(ch) != std::wstring::npos) {
                glyphColor =
                    Color(255, 255, 255, channel(layer.mColorMult[3], color.mAlpha, layer.mColorAdd[3]));
            } else {
                glyphColor = Color(channel(layer.mColorMult[0], color.mRed, layer.mColorAdd[0]),
                                   channel(layer.mColorMult[1], color.mGreen, layer.mColorAdd[1]),
                                   channel(layer.mColorMult[2], color.mBlue, layer.mColorAdd[2]),
                                   channel(layer.mColorMult[3], color.mAlpha, layer.mColorAdd[3]));
            }
            // Shifted by 128 so that negative orders sort below the default: -3 becomes 125. Sums
            // outside -128 to 127 share the end values.
            const int order = static_cast<int>(
                std::clamp<long long>(static_cast<long long>(data->mOrder) + layer.mBaseOrder + 128, 0, 255));

            if (run.mGlyphs.size() == kGlyphQueueSize) {
                full = true;
                break;
            }
            run.mGlyphs.push_back(
                RunGlyph{active.mImage.get(), destX, destY, *rect, layer.mDrawMode, glyphColor, order});
            candidate = std::max(candidate, pen + advance + kern);
        }
        // Counts characters for which no layer queued a glyph. A space with an empty cell is
        // queued like the others and so is not counted; a newline is exempt.
        if (run.mGlyphs.size() == queuedBefore && ch != L'\n')
            ++run.mDropped;
        pen = candidate;
    }
    // The cut at the queue limit adds one here, however many characters were left.
    if (full)
        ++run.mDropped;
    run.mAdvance = pen;

    // Drawn by ascending order, and within one order in the order queued.
    run.mDrawOrder.resize(run.mGlyphs.size());
    // Indices are sorted instead of the glyphs, because DrawStringWithAreas reports areas in text
    // order from mGlyphs.
    for (std::size_t i = 0; i < run.mDrawOrder.size(); ++i)
        run.mDrawOrder[i] = static_cast<int>(i);
    std::stable_sort(run.mDrawOrder.begin(), run.mDrawOrder.end(), [&](int a, int b) {
        return run.mGlyphs[static_cast<std::size_t>(a)].mOrder <
               run.mGlyphs[static_cast<std::size_t>(b)].mOrder;
    });
}

void ImageFont::DrawStringWithAreas(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                    const Rect& clip, std::vector<Rect>* areas, int* width) {
    DrawStringWithAreas(g, x, y, StringToWString(text), color, clip, areas, width);
}

// Goes through unsigned char because a plain char may be signed: byte 0xE9 would otherwise widen
// as a negative number instead of 0x00E9.
int ImageFont::CharWidth(char c) {
    return CharWidth(static_cast<wchar_t>(static_cast<unsigned char>(c)));
}

int ImageFont::CharWidthKern(char c, char previous) {
    return CharWidthKern(static_cast<wchar_t>(static_cast<unsigned char>(c)),
                         static_cast<wchar_t>(static_cast<unsigned char>(previous)));
}

int ImageFont::StringWidth(const std::string& text) {
    return StringWidth(StringToWString(text));
}

void ImageFont::DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                           const Rect& clip) {
    DrawStringWithAreas(g, x, y, StringToWString(text), color, clip, nullptr, nullptr);
}

// Only marks the layers stale, so several changes in a row cost one rebuild, at the next measuring
// or drawing.
void ImageFont::SetPointSize(int pointSize) {
    mPointSize = pointSize;
    mActiveLayersValid = false;
}

int ImageFont::GetPointSize() {
    return mPointSize;
}

void ImageFont::SetScale(double scale) {
    mScale = scale;
    mActiveLayersValid = false;
}

int ImageFont::GetDefaultPointSize() {
    return mFontData ? mFontData->mDefaultPointSize : 0;
}

// Returns false and keeps the active layers when the tag is already there, which avoids a needless
// rebuild.
bool ImageFont::AddTag(const std::string& tag) {
    if (HasTag(tag))
        return false;
    mTags.push_back(WidenUpper(tag));
    mActiveLayersValid = false;
    return true;
}

bool ImageFont::RemoveTag(const std::string& tag) {
    auto it = std::find(mTags.begin(), mTags.end(), WidenUpper(tag));
    if (it == mTags.end())
        return false;
    mTags.erase(it);
    mActiveLayersValid = false;
    return true;
}

bool ImageFont::HasTag(const std::string& tag) {
    return Contains(mTags, WidenUpper(tag));
}

// Returns an empty text both without font data and for an unknown name, so LayOut can use the
// result unchecked; no character is then exempt from colouring.
std::wstring ImageFont::GetDefineText(const std::string& name) {
    if (!mFontData)
        return std::wstring();
    const DataElement* define = mFontData->Dereference(StringToWString(name));
    return define ? DescParserW::ElementToText(*define) : std::wstring();
}

// Does nothing while the layers are current, so CharWidthKern can afford to call it for every
// character.
void ImageFont::Prepare() {
    if (!mActiveLayersValid) {
        GenerateActiveFontLayers();
        mActiveLayersValid = true;
    }
}

}  // namespace Lark
