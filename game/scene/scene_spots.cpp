/*
 * Shows small text and image spots styled from the language skin, and traces outlines round the
 * opaque parts of a picture. The text spots read their style once, in the constructor; afterwards
 * one runs a fade from update() and the other holds an image at a fixed offset from its text. The
 * star row compares the player's respect with the value it last showed and, when they differ,
 * builds its images anew before the spot takes its position. The outline tracer does its work in
 * the constructor and leaves lists of neighbouring pixels, which the length and point queries walk
 * along.
 */
#include "game/scene/scene_spots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <boost/make_shared.hpp>

#include "engine/graphics/Image.h"
#include "framework/gui/skin.h"
#include "game/core/campaign_player.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

void set_string_spot_style(ostra::lark::StringSpot& spot, const std::string& path) {
    ostra::lark::Skin& skin = language_skin();
    spot.set_font(skin.font_at_path(path + "/font"));
    spot.set_color(skin.color(path));
    spot.set_position(skin.position(path));
}

boost::shared_ptr<ostra::lark::ImageSpot> make_image_spot(const std::string& path) {
    auto spot = boost::make_shared<ostra::lark::ImageSpot>();
    spot->set_image(language_skin().image_at_path(path));
    // The image has to be set first, since the dimensions are read from it.
    spot->set_dimensions(spot->get_image_dimensions());
    return spot;
}

// ---- AlphaAnimatedStringSpot -------------------------------------------------------------------

struct AlphaAnimatedStringSpot::Impl {
    AlphaAnimatedStringSpot* owner;
    int phase = kAppearing;
    float appearing_speed = 1.0f;
    float disappearing_speed = 1.0f;
    // Holds the time left rather than the configured delay: update() counts it down.
    float show_time = 1.5f;
    Lark::Color base{255, 255, 255};
    // Kept as a float from 0 to 1, because a short frame can be worth less than one colour level:
    // at speed 1 and dt 0.002 the step is 0.51 of a level, which an integer would drop.
    float alpha = 0.0f;
};

AlphaAnimatedStringSpot::AlphaAnimatedStringSpot(const std::string& path) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.owner = this;
    set_string_spot_style(*this, path);
    ostra::lark::Skin& skin = language_skin();
    d.appearing_speed = skin.float_variator_or(path, "appearing_speed", 1.0f);
    d.disappearing_speed = skin.float_variator_or(path, "disappearing_speed", 1.0f);
    d.show_time = skin.float_variator_or(path, "show_delay", 1.5f);
    // The alpha is split from the colour so that update() can animate it and put it back on a copy
    // of base. An opaque skin colour starts at 1, so the first update() already ends the fade-in.
    const Lark::Color c = skin.color(path);
    d.base = Lark::Color(c.mRed, c.mGreen, c.mBlue);
    d.alpha = static_cast<float>(c.mAlpha) / 255.0f;
}

// Defined here because unique_ptr can delete Impl only where the struct is complete.
AlphaAnimatedStringSpot::~AlphaAnimatedStringSpot() = default;

// Handles one phase per call; time left over when a phase ends is not carried into the next. With
// the default speeds and delay, a start at alpha 0 and dt 0.5, it takes two calls to appear, three
// to stay and two to fade, 3.5 seconds in all. kFinished is final, as nothing sets the phase back.
bool AlphaAnimatedStringSpot::update(float dt) {
    Impl& d = *impl_;
    if (d.phase == kAppearing) {
        d.alpha += d.appearing_speed * dt;
        if (d.alpha >= 1.0f) {
            d.alpha = 1.0f;
            d.phase = kShown;
        }
    } else if (d.phase == kShown) {
        d.show_time -= dt;
        if (d.show_time <= 0.0f)
            d.phase = kDisappearing;
    } else if (d.phase == kDisappearing) {
        d.alpha -= d.disappearing_speed * dt;
        if (d.alpha <= 0.0f) {
            d.alpha = 0.0f;
            d.phase = kFinished;
        }
    }
    Lark::Color c = d.base;
    // The cast cuts off the fraction, so 0.5 gives 127; the clamps at both ends of the fade keep
    // the level from passing 0 or 255.
    c.mAlpha = static_cast<int>(d.alpha * 255.0f);
    set_color(c);
    return true;
}

