// The root control of a skin-built screen: draws the screen's background (a still image or a 3D
// animation named by the skin), hands Enter, Escape, background clicks, cursor moves and drawing
// to its screen's hooks when no other control handled them, swallows all input while its
// screen is active and on top or modal, and while it is shown beneath a modal screen that let
// the input through, dims the rest of the widget tree while its modal screen is on top (from the
// first frame in which it is, as the veil is put in place at every update too), and keeps the
// screen's inactive-screen drawer.
//
// Background lookup for skin path P: the animation at P + "/backgroundA3D-image" (its "path",
// tried as given, then with ".a3d" appended; a file that is no ".a3d" is loaded as an image),
// else an image already set, else the image at P + "/background-image", else the image resource
// P + "/background". A control of size 0 x 0 takes the size of its background image.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "framework/gui/control.h"

namespace Lark {
class Image;
class WidgetsFaderEffect;
}  // namespace Lark

namespace ostra::lark {

class RootedScreen;

class ScreenControl : public Control {
public:
    using FaderFactory = boost::function<boost::shared_ptr<Lark::WidgetsFaderEffect>()>;
    // What receives a heat-map report: group, location, x, y (with the letterbox offset).
    using HeatmapSender = boost::function<void(const std::string&, const std::string&, int, int)>;

    // screen: the screen whose root control this is (a lark::BasicScreen); null for none.
    ScreenControl(const std::string& skin_path, RootedScreen* screen);
    ~ScreenControl() override;

    EventInterest wants_event(const events::Event& event) override;
    EventHandled handle_event(const events::Event& event) override;
    void on_update(float dt) override;
    void on_draw(Lark::Graphics* g) override;
    void on_shown() override;
    void on_hidden() override;
    void on_cursor_move(int x, int y) override;
    // The dimming effect: this control's factory's, else the default factory's, else a veil of
    // black at half strength over everything drawn before this control.
    virtual boost::shared_ptr<Lark::WidgetsFaderEffect> make_fader_effect();

    void set_skin_path(const std::string& path);
    const std::string& screen_skin_path() const noexcept;
    RootedScreen* screen() const noexcept;
    boost::shared_ptr<Lark::Image> background_image() const;
    void set_background_image(const boost::shared_ptr<Lark::Image>& image);
    boost::shared_ptr<a3d::AnimationRender> background_animation() const;
    // True centres the control on the logical screen.
    void set_centered(bool centered);
    bool is_centered() const noexcept;
    void enable_inactive_drawer();
    void disable_inactive_drawer();
    Control* inactive_drawer() const noexcept;
    void set_modal_fader(bool on) noexcept;
    void disable_modal_fader() noexcept { set_modal_fader(false); }
    bool modal_fader() const noexcept;
    void set_fader_factory(const FaderFactory& factory);
    void set_heatmap(const std::string& group, const std::string& location);

    // Where heat-map reports go (the web statistics, installed by the application).
    static void set_heatmap_sender(const HeatmapSender& sender);
    static void set_default_fader_factory(const FaderFactory& factory);

private:
    void load_background_();
    void update_modal_fader_();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
