// The inactive-screen drawer: a control placed directly above a screen's root control in the
// widget tree that, while a modal screen covers the screen, takes one picture of it, turns it
// grey (0.3 red + 0.6 green + 0.1 blue) and fades it in over the screen; the picture goes when
// the screen is on top again. A screen asks for one in its skin: the common skin's "enabled" at
// the screen's skin path + "/InactiveScreenDrawer/BlackAndWhite", with "alpha_inc_time" the
// seconds of the fade (1 when absent). Main thread only.
#pragma once

#include <memory>

#include <boost/shared_ptr.hpp>

#include "framework/gui/control.h"

namespace ostra::lark {

class RootedScreen;

class InactiveScreenDrawer : public Control {
public:
    // Joins the widget manager that holds the screen's root control, just above it.
    explicit InactiveScreenDrawer(RootedScreen& screen);
    ~InactiveScreenDrawer() override;
    RootedScreen& screen() const noexcept { return screen_; }

private:
    RootedScreen& screen_;
};

// The grey drawer. Its name keeps the drawer and its kind apart, as the skin entry
// "InactiveScreenDrawer/BlackAndWhite" that asks for it does.
// NOLINTNEXTLINE(readability-identifier-naming): the drawer's name and its kind, as in the skin
class InactiveScreenDrawer_BlackAndWhite : public InactiveScreenDrawer {
public:
    InactiveScreenDrawer_BlackAndWhite(RootedScreen& screen, float alpha_increase_time);

    void on_update(float dt) override;
    void on_draw(Lark::Graphics* g) override;

    // 0..255.
    float alpha() const noexcept { return alpha_; }
    bool has_picture() const noexcept { return static_cast<bool>(picture_); }

private:
    boost::shared_ptr<Lark::MemoryImage> picture_;
    float alpha_ = 0.0f;
    float alpha_increase_time_;
};

// The drawer the screen's skin asks for, sized and placed like its root control; empty when the
// skin asks for none.
std::shared_ptr<InactiveScreenDrawer> make_inactive_screen_drawer(RootedScreen& screen);

// Every pixel's red, green and blue become 0.3 R + 0.6 G + 0.1 B; alpha is kept.
void convert_to_grey(Lark::MemoryImage& image);

}  // namespace ostra::lark
