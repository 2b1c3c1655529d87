// The application object's cursors: the kind shown, the hand and dragging cursors it draws, the
// choice between a system cursor and a drawn image; and the live memory images it keeps for the
// 3D interface.
#include "engine/app/LarkAppBase.h"

#include "engine/d3d/CursorDrawer.h"
#include "engine/d3d/D3DInterface.h"

#include <cstdint>

namespace Lark {

// Works out which mouse cursor to show and applies it to Windows and to the 3D interface together.
// The setters store one input each and then call EnforceCursor, which asks ChooseCursor for a
// drawn image or a system cursor and carries out the answer. Kinds 1 and 2 are built here from
// shape functions, so CreateAppCursors has to run before they have a handle. The memory images are
// kept in a set that is changed under the 3D interface's lock whenever that interface exists.
void LarkAppBase::SetCursor(int kind) {
    mCursorKind = kind;
    EnforceCursor();
}

void LarkAppBase::EnableCustomCursorImage(bool on) {
    mCustomCursors = on;
    EnforceCursor();
}

void LarkAppBase::SetCursorImageAvailable(int kind, bool available) {
    // Kinds run from 0 to 12, one for each entry of the two arrays; another value is dropped
    // before it can index outside them.
    if (kind < 0 || kind > 12)
        return;
    mCursorImages[kind] = available;
    EnforceCursor();
}

namespace {

// 32 x 32 monochrome masks drawn from a shape: outline black, inside white, the rest
// transparent.
template <class Inside>
void DrawCursorMasks(Inside inside, std::uint8_t andMask[128], std::uint8_t xorMask[128]) {
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // A row takes 4 bytes and its leftmost pixel is the high bit: x = 10, y = 2 gives byte
            // 2 * 4 + 1 = 9 and bit 7 - 2 = 5.
            int bit = 7 - (x % 8), byte = y * 4 + x / 8;
            bool in = inside(x, y);
            // A pixel is outline if one of its four neighbours is outside the shape. The shape is
            // therefore asked about coordinates -1 and 32 as well.
            bool edge =
                in && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1));
            // Bits are only ever set here, so both masks must arrive zeroed. An outline pixel sets
            // neither, which Windows shows as black.
            if (!in)
                andMask[byte] |= static_cast<std::uint8_t>(1 << bit);  // transparent
            else if (!edge)
                xorMask[byte] |= static_cast<std::uint8_t>(1 << bit);  // white
        }
    }
}

bool InBox(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

// A hand with the index finger up; its tip is the hot spot (11, 4).
bool PointingHand(int x, int y) {
    return InBox(x, y, 9, 3, 13, 16) || InBox(x, y, 14, 11, 17, 16) || InBox(x, y, 18, 12, 21, 17) ||
           InBox(x, y, 22, 13, 24, 18) || InBox(x, y, 5, 15, 8, 20) || InBox(x, y, 7, 16, 24, 28);
}

// An open hand, four fingers apart and the thumb out; the palm's middle is the hot spot (15, 10).
bool OpenHand(int x, int y) {
    return InBox(x, y, 7, 4, 9, 13) || InBox(x, y, 11, 2, 13, 13) || InBox(x, y, 15, 2, 17, 13) ||
           InBox(x, y, 19, 4, 21, 13) || InBox(x, y, 3, 12, 6, 18) || InBox(x, y, 6, 8, 22, 24);
}

}  // namespace

void LarkAppBase::CreateAppCursors() {
    // A handle that exists is kept, so a repeated call creates nothing twice.
    if (!mHandCursor) {
        std::uint8_t andMask[128] = {}, xorMask[128] = {};
        DrawCursorMasks(PointingHand, andMask, xorMask);
        mHandCursor = CreateCursor(nullptr, 11, 4, 32, 32, andMask, xorMask);
    }
    if (!mDraggingCursor) {
        std::uint8_t andMask[128] = {}, xorMask[128] = {};
        DrawCursorMasks(OpenHand, andMask, xorMask);
        mDraggingCursor = CreateCursor(nullptr, 15, 10, 32, 32, andMask, xorMask);
    }
}

void LarkAppBase::DestroyAppCursors() {
    if (mHandCursor)
        DestroyCursor(mHandCursor);
    if (mDraggingCursor)
        DestroyCursor(mDraggingCursor);
    // The null handles let CreateAppCursors build the cursors again and make a second call here do
    // nothing.
    mHandCursor = mDraggingCursor = nullptr;
}