// update() returns true even after the fade is over, so an owner has to ask here whether the text
// is done.
bool AlphaAnimatedStringSpot::is_active() const {
    return impl_->phase != kFinished;
}

int AlphaAnimatedStringSpot::phase() const {
    return impl_->phase;
}

float AlphaAnimatedStringSpot::alpha() const {
    return impl_->alpha;
}

// ---- CrossedStringSpot -------------------------------------------------------------------------

struct CrossedStringSpot::Impl {
    std::string path;
    ostra::lark::ImageSpot cross;
    ostra::math::Vector2<int> offset;
};

// Unlike set_string_spot_style(), this reads no position from the skin; placing the text is left
// to the owner.
CrossedStringSpot::CrossedStringSpot(const std::string& path) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.path = path;
    ostra::lark::Skin& skin = language_skin();
    set_font(skin.font_at_path(path + "/font"));
    set_color(skin.color(path));
    d.cross.set_image(skin.image_at_path(path + "/cross-image"));
    d.cross.set_dimensions(d.cross.get_image_dimensions());
    d.offset = skin.offset(path + "/cross-image");
    // Uses the offset read just above, and puts the cross in place even if the text is never
    // moved.
    on_moved();
}

CrossedStringSpot::~CrossedStringSpot() = default;

void CrossedStringSpot::on_draw(Lark::Graphics* g) {
    StringSpot::on_draw(g);
    impl_->cross.draw(g);
}

void CrossedStringSpot::on_moved() {
    if (!impl_)
        return;
    const ostra::lark::Point p = position();
    impl_->cross.set_position(ostra::lark::Point{p.x + impl_->offset.x, p.y + impl_->offset.y});
}

// A position set through this reference lasts until the next on_moved(), which computes it again
// from the text.
ostra::lark::ImageSpot& CrossedStringSpot::cross() {
    return impl_->cross;
}

// ---- RespectSpot -------------------------------------------------------------------------------

struct RespectSpot::Impl {
    core::Session* session = nullptr;
    std::string path;
    // The value the row was last built for. 0 matches the empty row at the start, so a player
    // without respect needs no rebuild.
    float respect = 0.0f;
    std::vector<boost::shared_ptr<ostra::lark::ImageSpot>> stars;
    ostra::lark::Point end{0, 0};

    // Builds the row from nothing: a star for each whole point, then at most one partial star in
    // the next place. For 2.2 that is star-0 and star-1, then the image star-part-0 at the
    // position of star-2, so the skin needs a place one beyond the last whole star. A negative
    // value gives an empty row.
    void rebuild(float value) {
        ostra::lark::Skin& skin = language_skin();
        stars.clear();
        end = {0, 0};
        const int whole = static_cast<int>(value);
        auto add = [&](const std::string& image_path, const std::string& place_path) {
            boost::shared_ptr<ostra::lark::ImageSpot> star = make_image_spot(image_path);
            star->set_position(skin.position(place_path));
            stars.push_back(star);
        };
        for (int i = 0; i < whole; ++i) {
            const std::string star = path + "/star-" + std::to_string(i);
            add(star, star);
        }
        // The 0.001 keeps fractions stored a little below their decimal (2.2) from falling a step
        // short.
        const float fraction = (value - static_cast<float>(whole)) * 5.0f + 0.001f;
        // Partial images go by fifths: 0.2 gives 1.001 and part 0, 0.5 gives 2.501 and part 1,
        // while 0.1 gives -1 and no partial star. Just below the next whole number the added 0.001
        // can lift the product to 5 and the part to 4, which min() brings back to 3.
        const int part = static_cast<int>(fraction) - 1;
        if (part >= 0)
            add(path + "/star-part-" + std::to_string(std::min(part, 3)),
                path + "/star-" + std::to_string(whole));
        if (!stars.empty()) {
            const ostra::lark::SpotRect& r = stars.back()->get_position();
            end = {r.right, r.bottom};
        }
    }
};

