#include "game/app/game_basic_screen.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "base/properties/config_value.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Rect.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "framework/gui/statics.h"
#include "framework/screens/gui_utils.h"
#include "game/app/game_screen_system.h"
#include "game/app/session_control.h"

namespace ostra::varnwick::gui {

namespace {

lark::ConfigValueReadOnly<float> g_fader_speed("screen/@fader_speed", 5.0f);
lark::ConfigValueReadOnly<float> g_fader_accel("screen/@fader_accel", 2.0f);

}  // namespace

float fader_speed_setting() {
    return g_fader_speed.value();
}

float fader_accel_setting() {
    return g_fader_accel.value();
}

int snapshot_alpha(float alpha) {
    return 255 - static_cast<int>(alpha * 255 + 0.5f);
}

bool nearly_equal(float a, float b) {
    if (a == b)
        return true;
    const float scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= 1.1920929e-7f * (scale > 1 ? scale : 1.0f);
}

// The fader record: the snapshot, the ramp and the control that draws the snapshot over the
// screen while the fade runs.
struct BasicScreen::Impl {
    gui::BasicScreen* owner = nullptr;
    gui::ScreenSystem* screens = nullptr;
    std::unique_ptr<Lark::MemoryImage> background;
    float speed = 0;
    float acceleration = 0;
    float alpha = 0;
    bool drawn = false;
    bool done = false;
    bool dimmed = false;
    bool from_black = false;  // nothing was on the display: the fade comes from black, no picture
    bool fade_enabled = true;
    bool closed = false;
    std::unique_ptr<lark::FakeDrawingControl> covering;

    void capture() {
        if (!fade_enabled)
            return;
        speed = fader_speed_setting();
        drawn = false;
        done = false;
        alpha = 0;
        from_black = false;
        if (!screens->effects_enabled())
            return;
        if (!screens->top_screen()) {
            // No screen draws anything yet: a snapshot would be black all over, and black is
            // drawn without one (no capture, no full-screen image or texture for it).
            from_black = true;
            if (background)
                screens->keep_snapshot_image(std::move(background));
            return;
        }
        const int width = screens->get_screen_width();
        const int height = screens->get_screen_height();
        // A snapshot image taken back from an ended fade still holds its old picture: the black
        // covers all of it before the screen is drawn over it.
        if (!background || background->GetWidth() != width || background->GetHeight() != height)
            background = screens->take_snapshot_image(width, height);
        background->FillRect(Lark::Rect(0, 0, width, height), Lark::Color(0, 0, 0, 255), 0);
        if (Lark::WidgetManager* widgets = screens->widget_manager())
            lark::capture_screen(*background, *widgets, width, height);
        if (dimmed)
            background->FillRect(Lark::Rect(0, 0, width, height), Lark::Color(0, 0, 0, 127), 0);
    }