void LarkAppBase::ClearCursorImages() {
    for (int kind = 0; kind < 13; ++kind) {
        mCursorDrawers[kind].reset();
        mCursorImages[kind] = false;
    }
    if (mD3D)
        mD3D->SetCursorDrawer(nullptr);
}

HCURSOR LarkAppBase::SystemCursorOfKind(int kind) const {
    switch (kind) {
        case 1:
            return mHandCursor;
        case 2:
            return mDraggingCursor;
        case 3:
            return LoadCursorW(nullptr, IDC_IBEAM);
        case 4:
            return LoadCursorW(nullptr, IDC_NO);
        case 5:
            return LoadCursorW(nullptr, IDC_SIZEALL);
        case 6:
            return LoadCursorW(nullptr, IDC_SIZENESW);
        case 7:
            return LoadCursorW(nullptr, IDC_SIZENS);
        case 8:
            return LoadCursorW(nullptr, IDC_SIZENWSE);
        case 9:
            return LoadCursorW(nullptr, IDC_SIZEWE);
        case 10:
            return LoadCursorW(nullptr, IDC_WAIT);
        case 11:
        case 12:
            return nullptr;
        default:
            return LoadCursorW(nullptr, IDC_ARROW);
    }
}

void LarkAppBase::EnforceCursor() {
    // The setters have stored their values already; they take effect at the first call made once
    // the 3D interface exists.
    if (!mD3D)
        return;
    bool inRange = mCursorKind >= 0 && mCursorKind <= 12;
    bool hasImage = inRange && mCursorImages[mCursorKind];
    CursorChoice c = ChooseCursor(mCursorKind, hasImage, mCustomCursors, Playing(), mHidden, mMouseInWindow);
    if (c.useImage) {
        // A changed drawer sets mCursorImageChanged, which makes DrawDirtyStuff present a frame
        // even if no widget is dirty.
        if (mCursorDrawers[mCursorKind] && mD3D->SetCursorDrawer(mCursorDrawers[mCursorKind]))
            mCursorImageChanged = true;
        if (!Playing()) {
            ::SetCursor(nullptr);
        } else {
            // The drawn cursor follows the recorded mouse; the real one shows where it may not act.
            POINT p{};
            bool inside = false;
            if (mMainWindow && GetCursorPos(&p) && ScreenToClient(mMainWindow, &p))
                inside = p.x >= 0 && p.y >= 0 && p.x < mWidth && p.y < mHeight;
            ::SetCursor(LoadCursorW(nullptr, inside ? IDC_NO : IDC_ARROW));
        }
    } else {
        HCURSOR shown = nullptr;
        // A hidden window or a mouse outside it gets the plain arrow for kind 0, bypassing
        // mCursorOverride. A negative system kind leaves the handle null, which hides the cursor.
        if (c.systemKind == 0 && (mHidden || !mMouseInWindow))
            shown = LoadCursorW(nullptr, IDC_ARROW);
        else if (c.systemKind >= 0)
            shown = mCursorOverride ? mCursorOverride : SystemCursorOfKind(c.systemKind);
        ::SetCursor(shown);
        if (mD3D->SetCursorDrawer(nullptr))
            mCursorImageChanged = true;
    }
    mShownSystemCursor = c.systemKind;
    mSystemCursorShown = !c.useImage;
}

void LarkAppBase::AddMemoryImage(MemoryImage* image) {
    if (!mD3D)
        return;
    mD3D->GetLock().Lock();
    mImages.insert(image);
    mD3D->GetLock().Unlock();
}

void LarkAppBase::RemoveMemoryImage(MemoryImage* image) {
    // Without the 3D interface there is no lock to take and there are no textures to free.
    if (!mD3D) {
        mImages.erase(image);
        return;
    }
    mD3D->GetLock().Lock();
    mImages.erase(image);
    mD3D->GetLock().Unlock();
    FreeImageTextures(image);
}

void LarkAppBase::FreeImageTextures(MemoryImage* image) {
    if (mD3D)
        mD3D->RemoveTexture(image);
}

bool LarkAppBase::IsWideAspect() const {
    // Cross-multiplying avoids a division: 800 x 600 gives 2400 on both sides and false, 1280 x
    // 720 gives 3840 against 2880 and true.
    return mWidth * 3 != mHeight * 4;
}

}  // namespace Lark
