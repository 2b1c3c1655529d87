/*
 * Turns elapsed time into a picture: the clock in milliseconds picks an index, the frame table
 * turns the index into a source rectangle and an offset, and drawing places that rectangle. update
 * runs advance_, which moves the clock and handles the end of a pass, and then update_frame_,
 * which passes the resulting index to show_frame_. on_draw takes one of three routes, from a
 * whole-pixel blit to two textured triangles, and bounds uses the same frame matrix as the
 * triangles. The duration of a frame is worked out from the number of frames, so set_animation has
 * to come before set_play_time.
 */
#include "framework/gui/animation_spot.h"

#include <algorithm>
#include <cmath>

#include "base/foundation/exception.h"
#include "base/foundation/profiler.h"
#include "base/properties/property_manager_selecter.h"
#include "base/properties/value_updater.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/Transform.h"
#include "framework/a3d/animation_data.h"
#include "framework/gui/gui_arithmetic.h"
#include "framework/gui/skin.h"

namespace ostra::lark {

namespace {

// The static is built on first use, so a lookup can be installed during start-up whatever the
// order of initialisation.
AnimationDataLookup& data_lookup() {
    static AnimationDataLookup lookup;
    return lookup;
}

math::Matrix4 identity4() {
    math::Matrix4 m;
    m.identity();
    return m;
}

// An exact comparison: a matrix that is off by a rounding error counts as not identity and is
// drawn as triangles.
bool is_identity(const math::Matrix4& m) {
    const math::Matrix4 id = identity4();
    for (int i = 0; i < 16; ++i) {
        if (m.m[i] != id.m[i])
            return false;
    }
    return true;
}

// The one colour that needs no tint; for it on_draw leaves the colour state of the graphics alone.
bool is_opaque_white(const Lark::Color& c) {
    return c.mRed == 255 && c.mGreen == 255 && c.mBlue == 255 && c.mAlpha == 255;
}

// Draws the source rectangle of the image through a 4x4 matrix (row vectors) as two triangles.
void draw_image_matrix4(Lark::Graphics& g, Lark::Image* image, const Lark::Rect& src,
                        const math::Matrix4& m) {
    // These are the divisors of the texture coordinates below, so an empty image has to be turned
    // away first.
    const float iw = static_cast<float>(image->GetWidth()), ih = static_cast<float>(image->GetHeight());
    if (iw <= 0 || ih <= 0)
        return;
    // Corners relative to the rectangle's own top left, in the order top left, top right, bottom
    // left, bottom right.
    const float corners[4][2] = {{0, 0},
                                 {static_cast<float>(src.mWidth), 0},
                                 {0, static_cast<float>(src.mHeight)},
                                 {static_cast<float>(src.mWidth), static_cast<float>(src.mHeight)}};
    Lark::TriVertex v[4];
    for (int i = 0; i < 4; ++i) {
        float p[3] = {corners[i][0], corners[i][1], 0};
        float out[3];
        math::transform_point(out, p, m);
        // Texture coordinates are fractions of the whole image: a 32-wide rectangle at x 64 of a
        // 256-wide image runs from 0.25 to 0.375. The transformed z is dropped.
        v[i] = Lark::TriVertex{
            out[0], out[1], 0, 1, (src.mX + corners[i][0]) / iw, (src.mY + corners[i][1]) / ih, 0, 0, 0};
    }
    // The two triangles share the diagonal from top right to bottom left and have the same
    // winding.
    const Lark::TriVertex triangles[6] = {v[0], v[1], v[2], v[1], v[3], v[2]};
    g.DrawTrianglesTex(image, triangles, 2);
}

}  // namespace

// Affects later calls of animation_data_of only; a spot keeps the table it already has.
void set_animation_data_lookup(const AnimationDataLookup& lookup) {
    data_lookup() = lookup;
}

boost::shared_ptr<AnimationData> animation_data_of(const boost::shared_ptr<Lark::Image>& image) {
    if (!image)
        return boost::shared_ptr<AnimationData>();
    if (const AnimationDataLookup& lookup = data_lookup()) {
        if (boost::shared_ptr<AnimationData> table = lookup(image))
            return table;
    }
    // Built anew on each call that gets here, so two spots on one image have separate tables.
    return boost::shared_ptr<AnimationData>(new AnimationRegularData(*image));
}

// The bottom row of the 3x3 matrix is not read: only the affine part carries over.
math::Matrix4 transform_to_matrix4(Lark::Transform& transform) {
    const Lark::Matrix3& t = transform.GetMatrix();
    math::Matrix4 m = identity4();
    // Column vectors in the 3x3 matrix, row vectors in the 4x4 one.
    m.m[0] = t.m[0][0];
    // The off-diagonal terms change places because the two conventions are transposes of each
    // other.
    m.m[1] = t.m[1][0];
    m.m[4] = t.m[0][1];
    m.m[5] = t.m[1][1];
    // The translation moves from the third column to the fourth row.
    m.m[12] = t.m[0][2];
    m.m[13] = t.m[1][2];
    return m;
}

// All times are whole milliseconds.
struct AnimationSpot::Data {
    boost::shared_ptr<Lark::Image> image;
    // Null whenever the image is null; set_animation keeps the two in step.
    boost::shared_ptr<AnimationData> frames;
    // Position in the pass, counting up when playing forward and down when playing backward.
    int time = 0;
    int play_time = 0;
    // 0 until the first set_play_time; update_frame_ then stays on frame 0.
    int frame_duration = 0;
    Lark::Rect frame{0, 0, 0, 0};
    // -1 means that no frame of the present table has been shown yet.
    int frame_index = -1;
    // Pausing leaves playing set, so a paused spot is still drawn. Finished is set by stop() and
    // by the end of a pass, and cleared by play().
    bool playing = false, finished = false, paused = false, loop = false, mirrored = false, additive = false,
         hide_when_stopped = true;
    int direction = kForward;
    Lark::Color color{255, 255, 255, 255};
    float angle = 0;
    float scale = 1.0f;
    // The fraction of a pixel that the integer position of the base spot cannot hold.
    float sub_x = 0, sub_y = 0;
    math::Matrix4 matrix = identity4();
    // Cached result of is_identity(matrix); the two must change together.
    bool identity = true;
    std::unique_ptr<LarkPropertyHolder> holder;
};

AnimationSpot::AnimationSpot() : data_(std::make_unique<Data>()) {}
// Defined here because unique_ptr needs the complete Data type to delete it.
AnimationSpot::~AnimationSpot() = default;

void AnimationSpot::set_animation(const boost::shared_ptr<Lark::Image>& image) {
    set_animation(image, animation_data_of(image));
}

// Leaves the clock, the flags and the frame duration as they are, so after a change to a table
// with another number of frames set_play_time has to be called again.
void AnimationSpot::set_animation(const boost::shared_ptr<Lark::Image>& image,
                                  const boost::shared_ptr<AnimationData>& frames) {
    Data& d = *data_;
    d.image = image;
    d.frames = image ? frames : boost::shared_ptr<AnimationData>();
    // Forgetting the index makes the next show_frame_ read the new table even when the index comes
    // out the same.
    d.frame_index = -1;
    d.frame = Lark::Rect(0, 0, 0, 0);
    if (d.frames) {
        const auto& size = d.frames->frame_size();
        set_dimensions(Size{size.first, size.second});
    }
    // A spot that is not running gets its first rectangle from play, stop or seek instead.
    if (d.image && d.playing && !d.paused)
        update_frame_();
}

bool AnimationSpot::has_animation() const noexcept {
    return static_cast<bool>(data_->image);
}
const boost::shared_ptr<Lark::Image>& AnimationSpot::image() const noexcept {
    return data_->image;
}

void AnimationSpot::set_play_time(float seconds) {
    Data& d = *data_;
    d.play_time = static_cast<int>(seconds * 1000.0f + 0.5f);
    const int count = frame_count();
    // Rounded to whole milliseconds: 1000 ms over 3 frames gives 333, so the frames cover 999 ms
    // and the clamp in update_frame_ holds the last one for the rest.
    d.frame_duration = count > 0 ? static_cast<int>(static_cast<double>(d.play_time) / count + 0.5) : 0;
    // With no frames, or a duration that rounds to 0, 100 ms keeps the divisor usable.
    if (d.frame_duration == 0)
        d.frame_duration = 100;
}

float AnimationSpot::play_time() const noexcept {
    return static_cast<float>(data_->play_time) / 1000.0f;
}

void AnimationSpot::play() {
    Data& d = *data_;
    if (!d.image)
        return;
    // A start anywhere else needs a seek after play, since play resets the clock.
    d.time = 0;
    update_frame_();
    // The qualified call runs the base update and not the one of this class, so the clock does not
    // move.
    BasicSpot::update(0);
    d.playing = true;
    d.finished = false;
    d.paused = false;
}

void AnimationSpot::stop() {
    Data& d = *data_;
    d.playing = false;
    // Marked finished like a pass that ran out, so with hide-when-stopped off the first frame
    // stays visible.
    d.finished = true;
    d.time = 0;
    update_frame_();
    BasicSpot::update(0);
}

// The time is not clamped and the flags stay as they are. A time past the end shows the last
// frame, and the next update of a forward spot ends or restarts the pass.
void AnimationSpot::seek(float seconds) {
    data_->time = static_cast<int>(seconds * 1000.0f + 0.5f);
    update_frame_();
    BasicSpot::update(0);
}

void AnimationSpot::pause() {
    data_->paused = true;
}
void AnimationSpot::resume() {
    data_->paused = false;
}
bool AnimationSpot::is_playing() const noexcept {
    return data_->playing && !data_->paused;
}
bool AnimationSpot::is_finished() const noexcept {
    return data_->finished;
}
int AnimationSpot::time_ms() const noexcept {
    return data_->time;
}
int AnimationSpot::frame_duration_ms() const noexcept {
    return data_->frame_duration;
}
int AnimationSpot::ms_to_next_change() const noexcept {
    const Data& d = *data_;
    if (!d.image || !d.playing || d.paused || d.frame_duration <= 0)
        return -1;
    int left = 0;
    // Backward at 250 ms with 100 ms frames the answer is 51: after 50 ms the clock reads 200,
    // still frame 2, and only 199 gives frame 1. Forward from 250 it is 50. The cap of play_time +
    // 1 is there because a pass ends only once the clock exceeds the play time.
    if (d.direction == kBackward)
        left = d.time % d.frame_duration + 1;
    else
        left = std::min((d.time / d.frame_duration + 1) * d.frame_duration, d.play_time + 1) - d.time;
    // A seek past the end can make the difference zero or negative.
    return std::max(left, 1);
}
int AnimationSpot::current_frame() const noexcept {
    return data_->frame_index;
}
void AnimationSpot::set_loop(bool on) {
    data_->loop = on;
}
bool AnimationSpot::is_looped() const noexcept {
    return data_->loop;
}
void AnimationSpot::set_mirrored(bool on) {
    data_->mirrored = on;
}
bool AnimationSpot::is_mirrored() const noexcept {
    return data_->mirrored;
}
void AnimationSpot::set_additive(bool on) {
    data_->additive = on;
}
bool AnimationSpot::is_additive() const noexcept {
    return data_->additive;
}
void AnimationSpot::set_hide_when_stopped(bool on) {
    data_->hide_when_stopped = on;
}
bool AnimationSpot::hides_when_stopped() const noexcept {
    return data_->hide_when_stopped;
}
void AnimationSpot::set_direction(int direction) {
    data_->direction = direction;
}
int AnimationSpot::direction() const noexcept {
    return data_->direction;
}
// Replaces the alpha too, so a set_alpha made earlier is lost.
void AnimationSpot::set_color(const Lark::Color& color) {
    data_->color = color;
}
const Lark::Color& AnimationSpot::color() const noexcept {
    return data_->color;
}
void AnimationSpot::set_angle(float angle) {
    data_->angle = angle;
}
float AnimationSpot::angle() const noexcept {
    return data_->angle;
}
void AnimationSpot::set_scale(float scale) {
    data_->scale = scale;
}
float AnimationSpot::scale() const noexcept {
    return data_->scale;
}

// Rounds to the nearest step: 0.5 becomes 128, which alpha() reports as about 0.502.
void AnimationSpot::set_alpha(float alpha) {
    const int value = static_cast<int>(alpha * 255.0f + 0.5f);
    data_->color.mAlpha = std::clamp(value, 0, 255);
}

float AnimationSpot::alpha() const noexcept {
    return data_->color.mAlpha == 255 ? 1.0f : static_cast<float>(data_->color.mAlpha) / 255.0f;
}

void AnimationSpot::set_exact_position(float x, float y) {
    // Truncates toward zero, so -1.5 splits into -1 and -0.5; the two parts still add up.
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    BasicSpot::set_position(Point{ix, iy});
    // Stored after the base move, so that an on_moved coming from that move cannot zero the new
    // fractions.
    data_->sub_x = x - static_cast<float>(ix);
    data_->sub_y = y - static_cast<float>(iy);
}

std::pair<float, float> AnimationSpot::exact_position() const noexcept {
    const SpotRect& r = get_position();
    return {static_cast<float>(r.left) + data_->sub_x, static_cast<float>(r.top) + data_->sub_y};
}

void AnimationSpot::on_moved() {
    data_->sub_x = data_->sub_y = 0;
}

void AnimationSpot::set_matrix(const math::Matrix4& matrix) {
    data_->matrix = matrix;
    // Tested once here so that on_draw need not compare 16 values each time.
    data_->identity = is_identity(matrix);
}

const math::Matrix4& AnimationSpot::matrix() const noexcept {
    return data_->matrix;
}
bool AnimationSpot::matrix_is_identity() const noexcept {
    return data_->identity;
}

int AnimationSpot::frame_count() const {
    return data_->frames ? data_->frames->frame_count() : 0;
}

std::pair<int, int> AnimationSpot::get_frame_size() const {
    return data_->frames ? data_->frames->frame_size() : std::pair<int, int>(0, 0);
}

Lark::Rect AnimationSpot::frame_rect() const noexcept {
    return data_->frame;
}

// Starts at the current frame's corner but spans the common frame size, so it reaches further than
// frame_rect when the frame's own rectangle is smaller.
SpotRect AnimationSpot::frame_source_rect() const noexcept {
    const auto size = get_frame_size();
    SpotRect r;
    r.left = data_->frame.mX;
    r.top = data_->frame.mY;
    r.right = r.left + size.first;
    r.bottom = r.top + size.second;
    return r;
}

// Derives the index from the clock; true only when another frame became current.
bool AnimationSpot::update_frame_() {
    Data& d = *data_;
    if (!d.frames)
        return false;
    const int count = d.frames->frame_count();
    int index = 0;
    // 250 ms at 100 ms a frame gives index 2. The clamp covers the end of the pass, where the
    // division can reach the frame count.
    if (d.frame_duration != 0)
        index = std::min(d.time / d.frame_duration, count - 1);
    return show_frame_(std::max(index, 0));
}

// The index must be below the frame count; only negative ones are rejected here.
bool AnimationSpot::show_frame_(int index) {
    Data& d = *data_;
    if (!d.frames || index < 0 || index == d.frame_index)
        return false;
    d.frame_index = index;
    const SpriteFrame& f = d.frames->frame(index);
    // The table stores edges, the drawing calls want width and height.
    d.frame = Lark::Rect(f.left, f.top, f.right - f.left, f.bottom - f.top);
    return true;
}

void AnimationSpot::end_pass_(int time, int frame) {
    // The spot stays on the frame the pass ended on: an owner that keeps a finished spot visible
    // (hide-when-stopped off) shows the end of the animation, not its start. An explicit stop
    // still rewinds.
    Data& d = *data_;
    d.playing = false;
    d.finished = true;
    // The clock may have overshot by part of an update step; it is put back on the exact end.
    d.time = time;
    show_frame_(frame);
    BasicSpot::update(0);
}

// False only when a pass without looping has ended.
bool AnimationSpot::advance_(float dt) {
    Data& d = *data_;
    // Each step is rounded on its own, so a dt under half a millisecond does not move the clock.
    const int ms = static_cast<int>(dt * 1000.0f + 0.5f);
    if (d.direction == kForward) {
        d.time += ms;
        // The end time still belongs to the pass: with 1000 ms the pass ends at 1001 or later.
        if (d.time <= d.play_time)
            return true;
        if (d.loop) {
            // The overshoot is dropped: 990 + 20 restarts at 0, not at 10.
            d.time = 0;
            return true;
        }
        // Without a frame table the index is -1, which show_frame_ ignores.
        end_pass_(d.play_time, frame_count() - 1);
        return false;
    }
    if (d.direction == kBackward) {
        d.time -= ms;
        if (d.time >= 0)
            return true;
        if (d.loop) {
            d.time = d.play_time;
            return true;
        }
        end_pass_(0, 0);
        return false;
    }
    throw_exception("NOT IMPLEMENTED");
}

bool AnimationSpot::update(float dt) {
    Data& d = *data_;
    if (!d.image || !d.playing || d.paused)
        return false;
    const bool running = advance_(dt);
    const bool changed = update_frame_();
    // end_pass_ has already shown the final frame, so changed can be false at the end of a pass;
    // the first term still reports it.
    return !running || changed;
}

// Maps a point of the frame's rectangle, measured from its top left, to where it is drawn.
math::Matrix4 AnimationSpot::frame_matrix_() const {
    const Data& d = *data_;
    const auto size = get_frame_size();
    const float w = static_cast<float>(size.first), h = static_cast<float>(size.second);
    float ox = 0, oy = 0;
    if (d.frames && d.frame_index >= 0) {
        const SpriteFrame& f = d.frames->frame(d.frame_index);
        ox = static_cast<float>(f.offset_x);
        oy = static_cast<float>(f.offset_y);
    }
    math::Matrix4 m = identity4();
    // Puts the centre of the full frame at the origin, so that mirroring, scaling and rotation
    // work about it and not about a corner.
    const float t1[3] = {ox - w * 0.5f, oy - h * 0.5f, 0};
    m.translate(t1);
    // Mirroring is a negative x scale, which also moves the offset to the other side.
    m.scale(d.mirrored ? -d.scale : d.scale, d.scale, d.scale, 1);
    float rotation[9];
    const float axis[3] = {0, 0, -1};
    math::rotation_matrix(rotation, axis, d.angle);
    m.rotate(rotation);
    const SpotRect& r = get_position();
    // Undoes the centring and adds the position with its sub-pixel part.
    const float t2[3] = {static_cast<float>(r.left) + d.sub_x + w * 0.5f,
                         static_cast<float>(r.top) + d.sub_y + h * 0.5f, 0};
    m.translate(t2);
    return m;
}

FloatBounds AnimationSpot::bounds() const {
    const Data& d = *data_;
    // Without a current frame the result is all zeros.
    if (!d.frames || d.frame_index < 0 || d.frame_index >= d.frames->frame_count())
        return FloatBounds{};
    const SpriteFrame& f = d.frames->frame(d.frame_index);
    const float w = static_cast<float>(f.right - f.left), h = static_cast<float>(f.bottom - f.top);
    math::Matrix4 m;
    math::multiply(m, frame_matrix_(), d.matrix);
    // All four corners are needed, since after a rotation any of them can be the outermost.
    const float corners[4][2] = {{0, 0}, {0, h}, {w, 0}, {w, h}};
    BoundingBox box;
    for (const auto& corner : corners) {
        float p[3] = {corner[0], corner[1], 0}, out[3];
        math::transform_point(out, p, m);
        box.add(out[0], out[1]);
    }
    return FloatBounds{box.left, box.top, box.right, box.bottom};
}

void AnimationSpot::on_draw(Lark::Graphics* g) {
    ostra::ProfileScope scope("AnimationSpot::on_draw()");
    Data& d = *data_;
    if (!is_visible() || !d.image)
        return;
    // A spot that was never played is not finished either, so it draws nothing even with
    // hide-when-stopped off.
    if (!d.playing && !(d.finished && !d.hide_when_stopped))
        return;
    const int saved_mode = g->GetDrawMode();
    if (d.additive)
        g->SetDrawMode(1);
    const bool tint = !is_opaque_white(d.color);
    const Lark::Color saved_color = g->GetColor();
    const bool saved_colorize = g->GetColorizeImages();
    if (tint) {
        g->SetColor(d.color);
        g->SetColorizeImages(true);
    }
    if (!d.identity) {
        math::Matrix4 m;
        math::multiply(m, frame_matrix_(), d.matrix);
        draw_image_matrix4(*g, d.image.get(), d.frame, m);
    } else if (d.angle != 0 || d.scale != 1.0f || d.sub_x != 0 || d.sub_y != 0) {
        const math::Matrix4 fm = frame_matrix_();
        // The transform below scales and turns the rectangle about its own centre, while the frame
        // matrix does so about the full frame's centre. Sending the rectangle's centre through the
        // matrix gives the translation that makes up for the difference.
        float centre[3] = {d.frame.mWidth * 0.5f, d.frame.mHeight * 0.5f, 0}, at[3];
        math::transform_point(at, centre, fm);
        Lark::Transform transform;
        transform.Scale(d.mirrored ? -d.scale : d.scale, d.scale);
        transform.Rotate(d.angle);
        transform.Translate(at[0], at[1]);
        g->DrawImageTransformF(d.image.get(), transform, d.frame, 0, 0);
    } else {
        int ox = 0, oy = 0;
        if (d.frames && d.frame_index >= 0) {
            const SpriteFrame& f = d.frames->frame(d.frame_index);
            ox = f.offset_x;
            oy = f.offset_y;
            // The free space on the right becomes the offset: a 20-wide rectangle at offset 4 in a
            // 32-wide frame is drawn at 32 - 20 - 4 = 8, the same place the frame matrix gives.
            if (d.mirrored)
                ox = d.frames->frame_size().first - (f.right - f.left) - f.offset_x;
        }
        const SpotRect& r = get_position();
        g->DrawImageMirror(d.image.get(), r.left + ox, r.top + oy, d.frame, d.mirrored);
    }
    g->SetDrawMode(saved_mode);
    // Restored only if changed above; both tests have to use the same flag.
    if (tint) {
        g->SetColor(saved_color);
        g->SetColorizeImages(saved_colorize);
    }
}

std::unique_ptr<AnimationSpot> AnimationSpot::clone() const {
    const Data& d = *data_;
    auto copy = std::make_unique<AnimationSpot>();
    if (d.image) {
        // Passing the table along shares it with the copy and avoids a new lookup.
        copy->set_animation(d.image, d.frames);
        copy->set_play_time(play_time());
    }
    copy->set_loop(d.loop);
    if (d.additive)
        copy->set_additive(true);
    copy->set_alpha(alpha());
    copy->set_hide_when_stopped(d.hide_when_stopped);
    copy->set_direction(d.direction);
    // Has to follow set_animation, which sets the dimensions from the frame size.
    copy->set_dimensions(get_dimensions());
    const auto exact = exact_position();
    copy->set_exact_position(exact.first, exact.second);
    copy->set_angle(d.angle);
    copy->set_scale(d.scale);
    // The cached flag is copied with its matrix, so no new comparison is needed.
    copy->data_->matrix = d.matrix;
    copy->data_->identity = d.identity;
    return copy;
}

void AnimationSpot::load_from_skin(const std::string& skin_path) {
    Skin* skin = Skin::language_skin();
    if (!skin)
        throw_exception(("Image resource not found: " + skin_path).c_str());
    // Comes before the properties, because set_play_time divides by the frame count.
    set_animation(skin->image(skin_path));
    Data& d = *data_;
    // The holder belongs to the spot, and its updaters capture this spot's address.
    d.holder = std::make_unique<LarkPropertyHolder>(skin_path, std::string(kCommonPropertyManagerId));
    d.holder->add_point_property("position", Point{0, 0},
                                 properties::make_property_value_updater<const Point&>(
                                     [this](const Point& p) { BasicSpot::set_position(p); }));
    d.holder->float_property(
        "play_time", 0.0f,
        properties::make_property_value_updater<float>([this](float s) { set_play_time(s); }));
    d.holder->bool_property("loop", false,
                            properties::make_property_value_updater<bool>([this](bool on) { set_loop(on); }));
    // Only true is acted on: a false value leaves an additive mode set from code in place.
    d.holder->bool_property("additive", false, properties::make_property_value_updater<bool>([this](bool on) {
                                if (on)
                                    set_additive(true);
                            }));
}

}  // namespace ostra::lark
