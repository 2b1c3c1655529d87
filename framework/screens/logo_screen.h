// The logo screens shown at start-up: LogoFaderScreen plays a queue of logos one after the other,
// each fading in from black, staying and fading out, until the queue is empty; a click or a key
// skips them all while skipping is allowed. DefaultLogoScreen fills the queue from the fixed
// images "fsdata/splash2" and "fsdata/splash1" and from every file in the folders
// "publisher/logo" and "data/logo" (animation files ".a3d" only from their subfolders), loading
// them through the resource group "default_logo_screen".
//
//     auto logos = std::make_shared<ostra::lark::DefaultLogoScreen>();
//     logos->set_completion([&] { show_loading_screen(); });
//     screens.push(logos);
//
// A logo's phases last its own times, or 2 seconds where it answers a negative time. Time passes
// only for frames that were drawn, so a slow start-up never cuts a logo short. A logo file that
// cannot be loaded is skipped silently; with none at all the screen ends at its first calculation.
// Main thread only.
#pragma once

#include <list>
#include <memory>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "framework/screens/lark_basic_screen.h"

namespace Lark {
class Graphics;
class Image;
}  // namespace Lark

namespace ostra::lark {

namespace a3d {
class Animation;
class AnimationRender;
}  // namespace a3d

// One logo of the queue. Negative times ask for the screen's default time.
class LogoFaderObject {
public:
    virtual ~LogoFaderObject() = default;
    virtual void update(float dt) { (void)dt; }
    // alpha: the fade's strength, 0..1.
    virtual void draw(Lark::Graphics& g, float alpha) = 0;
    virtual float display_time() const { return -1; }
    virtual float fade_in_time() const { return -1; }
    virtual float fade_out_time() const { return -1; }
};

// A still image stretched over the drawing area and tinted by the fade.
class ImageLogoFaderObject : public LogoFaderObject {
public:
    explicit ImageLogoFaderObject(boost::shared_ptr<Lark::Image> image);
    ~ImageLogoFaderObject() override;
    void draw(Lark::Graphics& g, float alpha) override;
    const boost::shared_ptr<Lark::Image>& image() const noexcept { return image_; }

private:
    boost::shared_ptr<Lark::Image> image_;
};

// A 3D animation played once at full strength: no fading, shown for its play time.
class A3DLogoFaderObject : public LogoFaderObject {
public:
    explicit A3DLogoFaderObject(std::shared_ptr<a3d::Animation> animation);
    ~A3DLogoFaderObject() override;
    void update(float dt) override;
    void draw(Lark::Graphics& g, float alpha) override;
    float display_time() const override;
    float fade_in_time() const override { return 0; }
    float fade_out_time() const override { return 0; }
    a3d::AnimationRender& render() noexcept { return *render_; }

private:
    std::unique_ptr<a3d::AnimationRender> render_;
};

class LogoFaderScreen : public lark::BasicScreen {
public:
    using Completion = boost::function<void()>;
    enum Phase { kIdle = 0, kFadingIn = 1, kShowing = 2, kFadingOut = 3 };
    static constexpr float kDefaultTime = 2.0f;

    LogoFaderScreen();
    ~LogoFaderScreen() override;

    // Makes logos when the queue is empty; nothing is loaded behind a loading screen.
    void load() override;
    // Enters the application's loading pause while attached.
    void on_attached() override;
    void on_detached() override;
    void calculate() override;
    void on_draw(Lark::Graphics& g) override;
    // Asked for logos whenever the queue is empty; adds none here.
    virtual void make_logos() {}

    // Called once when the logos are over (played out or skipped); without one the screen
    // closes itself.
    void set_completion(const Completion& completion);
    void set_skip_allowed(bool allowed) noexcept;
    bool skip_allowed() const noexcept;
    void add_image_logo(const boost::shared_ptr<Lark::Image>& image);
    void add_animation_logo(const std::shared_ptr<a3d::Animation>& animation);
    void add_logo(const std::shared_ptr<LogoFaderObject>& logo);
    // Ends all logos at once while skipping is allowed.
    void skip();

    int phase() const noexcept;
    // Seconds left in the current phase.
    float remaining() const noexcept;
    std::size_t logo_count() const noexcept;
    // The logo being played; null when the queue is empty.
    LogoFaderObject* front_logo() const noexcept;

private:
    void finish_();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class DefaultLogoScreen : public LogoFaderScreen {
public:
    static constexpr const char* kGroup = "default_logo_screen";

    // Asks for the group "default_logo_screen" to be loaded and makes it the screen's group.
    DefaultLogoScreen();
    // Lets the group go.
    ~DefaultLogoScreen() override;

    // Lists the splash images and the logo folders, then makes the first logo.
    void load() override;
    // Takes pending sources from the front until one loads; at most one logo per call.
    void make_logos() override;
    void calculate() override;

    // The logo files still to be tried, in order (kind 0 an image, 1 an animation).
    struct Source {
        int kind = 0;
        std::string path;
    };
    const std::list<Source>& pending() const noexcept;

private:
    void scan_(const std::string& folder, bool animations);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
