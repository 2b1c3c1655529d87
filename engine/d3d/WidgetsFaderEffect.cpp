/*
 * Draws widgets into an off-screen image of the application's size and puts that image back on the
 * screen under a black veil. The first DrawWidget after Activate makes the image and its Graphics,
 * later calls add to them in call order, and Finish draws the image, veils it and drops both.
 */
#include "engine/d3d/WidgetsFaderEffect.h"

namespace Lark {

void BlackWidgetsFaderEffect::DrawWidget(FadedWidget* widget) {
    if (widget == nullptr)
        return;
    // A widget handed over after Finish without a new Activate finds no render target: a new one
    // is prepared instead of drawing through a Graphics that is gone.
    if (!mCollecting || !mGraphics) {
        D3DInterface* d3d = Interface();
        if (d3d == nullptr)
            return;
        // The Graphics was built on the raw pointer of mTarget, so it goes before the image is
        // replaced.
        mGraphics.reset();
        mTarget = std::make_shared<RTImage>(d3d);
        mTarget->Create(d3d->GetApplication().GetWidth(), d3d->GetApplication().GetHeight());
        mGraphics = std::make_shared<Graphics>(mTarget.get());
        mCollecting = true;
        mGraphics->BeginDraw();
    }
    Graphics& g = *mGraphics;
    g.PushState();
    if (widget->ClipsToBounds())
        g.ClipRect(widget->GetAbsX(), widget->GetAbsY(), widget->GetWidth(), widget->GetHeight());
    // Clipping comes before this because the bounds are screen coordinates, which the translation
    // would shift.
    g.Translate(widget->GetAbsX(), widget->GetAbsY());
    widget->DrawSelf(&g);
    g.PopState();
}

void BlackWidgetsFaderEffect::Finish(Graphics* g) {
    if (mGraphics)
        mGraphics->EndDraw();
    mActive = false;
    mCollecting = true;
    if (g != nullptr) {
        g->TranslateF(-g->GetTransX(), -g->GetTransY());
        g->ClearClipRect();
        if (mTarget)
            g->DrawImage(mTarget.get(), 0, 0);
        D3DInterface* d3d = Interface();
        const int w = d3d != nullptr ? d3d->GetApplication().GetWidth() : g->GetDestImage()->GetWidth();
        const int h = d3d != nullptr ? d3d->GetApplication().GetHeight() : g->GetDestImage()->GetHeight();
        g->SetColor(Color(0, 0, 0, mVeilAlpha));
        g->FillRect(0, 0, w, h);
    }
    mGraphics.reset();
    mTarget.reset();
}

}  // namespace Lark
