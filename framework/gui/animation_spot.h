// ostra::lark::AnimationSpot: a spot that plays a frame animation cut from one sprite-sheet
// image. The frame table gives each frame's rectangle in the image and its drawing offset; the
// spot picks the frame from the elapsed time and draws it mirrored, tinted, additive, scaled,
// rotated, at a sub-pixel position or through a 4x4 matrix.
//
//     ostra::lark::AnimationSpot coin;
//     coin.set_animation(sheet);          // frame table from the image
//     coin.set_play_time(1.0f);
//     coin.set_loop(true);
//     coin.play();
//     if (coin.update(dt)) control.mark_dirty();
//     coin.draw(g);
//
// A pass that ends without looping stops on its last frame (the first when playing backward):
// hidden by default, still drawn after set_hide_when_stopped(false). stop() rewinds to the first
// frame. A direction other than 0 (forward) or 1 (backward) throws "NOT IMPLEMENTED" at the next
// update of a playing spot. Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "base/foundation/matrix.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Rect.h"
#include "framework/gui/spots.h"

namespace Lark {
class Image;
class Transform;
}  // namespace Lark

namespace ostra::lark {

class AnimationData;

// Where animation spots find an image's frame table. Without an installed lookup, or when it
// answers nothing, the image's own grid of cels is the table.
using AnimationDataLookup =
    boost::function<boost::shared_ptr<AnimationData>(const boost::shared_ptr<Lark::Image>&)>;
void set_animation_data_lookup(const AnimationDataLookup& lookup);
boost::shared_ptr<AnimationData> animation_data_of(const boost::shared_ptr<Lark::Image>& image);

// A 2D transform's 3x3 matrix placed in a 4x4 one (1 on the z diagonal).
math::Matrix4 transform_to_matrix4(Lark::Transform& transform);

// Left, top, right, bottom.
struct FloatBounds {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class AnimationSpot : public BasicSpot {
public:
    enum Direction { kForward = 0, kBackward = 1 };

    AnimationSpot();
    ~AnimationSpot() override;

    void on_draw(Lark::Graphics* g) override;
    // Advances a playing spot; true when the frame changed or the pass ended.
    bool update(float dt) override;
    // Clears the sub-pixel offset.
    void on_moved() override;
    // A new spot with the same image and settings, not playing.
    virtual std::unique_ptr<AnimationSpot> clone() const;

    void set_animation(const boost::shared_ptr<Lark::Image>& image);
    // With an explicit frame table.
    void set_animation(const boost::shared_ptr<Lark::Image>& image,
                       const boost::shared_ptr<AnimationData>& frames);
    bool has_animation() const noexcept;
    const boost::shared_ptr<Lark::Image>& image() const noexcept;
    void set_play_time(float seconds);
    float play_time() const noexcept;
    // Restarts at time 0.
    void play();
    // Not playing, finished, back at time 0 and the first frame.
    void stop();
    void seek(float seconds);
    void pause();
    void resume();
    bool is_playing() const noexcept;
    bool is_finished() const noexcept;
    // Milliseconds into the pass.
    int time_ms() const noexcept;
    int frame_duration_ms() const noexcept;
    int current_frame() const noexcept;
    // Milliseconds of play until the picture next changes (another frame or the end of the
    // pass), at least 1; -1 while it does not play.
    int ms_to_next_change() const noexcept;

    void set_loop(bool on);
    bool is_looped() const noexcept;
    void set_mirrored(bool on);
    bool is_mirrored() const noexcept;
    void set_additive(bool on);
    bool is_additive() const noexcept;
    // On (the default): a stopped or finished spot draws nothing. Off: a finished spot keeps
    // drawing the frame it stopped on.
    void set_hide_when_stopped(bool on);
    bool hides_when_stopped() const noexcept;
    void set_direction(int direction);
    int direction() const noexcept;
    void set_color(const Lark::Color& color);
    const Lark::Color& color() const noexcept;
    void set_angle(float angle);
    float angle() const noexcept;
    void set_scale(float scale);
    float scale() const noexcept;
    // Alpha 0..1, clamped.
    void set_alpha(float alpha);
    float alpha() const noexcept;
    void set_exact_position(float x, float y);
    std::pair<float, float> exact_position() const noexcept;
    void set_matrix(const math::Matrix4& matrix);
    const math::Matrix4& matrix() const noexcept;
    bool matrix_is_identity() const noexcept;

    int frame_count() const;
    std::pair<int, int> get_frame_size() const;
    // x, y, width, height of the current frame in the image.
    Lark::Rect frame_rect() const noexcept;
    SpotRect frame_source_rect() const noexcept;
    FloatBounds bounds() const;

    // Image, position, play time, loop and additive from the skin path (throws "Image resource
    // not found: ..." without the image).
    void load_from_skin(const std::string& skin_path);

private:
    struct Data;
    bool update_frame_();
    // Makes the frame of that index current; false when it already is or there is none.
    bool show_frame_(int index);
    // Stops at the end of a pass, keeping the end time and showing the given frame.
    void end_pass_(int time, int frame);
    bool advance_(float dt);
    math::Matrix4 frame_matrix_() const;
    std::unique_ptr<Data> data_;
};

}  // namespace ostra::lark
