// Lark::DrawRecord: a record of what one frame shows a player, for the screen check of the game's
// tour: every text the fonts draw (its glyphs' rectangle, the rectangle the caller gave it, the
// clip in force and the characters the font had no glyph for) and every control, tooltip or
// character the layers above note, each in screen coordinates with the clip it was drawn under.
//
// Text drawn into a memory image (a button label rendered once, a balloon's text) is kept with
// that image and reaches the frame when the image is drawn on the screen, moved and scaled as the
// image is and cut by the clip of that draw. Off (and free) until SetEnabled(true); main thread.
//
//     Lark::DrawRecord::SetEnabled(true);
//     Lark::DrawRecord::BeginFrame();
//     app.Redraw();                   // fonts and controls add entries (Add, Graphics.h)
//     for (const auto& entry : Lark::DrawRecord::TakeFrame()) ...
#pragma once

#include <atomic>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/graphics/Rect.h"

namespace Lark {

class Image;

struct DrawRecordEntry {
    std::string mKind;    // "text", "control", "tooltip", "character", ...
    std::string mName;    // the class or role that drew it
    std::string mText;    // UTF-8; a text's characters, a control's label or title
    Rect mInk;            // what was drawn: the glyphs' union, a control's rectangle
    Rect mBox;            // the rectangle it was given (a text's box, a control's plate)
    Rect mClip;           // the clip in force where it reached the screen
    int mDropped = 0;     // characters drawn without a glyph
    std::string mDetail;  // kind-specific words ("clickable", "background=0", ...)
};

namespace DrawRecord {

extern std::atomic<bool> gEnabled;
inline bool Enabled() {
    return gEnabled.load(std::memory_order_relaxed);
}
// On: entries are kept from now on (those of memory images too). Off: everything kept is dropped.
void SetEnabled(bool on);
// Starts a new frame's list.
void BeginFrame();
// The entries that reached the screen since BeginFrame, in drawing order, without repeats.
std::vector<DrawRecordEntry> TakeFrame();

// Where a drawing lands: the image drawn into (null: nowhere), whether that is the screen, and the
// clip in force there.
struct DrawTarget {
    const Image* mImage = nullptr;
    bool mIsScreen = false;
    Rect mClip;
};

// An entry drawn into the target; its rectangles are in the target's coordinates. On the screen
// it joins the frame (its clip cut by the target's); on a memory image it stays with the image.
// Nothing while disabled. Drawing code records through Add(Graphics*, entry) (Graphics.h),
// which takes the target from the context.
void Add(const DrawTarget& target, DrawRecordEntry entry);
// The image's src rectangle was drawn into dest (the target's coordinates): the image's entries
// follow it there. Nothing for the target's own image.
void ImageDrawn(const DrawTarget& target, const Image* image, const Rect& src, const Rect& dest);
// The image is gone or drawn afresh: its entries are dropped.
void ImageGone(Image* image);

// While one lives, the texts drawn are recorded with this box (destination coordinates): the
// rectangle a caller lays text out in. Texts drawn outside any have no box.
class TextBox {
public:
    explicit TextBox(const Rect& box);
    ~TextBox();
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;
    // The box in force (no area when none).
    static Rect Current();

private:
    Rect mSaved;
};

// The class name of a type without namespaces ("ostra::lark::StaticString" -> "StaticString").
std::string ClassName(const std::type_info& type);
// The text in UTF-8.
std::string Utf8(const std::wstring& text);
// One JSON object on one line.
std::string ToJson(const DrawRecordEntry& entry);

}  // namespace DrawRecord
}  // namespace Lark