RespectSpot::RespectSpot(core::Session* session, const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->session = session;
    impl_->path = path;
    set_dimensions(language_skin().dimensions(path));
}

RespectSpot::~RespectSpot() = default;

// The rebuild comes first because on_moved() adds the spot's position to the stars that exist at
// that moment; stars made after the move would miss the shift.
void RespectSpot::set_respect(float value) {
    impl_->rebuild(value);
    impl_->respect = value;
    set_position(language_skin().position(impl_->path));
}

float RespectSpot::respect() const {
    return impl_->respect;
}

bool RespectSpot::update(float) {
    Impl& d = *impl_;
    // Without a session or a profile, or with a null player, the row stays as it was.
    const std::shared_ptr<core::CampaignPlayer> player =
        d.session && d.session->profile() ? d.session->profile()->get_property<core::CampaignPlayer>()
                                          : nullptr;
    if (player && player->respect() != d.respect)
        set_respect(player->respect());
    return true;
}

void RespectSpot::on_draw(Lark::Graphics* g) {
    if (!impl_)
        return;
    for (const auto& star : impl_->stars)
        star->draw(g);
}

void RespectSpot::on_moved() {
    if (!impl_)
        return;
    const ostra::lark::Point p = position();
    for (const auto& star : impl_->stars) {
        const ostra::lark::Point s = star->position();
        star->set_position(ostra::lark::Point{s.x + p.x, s.y + p.y});
    }
}

ostra::lark::Point RespectSpot::stars_end() const {
    return impl_->end;
}

const std::vector<boost::shared_ptr<ostra::lark::ImageSpot>>& RespectSpot::stars() const {
    return impl_->stars;
}

// ---- ImageOutline ------------------------------------------------------------------------------

