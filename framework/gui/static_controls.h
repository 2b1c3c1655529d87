// Controls that show skin-described content without taking input: StaticText (a block of
// localised text with an optional typewriter reveal), StaticImage (one image, optionally scaled
// or mirrored) and StaticAnimation (a sprite-sheet animation). Each owns one spot and forwards
// drawing and sizing to it; content comes from the language skin under the control's skin path.
//
//     ostra::lark::StaticText hint(&panel, "root/menu/hint");
//     hint.start_typewriter(2, 0.05f);            // two characters every 50 ms
//     each update: hint.update_typewriter(dt);
//
// Skin lookups that fail leave the constructor (a StaticText's font and a StaticAnimation's whole
// loading excepted: those failures are ignored). Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/animation_spot.h"
#include "framework/gui/spots.h"
#include "framework/gui/statics.h"

namespace ostra::lark {

class StaticText : public BasicStatic {
public:
    StaticText();
    explicit StaticText(Control* parent);
    StaticText(Control* parent, const std::string& skin_path);
    explicit StaticText(const std::string& skin_path);
    ~StaticText() override;

    void on_draw(Lark::Graphics* g) override;
    void on_resizing(Size& size) override;

    // Restarts a running typewriter.
    void set_text(const std::wstring& text);
    const std::wstring& text() const noexcept;
    void set_font(const boost::shared_ptr<Lark::Font>& font);
    void set_colour(const Lark::Color& colour);
    TextSpot& text_spot() noexcept;
    // Lays the text out within the control's width and sizes the control to it.
    void fit_to_text();

    // Reveals `step` characters every `period` seconds; a period of 0 switches it off.
    void start_typewriter(int step, float period);
    void restart_typewriter();
    void update_typewriter(float dt);
    int typed_length() const noexcept;
    bool is_typewriter_finished() const noexcept;
    void finish_typewriter();
    float typewriter_fraction() const noexcept;
    bool typewriter_on() const noexcept;

private:
    void load_(const std::string& skin_path);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class StaticImage : public BasicStatic {
public:
    StaticImage();
    explicit StaticImage(Control* parent);
    StaticImage(const std::string& skin_path, const std::string& property_manager_id);
    StaticImage(Control* parent, const std::string& skin_path, const std::string& property_manager_id);
    ~StaticImage() override;

    bool is_visually_editable() override { return true; }
    void on_draw(Lark::Graphics* g) override;
    void on_resized() override;

    void set_image_path(const std::string& path);
    const std::string& image_path() const noexcept;
    // A non-empty image sizes the control to it.
    void set_image(const boost::shared_ptr<Lark::Image>& image);
    Size image_size() const;
    void set_scale(float scale);
    float scale() const noexcept;
    void set_mirrored(bool mirrored);
    bool is_mirrored() const noexcept;
    ImageSpot& image_spot() noexcept;

private:
    void reload_();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class StaticAnimation : public Control {
public:
    StaticAnimation();
    StaticAnimation(Control* parent, const std::string& skin_path);
    explicit StaticAnimation(const std::string& skin_path);
    ~StaticAnimation() override;

    void on_draw(Lark::Graphics* g) override;

    void set_spot(const boost::shared_ptr<AnimationSpot>& spot);
    const boost::shared_ptr<AnimationSpot>& spot() const noexcept;
    void set_animation(const boost::shared_ptr<Lark::Image>& image);
    void set_play_time(float seconds);
    float play_time() const;
    void seek(float seconds);
    float current_time() const;
    // Scales about the frame's centre: the spot moves to (-(1 - s) w / 2, -(1 - s) h / 2).
    void set_scale(float scale);
    float scale() const;
    void set_loop(bool loop);
    bool is_looped() const;
    void set_additive();
    bool is_additive() const;
    void set_hide_when_stopped(bool hide);
    bool has_animation() const;
    void play();
    void stop();
    void pause();
    void resume();
    bool is_playing() const;
    void update(float dt);
    void copy_settings_to(AnimationSpot& other) const;

private:
    void load_(const std::string& skin_path);
    boost::shared_ptr<AnimationSpot> spot_;
};

}  // namespace ostra::lark
