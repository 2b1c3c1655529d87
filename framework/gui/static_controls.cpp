/*
 * Wraps drawable spots in controls that take their look from the language skin. A control built
 * with a path loads its spot from the skin once its base exists, and passes draws on to it;
 * without a path or a skin it waits for its setters. The text control can also run a typewriter,
 * which moves only when the owner passes in the elapsed time. The animation control hands time to
 * its spot and marks itself dirty when the spot reports a change.
 */
#include "framework/gui/static_controls.h"

#include "base/properties/property_manager_selecter.h"
#include "engine/graphics/Image.h"
#include "framework/gui/skin.h"

namespace ostra::lark {

// ---- StaticText --------------------------------------------------------------------------------

struct StaticText::Impl {
    TextSpot spot;
    bool typewriter = false;
    int step = 0;
    // The typewriter's own count: it stays 0 until an update or finish_typewriter raises it, even
    // while the spot shows its whole text.
    int shown = 0;
    int fading_count = 0;
    float fraction = 0.0f;
    float timer = 0.0f;
    float period = 0.0f;

    // Starts with nothing shown and the first `step` characters at alpha 0; update_typewriter then
    // raises their alpha.
    void reset_typewriter() {
        timer = 0.0f;
        fraction = 0.0f;
        shown = 0;
        fading_count = step;
        spot.set_fading_char(step, 0.0f);
        spot.set_shown_length(0);
    }
};

StaticText::StaticText() : impl_(new Impl) {}

StaticText::StaticText(Control* parent) : BasicStatic(parent, "", kLangPropertyManagerId), impl_(new Impl) {}

StaticText::StaticText(Control* parent, const std::string& skin_path)
    : BasicStatic(parent, skin_path, kLangPropertyManagerId), impl_(new Impl) {
    load_(skin_path);
}

StaticText::StaticText(const std::string& skin_path)
    : BasicStatic(skin_path, kLangPropertyManagerId), impl_(new Impl) {
    load_(skin_path);
}

StaticText::~StaticText() = default;

void StaticText::load_(const std::string& path) {
    Skin* skin = Skin::language_skin();
    if (path.empty() || !skin)
        return;
    const Size size = skin->dimensions(path);
    impl_->spot.set_dimensions(size);
    set_dimensions(size);
    impl_->spot.set_text(Skin::text(path));
    try {
        boost::shared_ptr<Lark::Font> font = skin->font_at_path(path + "/font");
        if (!font)
            font = skin->font_resource(path + "/font");
        impl_->spot.set_font(font);
    } catch (...) {
        // A missing font leaves the text without one; the rest of the look still loads.
    }
    impl_->spot.set_color(skin->color(path));
}

void StaticText::on_draw(Lark::Graphics* g) {
    impl_->spot.draw(g);
}

void StaticText::on_resizing(Size& size) {
    impl_->spot.set_dimensions(size);
}

// The reset must follow the spot's set_text, which shows the whole new text and would undo it.
void StaticText::set_text(const std::wstring& text) {
    impl_->spot.set_text(text);
    if (impl_->typewriter)
        impl_->reset_typewriter();
}

const std::wstring& StaticText::text() const noexcept {
    return impl_->spot.text();
}

void StaticText::set_font(const boost::shared_ptr<Lark::Font>& font) {
    impl_->spot.set_font(font);
}

void StaticText::set_colour(const Lark::Color& colour) {
    impl_->spot.set_color(colour);
}

// Changes made through the reference pass the control by: neither its size nor its typewriter
// follows them.
TextSpot& StaticText::text_spot() noexcept {
    return impl_->spot;
}

// The spot wraps at its own width, which may differ from the control's after changes through
// text_spot(), so it takes the control's size first. The control then takes the fitted size.
void StaticText::fit_to_text() {
    impl_->spot.set_dimensions(get_dimensions());
    impl_->spot.fit_to_text();
    set_dimensions(impl_->spot.get_dimensions());
}

void StaticText::start_typewriter(int step, float period) {
    // A period of 0 turns the typewriter off, which also keeps update_typewriter from dividing by
    // 0. The shown length then stays where it was; finish_typewriter shows the rest.
    impl_->typewriter = period != 0.0f;
    impl_->step = step;
    impl_->period = period;
    if (impl_->typewriter)
        impl_->reset_typewriter();
}

void StaticText::restart_typewriter() {
    if (impl_->typewriter)
        impl_->reset_typewriter();
}

void StaticText::update_typewriter(float dt) {
    Impl& t = *impl_;
    if (!t.typewriter)
        return;
    t.timer += dt;
    // One long frame can hold several steps. From the start, with period 0.5, step 1 and dt 1.2,
    // `shown` becomes 2, the timer keeps 0.2 and the fraction is 0.4, so the third character is
    // drawn at 40 % of its alpha.
    while (t.period < t.timer) {
        t.timer -= t.period;
        t.shown += t.step;
    }
    t.fraction = t.timer / t.period;
    t.spot.set_shown_length(t.shown);
    t.spot.set_fading_char(t.fading_count, t.fraction);
}

int StaticText::typed_length() const noexcept {
    return impl_->shown;
}

// Updates do not cap `shown` at the text's length, so it can run past the end; a test for equality
// could miss it.
bool StaticText::is_typewriter_finished() const noexcept {
    return impl_->shown >= static_cast<int>(impl_->spot.text().size());
}

// Sets the control's count as well as the spot's, because the next update_typewriter writes its
// own count into the spot.
void StaticText::finish_typewriter() {
    impl_->shown = static_cast<int>(impl_->spot.text().size());
    impl_->spot.set_shown_length(impl_->shown);
}

float StaticText::typewriter_fraction() const noexcept {
    return impl_->fraction;
}

bool StaticText::typewriter_on() const noexcept {
    return impl_->typewriter;
}

// ---- StaticImage -------------------------------------------------------------------------------

struct StaticImage::Impl {
    std::string image_path;
    ImageSpot spot;
};

StaticImage::StaticImage() : impl_(new Impl) {}

StaticImage::StaticImage(Control* parent)
    : BasicStatic(parent, "", kLangPropertyManagerId), impl_(new Impl) {}

StaticImage::StaticImage(const std::string& skin_path, const std::string& property_manager_id)
    : BasicStatic(skin_path, property_manager_id), impl_(new Impl) {
    impl_->image_path = skin_path;
    reload_();
}

StaticImage::StaticImage(Control* parent, const std::string& skin_path,
                         const std::string& property_manager_id)
    : BasicStatic(parent, skin_path, property_manager_id), impl_(new Impl) {
    impl_->image_path = skin_path;
    reload_();
}

StaticImage::~StaticImage() = default;

// Without a path or a skin the old image stays; when both lookups give null, the image is cleared.
void StaticImage::reload_() {
    Skin* skin = Skin::language_skin();
    if (impl_->image_path.empty() || !skin)
        return;
    boost::shared_ptr<Lark::Image> image = skin->image_at_path(impl_->image_path);
    if (!image)
        image = skin->image_resource(impl_->image_path);
    impl_->spot.set_image(image);
    // A resize during the base's construction cannot reach this class's on_resized, so the spot is
    // given its size here.
    impl_->spot.set_dimensions(get_dimensions());
}

void StaticImage::on_draw(Lark::Graphics* g) {
    BasicStatic::on_draw(g);
    impl_->spot.draw(g);
}

// The spot must follow the control, because ImageSpot cuts an unscaled image to its own size.
void StaticImage::on_resized() {
    BasicStatic::on_resized();
    impl_->spot.set_dimensions(get_dimensions());
}

void StaticImage::set_image_path(const std::string& path) {
    if (path == impl_->image_path)
        return;
    impl_->image_path = path;
    reload_();
}

const std::string& StaticImage::image_path() const noexcept {
    return impl_->image_path;
}

// A null image clears the picture but leaves the control's size. The stored path does not change.
void StaticImage::set_image(const boost::shared_ptr<Lark::Image>& image) {
    impl_->spot.set_image(image);
    if (image)
        set_dimensions(Size{image->GetWidth(), image->GetHeight()});
}

Size StaticImage::image_size() const {
    return impl_->spot.get_image_dimensions();
}

void StaticImage::set_scale(float scale) {
    impl_->spot.set_scale(scale);
}

float StaticImage::scale() const noexcept {
    return impl_->spot.scale();
}

void StaticImage::set_mirrored(bool mirrored) {
    impl_->spot.set_mirror(mirrored);
}

bool StaticImage::is_mirrored() const noexcept {
    return impl_->spot.is_mirrored();
}

ImageSpot& StaticImage::image_spot() noexcept {
    return impl_->spot;
}

// ---- StaticAnimation ---------------------------------------------------------------------------

StaticAnimation::StaticAnimation() : spot_(new AnimationSpot()) {}

StaticAnimation::StaticAnimation(Control* parent, const std::string& skin_path)
    : Control(parent, skin_path, kLangPropertyManagerId), spot_(new AnimationSpot()) {
    load_(skin_path);
}

StaticAnimation::StaticAnimation(const std::string& skin_path)
    : Control(skin_path, kLangPropertyManagerId), spot_(new AnimationSpot()) {
    load_(skin_path);
}

StaticAnimation::~StaticAnimation() = default;

void StaticAnimation::load_(const std::string& path) {
    Skin* skin = Skin::language_skin();
    if (path.empty() || !skin)
        return;
    try {
        spot_->set_animation(skin->image(path));
        spot_->set_play_time(skin->float_variator(path, "play_time"));
        spot_->set_loop(skin->boolean(path, "loop", false));
        if (skin->boolean(path, "additive", false))
            spot_->set_additive(true);
    } catch (...) {
        // The spot keeps what it got; an animation the skin lacks draws nothing.
    }
}

void StaticAnimation::on_draw(Lark::Graphics* g) {
    spot_->draw(g);
}

// Ignoring null keeps spot_ set at all times, which the other methods rely on, as they use it
// unchecked. The spot is shared with the caller, so both act on the same animation.
void StaticAnimation::set_spot(const boost::shared_ptr<AnimationSpot>& spot) {
    if (spot)
        spot_ = spot;
}

const boost::shared_ptr<AnimationSpot>& StaticAnimation::spot() const noexcept {
    return spot_;
}

void StaticAnimation::set_animation(const boost::shared_ptr<Lark::Image>& image) {
    spot_->set_animation(image);
}

void StaticAnimation::set_play_time(float seconds) {
    spot_->set_play_time(seconds);
}

float StaticAnimation::play_time() const {
    return spot_->play_time();
}

void StaticAnimation::seek(float seconds) {
    spot_->seek(seconds);
}

float StaticAnimation::current_time() const {
    return static_cast<float>(spot_->time_ms()) / 1000.0f;
}

// The position is computed afresh from the frame size, so repeated calls do not add up: a frame
// 100 wide gives x -25 at scale 0.5 and 0 at scale 1. Set the animation first, as its size is read
// here.
void StaticAnimation::set_scale(float scale) {
    spot_->set_scale(scale);
    const auto [w, h] = spot_->get_frame_size();
    spot_->set_position(Point{static_cast<int>((1.0f - scale) * -static_cast<float>(w) * 0.5f),
                              static_cast<int>((1.0f - scale) * -static_cast<float>(h) * 0.5f)});
}

float StaticAnimation::scale() const {
    return spot_->scale();
}

void StaticAnimation::set_loop(bool loop) {
    spot_->set_loop(loop);
}

bool StaticAnimation::is_looped() const {
    return spot_->is_looped();
}

void StaticAnimation::set_additive() {
    spot_->set_additive(true);
}

bool StaticAnimation::is_additive() const {
    return spot_->is_additive();
}

void StaticAnimation::set_hide_when_stopped(bool hide) {
    spot_->set_hide_when_stopped(hide);
}

bool StaticAnimation::has_animation() const {
    return spot_->has_animation();
}

void StaticAnimation::play() {
    spot_->play();
    mark_dirty();
}

void StaticAnimation::stop() {
    spot_->stop();
    mark_dirty();
}

void StaticAnimation::pause() {
    spot_->pause();
}

void StaticAnimation::resume() {
    spot_->resume();
}

bool StaticAnimation::is_playing() const {
    return spot_->is_playing();
}

void StaticAnimation::update(float dt) {
    if (spot_->update(dt))
        mark_dirty();
}

// Scale, position and playing state are not passed on. Additive mode is only ever switched on, so
// a target that is already additive is not told to stop.
void StaticAnimation::copy_settings_to(AnimationSpot& other) const {
    other.set_animation(spot_->image());
    other.set_loop(spot_->is_looped());
    other.set_play_time(spot_->play_time());
    if (spot_->is_additive())
        other.set_additive(true);
}

}  // namespace ostra::lark
