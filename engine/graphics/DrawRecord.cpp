/*
 * Records what is drawn, so that a frame's entries can be taken as a list and written as JSON. Add
 * files an entry under its target: the screen's frame list, or the list of the memory image drawn
 * into. When such an image is itself drawn, ImageDrawn maps its entries into the new target, so
 * they travel through nested images until they reach the screen. TakeFrame hands over the frame
 * without duplicates. One mutex guards both stores, while the enabled flag is also read without
 * it.
 */
#include "engine/graphics/DrawRecord.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <cxxabi.h>

namespace Lark::DrawRecord {

std::atomic<bool> gEnabled = false;

namespace {

// The entries of one memory image. An image written again after it was shown is being drawn
// afresh (a render target, a re-rendered label): its old entries go.
struct ImageEntries {
    std::vector<DrawRecordEntry> mEntries;
    // Set by ImageDrawn; the next entry kept for the image then clears the old list first.
    bool mShown = false;
};

// Images are made and dropped on loading threads too: the lock guards the whole state.
struct State {
    std::mutex mLock;
    std::vector<DrawRecordEntry> mFrame;
    // Keyed by address, so ImageGone has to remove an image before another one can be made at the
    // same place.
    std::unordered_map<const Image*, ImageEntries> mImages;
};

// Built on first use, so it does not depend on the initialisation order of other files' statics.
State& Recorded() {
    static State state;
    return state;
}

// So many entries in one image means it collects every frame without being drawn: keep the newest.
constexpr std::size_t kMostPerImage = 512;

// mDropped is not compared: entries that differ only there count as one, and TakeFrame keeps the
// earlier.
bool Same(const DrawRecordEntry& a, const DrawRecordEntry& b) {
    return a.mKind == b.mKind && a.mName == b.mName && a.mText == b.mText && a.mInk == b.mInk &&
           a.mBox == b.mBox && a.mClip == b.mClip && a.mDetail == b.mDetail;
}

// The caller must hold the lock. The clip is narrowed to the target's here, for direct entries and
// for those passed on by ImageDrawn.
void Keep(const DrawTarget& target, DrawRecordEntry entry) {
    State& state = Recorded();
    entry.mClip = entry.mClip.Intersection(target.mClip);
    const Image* dest = target.mImage;
    if (dest == nullptr)
        return;
    if (target.mIsScreen) {
        state.mFrame.push_back(std::move(entry));
        return;
    }
    ImageEntries& kept = state.mImages[dest];
    if (kept.mShown) {
        kept.mEntries.clear();
        kept.mShown = false;
    }
    if (kept.mEntries.size() >= kMostPerImage)
        kept.mEntries.erase(kept.mEntries.begin());
    kept.mEntries.push_back(std::move(entry));
}

// r moved from the source rectangle's space into the destination rectangle's.
Rect Mapped(const Rect& r, const Rect& src, const Rect& dest) {
    // An empty source side scales by 1, avoiding a division by zero. Edges are rounded outwards so
    // that partly covered pixels count: with a source 20 wide at 0 and a destination 30 wide at
    // 100, x 10 to 15 becomes 115 to 122.5, giving left 115 and width 8.
    const double sx = src.mWidth > 0 ? static_cast<double>(dest.mWidth) / src.mWidth : 1.0;
    const double sy = src.mHeight > 0 ? static_cast<double>(dest.mHeight) / src.mHeight : 1.0;
    const double x0 = dest.mX + (r.mX - src.mX) * sx, y0 = dest.mY + (r.mY - src.mY) * sy;
    const double x1 = dest.mX + (r.Right() - src.mX) * sx, y1 = dest.mY + (r.Bottom() - src.mY) * sy;
    const int left = static_cast<int>(std::floor(x0)), top = static_cast<int>(std::floor(y0));
    return Rect(left, top, static_cast<int>(std::ceil(x1)) - left, static_cast<int>(std::ceil(y1)) - top);
}

void Escape(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
        // control characters; they pass through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", u);
            out += code;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Starts with a comma, so another member must already have been written to the object.
void Field(std::string& out, const char* name, const Rect& r) {
    out += ", \"";
    out += name;
    out += "\": [" + std::to_string(r.mX) + ", " + std::to_string(r.mY) + ", " + std::to_string(r.mWidth) +
           ", " + std::to_string(r.mHeight) + "]";
}

}  // namespace

namespace {
thread_local Rect tCurrentBox;
}

// The previous box is saved and put back by the destructor, so boxes nest when destroyed in
// reverse order on the thread that made them.
TextBox::TextBox(const Rect& box) : mSaved(tCurrentBox) {
    tCurrentBox = box;
}

TextBox::~TextBox() {
    tCurrentBox = mSaved;
}

Rect TextBox::Current() {
    return tCurrentBox;
}

void SetEnabled(bool on) {
    std::lock_guard lock(Recorded().mLock);
    gEnabled = on;
    if (!on) {
        Recorded().mFrame.clear();
        Recorded().mImages.clear();
    }
}

void BeginFrame() {
    std::lock_guard lock(Recorded().mLock);
    Recorded().mFrame.clear();
}

std::vector<DrawRecordEntry> TakeFrame() {
    std::lock_guard lock(Recorded().mLock);
    std::vector<DrawRecordEntry> unique;
    // Entries are compared with those already accepted, so the first of equal entries stays and
    // drawing order is kept. The cost grows with the square of the number of distinct entries.
    for (DrawRecordEntry& entry : Recorded().mFrame) {
        bool seen = false;
        for (const DrawRecordEntry& earlier : unique)
            seen = seen || Same(earlier, entry);
        if (!seen)
            unique.push_back(std::move(entry));
    }
    Recorded().mFrame.clear();
    return unique;
}

void Add(const DrawTarget& target, DrawRecordEntry entry) {
    if (!gEnabled)
        return;
    std::lock_guard lock(Recorded().mLock);
    Keep(target, std::move(entry));
}

void ImageDrawn(const DrawTarget& target, const Image* image, const Rect& src, const Rect& dest) {
    if (!gEnabled || image == nullptr || image == target.mImage)
        return;
    State& state = Recorded();
    std::lock_guard lock(state.mLock);
    auto found = state.mImages.find(image);
    if (found == state.mImages.end())
        return;
    // The entries stay with the image, so drawing it again in a later frame reports them again
    // without its being re-rendered.
    found->second.mShown = true;
    // Copied first: keeping them may add to the map (another memory image) and move this entry.
    const std::vector<DrawRecordEntry> entries = found->second.mEntries;
    for (DrawRecordEntry entry : entries) {
        // An entry whose ink is empty has no area to test, so it is passed on whatever part is
        // drawn.
        if (!entry.mInk.Intersection(src).HasArea() && entry.mInk.HasArea())
            continue;  // that part of the image is not drawn
        entry.mInk = Mapped(entry.mInk, src, dest);
        entry.mBox = Mapped(entry.mBox, src, dest);
        // Cut to the source first, since nothing outside it reaches the destination.
        entry.mClip = Mapped(entry.mClip.Intersection(src), src, dest);
        // Keep rather than Add, which would lock the mutex this thread already holds.
        Keep(target, std::move(entry));
    }
}

void ImageGone(Image* image) {
    if (!gEnabled)
        return;
    std::lock_guard lock(Recorded().mLock);
    Recorded().mImages.erase(image);
}

// Template arguments go first, so that a "::" inside them is not taken for the last qualifier:
// A::B<C::D> gives B. If demangling fails, the raw type name goes through the same cuts.
std::string ClassName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (const auto template_start = name.find('<'); template_start != std::string::npos)
        name.erase(template_start);
    if (const auto last = name.rfind("::"); last != std::string::npos)
        name.erase(0, last + 2);
    return name;
}

std::string Utf8(const std::wstring& text) {
    std::string out;
    for (const wchar_t wc : text) {
        const auto c = static_cast<uint32_t>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits: U+0416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 =
            // 0x96.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string ToJson(const DrawRecordEntry& entry) {
    std::string out = "{\"kind\": ";
    Escape(out, entry.mKind);
    out += ", \"name\": ";
    Escape(out, entry.mName);
    out += ", \"text\": ";
    Escape(out, entry.mText);
    Field(out, "ink", entry.mInk);
    Field(out, "box", entry.mBox);
    Field(out, "clip", entry.mClip);
    out += ", \"dropped\": " + std::to_string(entry.mDropped) + ", \"detail\": ";
    Escape(out, entry.mDetail);
    out += "}";
    return out;
}

}  // namespace Lark::DrawRecord
