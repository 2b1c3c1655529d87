// Small drawables placed over the scene and the menus, configured from the language skin under
// a path given by their owner: a line of text that fades in, stays and fades out
// (AlphaAnimatedStringSpot), a line of text with an image drawn over it (CrossedStringSpot), and
// the player's respect as a row of stars with a partial star for the fraction (RespectSpot).
// ImageOutline traces the outer outline of every blob of opaque pixels of a picture, so that an
// effect can run along it.
//
//     RespectSpot stars(session, "root/game/interface/respect");
//     stars.update(dt);            // follows the profile's respect
//     stars.draw(&g);
//
//     ImageOutline outline(*picture, 0);         // alpha >= 100 is opaque
//     auto [x, y] = outline.point_at(0, 12.5f);  // 12.5 pixels along the first outline
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "base/properties/point_types.h"
#include "framework/gui/spots.h"

namespace Lark {
class Image;
}
namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::gui {

// The text style of a string spot from the language skin: the font of path + "/font", the
// colour and the position of path.
void set_string_spot_style(ostra::lark::StringSpot& spot, const std::string& path);

// A new image spot with the language skin image named by the "path" value of the skin path,
// sized to the image.
boost::shared_ptr<ostra::lark::ImageSpot> make_image_spot(const std::string& path);

class AlphaAnimatedStringSpot : public ostra::lark::StringSpot {
public:
    enum Phase { kAppearing = 0, kShown = 1, kDisappearing = 2, kFinished = 3 };

    // "appearing_speed" and "disappearing_speed" (alpha per second, default 1), "show_delay"
    // (seconds, default 1.5); the skin colour's alpha is the starting alpha.
    explicit AlphaAnimatedStringSpot(const std::string& path);
    ~AlphaAnimatedStringSpot() override;

    bool update(float dt) override;
    bool is_active() const;
    int phase() const;
    float alpha() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class CrossedStringSpot : public ostra::lark::StringSpot {
public:
    // Font of path + "/font", colour of path, the cross image and its offset from
    // path + "/cross-image".
    explicit CrossedStringSpot(const std::string& path);
    ~CrossedStringSpot() override;

    void on_draw(Lark::Graphics* g) override;
    void on_moved() override;
    ostra::lark::ImageSpot& cross();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class RespectSpot : public ostra::lark::BasicSpot {
public:
    // The session is not owned; its profile must have a campaign player while the spot updates.
    RespectSpot(core::Session* session, const std::string& path);
    ~RespectSpot() override;

    // Rebuilds the stars for the value and moves the spot to its skin position.
    void set_respect(float value);
    float respect() const;
    // Follows the profile's respect; true.
    bool update(float dt) override;
    void on_draw(Lark::Graphics* g) override;
    void on_moved() override;
    // The right and bottom edge of the last star, (0, 0) without stars.
    ostra::lark::Point stars_end() const;
    // The stars in drawing order, the partial star last.
    const std::vector<boost::shared_ptr<ostra::lark::ImageSpot>>& stars() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ImageOutline {
public:
    using Point = ostra::math::Point2<int>;
    using Outline = std::vector<Point>;

    // Traces the image at once; a pixel is opaque when its alpha is at least
    // min(100 * (a + 1), 255). An image of several cels is traced whole, as one picture.
    ImageOutline(Lark::Image& image, float a);

    unsigned count() const noexcept { return static_cast<unsigned>(outlines_.size()); }
    const Outline& outline(unsigned i) const { return outlines_.at(i); }
    // The steps from the first point to the last; the closing step is not counted.
    float length(unsigned i) const;
    // The point d pixels along outline i; the last point beyond its length.
    std::pair<float, float> point_at(unsigned i, float d) const;
    int cel_width() const noexcept { return cel_width_; }
    int cel_height() const noexcept { return cel_height_; }

private:
    std::vector<Outline> outlines_;
    int cel_width_ = 0;
    int cel_height_ = 0;
};

}  // namespace ostra::varnwick::gui