namespace {

// The eight neighbours clockwise on the screen, starting from up, with y growing downwards: 2 is
// right, 4 is down, 6 is left. The walk's arithmetic on directions relies on this order.
constexpr int kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kStepY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Neighbouring pixels are 1 apart along a row or column and the square root of 2 apart on a
// diagonal, which spares a square root per step; other pairs get their straight distance.
float step_length(const ImageOutline::Point& p, const ImageOutline::Point& q) {
    static const float kDiagonal = std::sqrt(2.0f);
    const int dx = p.x - q.x, dy = p.y - q.y;
    if (std::abs(dx) <= 1 && std::abs(dy) <= 1)
        return dx == 0 && dy == 0 ? 0.0f : (dx == 0 || dy == 0 ? 1.0f : kDiagonal);
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

}  // namespace

// Scans row by row; an opaque pixel not yet visited starts a new blob, whose boundary is walked
// and whose other pixels are then marked. A picture of 2 by 2 opaque pixels gives (0,0), (1,0),
// (1,1), (0,1), with a length of 3.
ImageOutline::ImageOutline(Lark::Image& image, float a) {
    cel_width_ = image.GetCelWidth();
    cel_height_ = image.GetCelHeight();
    const int width = std::max(0, image.GetWidth()), height = std::max(0, image.GetHeight());
    // An a of 0 gives 100 and 1 gives 200; 2 would give 300, which no alpha reaches, so the cap
    // keeps fully opaque pixels solid.
    const int threshold = std::min(static_cast<int>(100.0f * (a + 1.0f)), 255);
    // The cast widens the product before it can overflow an int. A negative size would turn into a
    // huge count here, hence the max() above.
    std::vector<std::uint8_t> solid(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            solid[static_cast<std::size_t>(y) * width + x] = image.GetPixel(x, y).mAlpha >= threshold;
    // The visited set covers every pixel the walk can reach: the whole image.
    std::vector<std::uint8_t> visited(solid.size(), 0);
    auto index = [&](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && solid[index(x, y)];
    };
    // A walk around one blob visits each boundary pixel a few times at most; the bound only
    // keeps an unforeseen cycle from running for ever.
    const std::size_t max_steps = 8 * solid.size() + 8;

    for (std::size_t start = 0; start < solid.size(); ++start) {
        if (visited[start] || !solid[start])
            continue;
        Outline outline;
        // The scan meets a blob at the leftmost pixel of its top row, so the neighbours above it
        // and to its left are clear and the search can begin at up.
        const Point first{static_cast<int>(start % width), static_cast<int>(start / width)};
        outline.push_back(first);
        visited[start] = 1;
        int s = 0;
        for (std::size_t steps = 0; steps < max_steps; ++steps) {
            const Point last = outline.back();
            bool moved = false, closed = false;
            for (int t = 0; t < 8; ++t) {
                const int dir = (s + t) % 8;
                const Point c{last.x + kStepX[dir], last.y + kStepY[dir]};
                // Reaching the first pixel ends the walk without adding it again, so the list
                // stays open and its last point is a neighbour of its first.
                if (c == first) {
                    closed = true;
                    break;
                }
                if (opaque(c.x, c.y)) {
                    outline.push_back(c);
                    visited[index(c.x, c.y)] = 1;
                    // dir + 4 points back to the pixel just left, so dir + 5 starts one past it
                    // and tries it last. After a step right (2) the search begins at up-left (7).
                    // Trying the way back last lets the walk turn round at the tip of a line one
                    // pixel wide.
                    s = (dir + 5) % 8;
                    moved = true;
                    break;
                }
            }
            // A lone pixel has no opaque neighbour, so its outline is that single point.
            if (closed || !moved)
                break;
        }
        // Everything 8-connected to the outline belongs to this blob.
        std::vector<Point> stack(outline.begin(), outline.end());
        // Marks the inside and the edges of holes, which the scan would otherwise take for new
        // blobs; holes therefore get no outline. An explicit stack avoids a recursion that could
        // go as deep as the blob has pixels.
        while (!stack.empty()) {
            const Point p = stack.back();
            stack.pop_back();
            for (int dir = 0; dir < 8; ++dir) {
                const int x = p.x + kStepX[dir], y = p.y + kStepY[dir];
                if (opaque(x, y) && !visited[index(x, y)]) {
                    // Marked when pushed rather than when popped, so that two neighbours cannot
                    // push the same pixel.
                    visited[index(x, y)] = 1;
                    stack.push_back({x, y});
                }
            }
        }
        outlines_.push_back(std::move(outline));
    }
}

// A single point has length 0; an index of count() or more throws from at().
float ImageOutline::length(unsigned i) const {
    const Outline& points = outlines_.at(i);
    float total = 0.0f;
    for (std::size_t k = 1; k < points.size(); ++k)
        total += step_length(points[k - 1], points[k]);
    return total;
}

// Adds up steps until they reach d, then interpolates within that step. Along (0,0), (1,0), (1,1),
// a d of 1.5 passes the first step and falls halfway into the second, giving (1, 0.5).
std::pair<float, float> ImageOutline::point_at(unsigned i, float d) const {
    const Outline& points = outlines_.at(i);
    if (points.empty())
        return {0.0f, 0.0f};
    float before = 0.0f;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const float after = before + step_length(points[k - 1], points[k]);
        if (after >= d) {
            // The test avoids a division by zero if two points in a row coincide.
            const float t = after > before ? (d - before) / (after - before) : 0.0f;
            return {(1.0f - t) * static_cast<float>(points[k - 1].x) + t * static_cast<float>(points[k].x),
                    (1.0f - t) * static_cast<float>(points[k - 1].y) + t * static_cast<float>(points[k].y)};
        }
        before = after;
    }
    return {static_cast<float>(points.back().x), static_cast<float>(points.back().y)};
}

}  // namespace ostra::varnwick::gui
