/*
 * Supplies the default behaviour that widgets inherit: a colour table, input forwarding, text and
 * digit drawing, and shown and hidden notices. Several overloads funnel into one virtual method,
 * so a derived class can override the most general form or catch the call earlier. The text
 * helpers borrow the Graphics colour-code switch and put it back. Update sends the shown notices,
 * so an override has to call it to keep them coming.
 */
#include "engine/widgets/Widget.h"

#include <cstdlib>
#include <string>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"

namespace Lark {

namespace {

// GetColor hands this out by reference, so it has to outlive the call.
const Color kOpaqueBlack(0, 0, 0, 255);

}  // namespace

bool Widget::mWriteColoredString = true;

Widget::Widget() : mInsets(0, 0, 0, 0) {}

Widget::~Widget() = default;

void Widget::Update() {
    MarkShown();
    ++mUpdateCnt;
}

void Widget::SetColors(const int colors[][4], int count) {
    // Clearing first drops old colours beyond count. The MarkDirty at the end also covers a count
    // of 0, where SetColor is not called.
    mColors.clear();
    for (int i = 0; i < count; ++i)
        SetColor(i, Color(colors[i][0], colors[i][1], colors[i][2], colors[i][3]));
    MarkDirty();
}

void Widget::SetColors(const int colors[][3], int count) {
    mColors.clear();
    for (int i = 0; i < count; ++i)
        SetColor(i, Color(colors[i][0], colors[i][1], colors[i][2], 255));
    MarkDirty();
}

void Widget::SetColor(int index, const Color& color) {
    if (index < 0)
        return;
    // Fills gaps with opaque black: setting index 4 in a table of two also creates entries 2 and
    // 3.
    if (static_cast<size_t>(index) >= mColors.size())
        mColors.resize(index + 1, kOpaqueBlack);
    mColors[index] = color;
    MarkDirty();
}

// Returns a reference, either into the table, where a later SetColor may move the entries, or to
// the caller's default, which must therefore live as long as the result is used.
const Color& Widget::GetColor(int index, const Color& defaultColor) {
    if (index < 0 || static_cast<size_t>(index) >= mColors.size())
        return defaultColor;
    return mColors[index];
}

const Color& Widget::GetColor(int index) {
    return GetColor(index, kOpaqueBlack);
}

// This and Move both go through the four-number Resize, so overriding that one catches each of
// them.
void Widget::Resize(const Rect& rect) {
    Resize(rect.mX, rect.mY, rect.mWidth, rect.mHeight);
}

void Widget::Move(int x, int y) {
    Resize(x, y, mWidth, mHeight);
}

void Widget::DrawOverlay(Graphics* g, int priority) {
    (void)priority;
    DrawOverlay(g);
}

void Widget::GotFocus() {
    mHasFocus = true;
}

void Widget::LostFocus() {
    mHasFocus = false;
}

void Widget::MouseDown(int x, int y, int button, int clickCount) {
    (void)x, (void)y, (void)button, (void)clickCount;
}

// Translates the click code into button and count: -2 becomes button 1 with two clicks. Code 3 is
// tested first, or it would pass as three left clicks. A class that overrides this overload no
// longer gets the four-argument call unless it forwards it.
void Widget::MouseDown(int x, int y, int clickCode) {
    if (clickCode == 3)
        MouseDown(x, y, 2, 1);
    else if (clickCode < 0)
        MouseDown(x, y, 1, -clickCode);
    else
        MouseDown(x, y, 0, clickCode);
}

void Widget::MouseUp(int x, int y, int button, int clickCount) {
    (void)x, (void)y, (void)button, (void)clickCount;
}

void Widget::MouseUp(int x, int y, int clickCode) {
    // Both forms are delivered, the plain one first, so a widget may override either.
    MouseUp(x, y);
    if (clickCode == 3)
        MouseUp(x, y, 2, 1);
    else
        MouseUp(x, y, clickCode < 0 ? 1 : 0, std::abs(clickCode));
}

Rect Widget::DrawCenteredText(Graphics* g, int y, const std::wstring& text, const Color& color,
                              const Color& shadowColor, int shadowOffset) {
    Font* font = g->GetFont();
    if (font == nullptr)
        return Rect();
    const int width = font->StringWidth(text);
    // In a widget 200 wide, text 60 wide starts at 70. The shadow is drawn first so that the text
    // lies over it.
    const int x = (mWidth - width) / 2;
    g->SetColor(shadowColor);
    g->DrawString(text, x + shadowOffset, y + shadowOffset);
    g->SetColor(color);
    g->DrawString(text, x, y);
    // y is the baseline, so the rectangle starts one ascent above it; it grows by the offset to
    // take in a shadow to the lower right.
    return Rect(x, y - font->GetAscent(), width + shadowOffset, font->GetHeight() + shadowOffset);
}

Rect Widget::DrawCenteredText(Graphics* g, int y, const std::wstring& text) {
    Font* font = g->GetFont();
    if (font == nullptr)
        return Rect();
    const int width = font->StringWidth(text);
    const int x = (mWidth - width) / 2;
    g->DrawString(text, x, y);
    return Rect(x, y - font->GetAscent(), width, font->GetHeight());
}

int Widget::DrawText(Graphics* g, const std::wstring& text, int x, int y, int width, int justification,
                     bool draw, int offset, int length) {
    // The switch belongs to the Graphics object, which others draw with too, so its former state
    // is restored afterwards.
    const bool old = g->GetWriteColoredString();
    g->SetWriteColoredString(mWriteColoredString);
    const int result = g->DrawCodedString(text, x, y, width, justification, draw, offset, length);
    g->SetWriteColoredString(old);
    return result;
}

int Widget::DrawWrappedText(Graphics* g, const Rect& rect, const std::wstring& text, int lineSpacing,
                            int justification) {
    const bool old = g->GetWriteColoredString();
    g->SetWriteColoredString(mWriteColoredString);
    const int result = g->DrawWrappedString(rect, text, lineSpacing, justification);
    g->SetWriteColoredString(old);
    return result;
}

int Widget::MeasureWrappedText(Graphics* g, int width, const std::wstring& text, int lineSpacing) {
    return g->MeasureWrappedString(width, text, lineSpacing);
}

int Widget::CountDigits(int value) {
    int count = 1;
    // The power is a long long because it passes the int range for large values: 2147483647 runs
    // it up to 10000000000. For 250 it passes 10 and 100, giving 3; zero and negative values give
    // 1.
    for (long long power = 10; power <= value; power *= 10)
        ++count;
    return count;
}

void Widget::DrawDigitStrip(Graphics* g, int value, int x, int y, Image* strip, int spacing) {
    if (strip == nullptr)
        return;
    const int digitWidth = strip->GetWidth() / 10;
    for (char c : std::to_string(value)) {
        // Skips the minus sign, so -5 is drawn as 5 and the sign takes no room.
        if (c < '0' || c > '9')
            continue;
        // Each digit gets a fresh copy of g for its clip. The strip is shifted left until the
        // wanted cell lies in it: with cells 12 wide, a 7 draws the strip at x - 84.
        Graphics cell(*g);
        cell.ClipRect(x, y, digitWidth, strip->GetHeight());
        cell.DrawImage(strip, x - (c - '0') * digitWidth, y);
        x += digitWidth + spacing;
    }
}

// Takes the point in the same coordinates as mX and mY, not local ones. The far edges are
// exclusive: x 10 and width 80 cover 10 to 89.
bool Widget::Contains(int x, int y) {
    return x >= mX && x < mX + mWidth && y >= mY && y < mY + mHeight;
}

Rect Widget::GetInsetRect() {
    // The insets' mWidth and mHeight hold the right and bottom margins: x 10, width 100, left 5
    // and right 8 give x 15 and width 87.
    return Rect(mX + mInsets.mX, mY + mInsets.mY, mWidth - mInsets.mX - mInsets.mWidth,
                mHeight - mInsets.mY - mInsets.mHeight);
}

void Widget::MarkShown() {
    if (!mShown) {
        mShown = true;
        Shown();
    }
    // Calls Shown directly, so the children's own mShown stays as it was and grandchildren are not
    // reached. Shown must not unlink the child from mWidgets, since the loop is standing on its
    // node.
    for (Widget* child : mWidgets)
        child->Shown();
}

void Widget::MarkHidden() {
    if (mShown) {
        mShown = false;
        Hidden();
    }
    for (Widget* child : mWidgets)
        child->Hidden();
}

}  // namespace Lark