    void draw(Lark::Graphics* g) {
        drawn = true;
        if ((!background && !from_black) || !covering)
            return;
        const lark::Point at = covering->get_position();
        const lark::Size size = covering->get_dimensions();
        if (from_black) {
            g->SetColor(Lark::Color(0, 0, 0, snapshot_alpha(alpha)));
            g->FillRect(Lark::Rect(at.x, at.y, size.width, size.height));
            return;
        }
        // The part of the display's picture that lies under the control: a dialog away from the
        // window's corner fades in over what it covers.
        const lark::Point on_display = covering->get_absolute_position();
        g->SetColorizeImages(true);
        g->SetColor(Lark::Color(255, 255, 255, snapshot_alpha(alpha)));
        g->SetDrawMode(0);
        g->DrawImage(background.get(), at.x, at.y,
                     Lark::Rect(on_display.x, on_display.y, size.width, size.height));
        g->SetColorizeImages(false);
    }
};

BasicScreen::BasicScreen(gui::ScreenSystem& screens, const std::string& root_path)
    : lark::BasicScreen(root_path), impl_(new Impl) {
    impl_->owner = this;
    impl_->screens = &screens;
    impl_->speed = fader_speed_setting();
    impl_->acceleration = fader_accel_setting();
}

BasicScreen::BasicScreen(gui::ScreenSystem& screens, const std::string& root_path,
                         lark::Control* root_control)
    : lark::BasicScreen(root_path, root_control), impl_(new Impl) {
    impl_->owner = this;
    impl_->screens = &screens;
    impl_->speed = fader_speed_setting();
    impl_->acceleration = fader_accel_setting();
}

BasicScreen::~BasicScreen() {
    impl_->covering.reset();
    impl_->background.reset();
}

gui::ScreenSystem& BasicScreen::get_screen_system() const noexcept {
    return *impl_->screens;
}

const ScreenTable& BasicScreen::screen_table() const noexcept {
    return impl_->screens->screen_table();
}

const std::shared_ptr<SessionControl>& BasicScreen::get_session_controller() const {
    return impl_->screens->get_session_controller();
}

core::Session& BasicScreen::get_session() const {
    const std::shared_ptr<SessionControl>& controller = get_session_controller();
    core::Session* session = controller ? controller->session() : nullptr;
    if (!session)
        throw std::logic_error("The screen has no session");
    return *session;
}

void BasicScreen::set_keep_background(bool keep) {
    impl_->fade_enabled = keep;
    if (!keep)
        impl_->background.reset();
}

bool BasicScreen::keeps_background() const noexcept {
    return impl_->fade_enabled;
}

bool BasicScreen::is_closed() const noexcept {
    return impl_->closed;
}

void BasicScreen::mark_closed() noexcept {
    impl_->closed = true;
}

void BasicScreen::capture_background() {
    impl_->dimmed = false;
    impl_->capture();
}

void BasicScreen::capture_dimmed_background() {
    impl_->dimmed = true;
    impl_->capture();
}

float BasicScreen::fade_alpha() const noexcept {
    return impl_->alpha;
}

float BasicScreen::fade_speed() const noexcept {
    return impl_->speed;
}

bool BasicScreen::fade_done() const noexcept {
    return impl_->done;
}

bool BasicScreen::has_snapshot() const noexcept {
    return static_cast<bool>(impl_->background);
}

bool BasicScreen::has_covering_control() const noexcept {
    return static_cast<bool>(impl_->covering);
}

const Lark::MemoryImage* BasicScreen::snapshot() const noexcept {
    return impl_->background.get();
}

void BasicScreen::calculate() {
    lark::BasicScreen::calculate();
    Impl& f = *impl_;
    if (f.done)
        return;
    if (!f.covering) {
        f.covering = std::make_unique<lark::FakeDrawingControl>(&control());
        f.covering->set_draw_handler([impl = impl_.get()](Lark::Graphics* g) { impl->draw(g); });
        f.covering->set_position(lark::Point{0, 0});
        f.covering->set_dimensions(control().get_dimensions());
    }
    if (nearly_equal(f.alpha, 1.0f)) {
        f.covering.reset();
        f.done = true;
        // The snapshot is not drawn again: its image serves the next screen's snapshot.
        if (f.background)
            f.screens->keep_snapshot_image(std::move(f.background));
        return;
    }
    f.covering->mark_dirty();
    if (f.drawn) {
        f.drawn = false;
        const float dt = static_cast<float>(f.screens->get_step_time_ms()) / 1000.0f;
        f.speed = f.speed + f.acceleration * dt;
        f.alpha = f.alpha + f.speed * dt;
        if (f.alpha > 1)
            f.alpha = 1;
    }
}

void BasicScreen::after_widget_detach() {
    lark::BasicScreen::after_widget_detach();
    impl_->closed = true;
}

// ---- BasicModalScreen -------------------------------------------------------------------------

struct BasicModalScreen::Caption {
    lark::StringSpot spot;
    std::wstring text;
    bool placed = false;  // the skin gives the caption a place: the dialog has a title bar
    bool drawn = false;   // drawn since the draw record last heard of it
};

namespace {

// Sets up the caption spot from the skin; true when the skin gives the caption a place (the
// dialog has a title bar).
bool build_caption(lark::StringSpot& spot, std::wstring& text, const std::string& root_path) {
    lark::Skin* skin = lark::Skin::language_skin();
    if (!skin)
        return false;
    // asked before the position is read: reading a missing one leaves its default behind
    const bool placed = skin->has_attribute(root_path + "/caption", "position");
    spot.set_font(skin->font_at_path("root/caption/font"));
    spot.set_color(skin->color("root/caption"));
    spot.set_position(skin->position(root_path + "/caption"));
    if (lark::Skin::text_exists(root_path + "/caption/@label")) {
        text = lark::Skin::text(root_path + "/caption/@label");
        spot.set_text(text);
        spot.set_dimensions(spot.get_text_size());
    }
    return placed;
}

}  // namespace

BasicModalScreen::BasicModalScreen(gui::ScreenSystem& screens, const std::string& root_path)
    : gui::BasicScreen(screens, root_path), caption_(new Caption) {
    caption_->placed = build_caption(caption_->spot, caption_->text, root_path);
}

BasicModalScreen::BasicModalScreen(gui::ScreenSystem& screens, const std::string& root_path,
                                   lark::Control* root_control)
    : gui::BasicScreen(screens, root_path, root_control), caption_(new Caption) {
    caption_->placed = build_caption(caption_->spot, caption_->text, root_path);
}

BasicModalScreen::~BasicModalScreen() = default;

void BasicModalScreen::on_draw(Lark::Graphics& g) {
    const lark::Size size = caption_->spot.get_dimensions();
    if (size.width != 0 || size.height != 0) {
        caption_->spot.draw(&g);
        caption_->drawn = true;
    }
}

void BasicModalScreen::record_drawing(Lark::Graphics& g) {
    BasicScreen::record_drawing(g);
    const bool drawn = std::exchange(caption_->drawn, false);
    if (!caption_->placed)
        return;
    // The title bar the skin places the caption in, with the caption drawn there (none when the
    // screen does not draw it or its text is empty): an empty one is a fault of the dialog.
    const lark::Point at = caption_->spot.position();
    const lark::Size size = caption_->spot.get_dimensions();
    Lark::DrawRecordEntry entry;
    entry.mKind = "title-bar";
    entry.mName = Lark::DrawRecord::ClassName(typeid(*this));
    entry.mText = drawn ? Lark::DrawRecord::Utf8(caption_->text) : std::string();
    entry.mInk = Lark::Rect(static_cast<int>(g.GetTransX()) + at.x, static_cast<int>(g.GetTransY()) + at.y,
                            size.width, size.height);
    entry.mBox = entry.mInk;
    entry.mClip = g.GetClipRect();
    Lark::DrawRecord::Add(&g, std::move(entry));
}

const std::wstring& BasicModalScreen::caption() const {
    return caption_->text;
}

}  // namespace ostra::varnwick::gui
