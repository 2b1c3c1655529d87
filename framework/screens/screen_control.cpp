/*
 * Drives a screen's root control between the widget tree and the RootedScreen it points to. Events
 * come in through wants_event, which may report a press to the heat map, and handle_event, which
 * turns unhandled presses and keys into screen hooks and decides whether the event stops here.
 * Update and draw both keep the dimming effect in step with the screen stack, then advance or
 * paint the background, with the screen's own drawing last. The background is looked up in the
 * skins when the control is shown or its skin path changes. The default fader factory and the
 * heat-map sender are shared by all root controls of the process; the remaining state sits in
 * Impl.
 */
#include "framework/screens/screen_control.h"

#include <boost/make_shared.hpp>

#include "base/pak/PakInterface.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/a3d/animation_render.h"
#include "framework/a3d/resource_a3d.h"
#include "framework/gui/skin.h"
#include "framework/screens/inactive_screen_drawer.h"
#include "framework/screens/rooted_screen.h"
#include "framework/screens/screen_system_host.h"

namespace ostra::lark {

namespace {

// Returned by reference so that the setter can assign through it. As a function-local static it is
// built on first use, so it may be set during static initialisation too. While empty,
// make_fader_effect falls back to BlackVeil.
ScreenControl::FaderFactory& default_fader_factory() {
    static ScreenControl::FaderFactory factory;
    return factory;
}

// The default dimming of the screens beneath a modal one: the widgets below the modal screen's
// root are drawn as they are, then the whole window is veiled in black at half strength before
// the modal screen draws over it.
class BlackVeil : public Lark::WidgetsFaderEffect {
public:
    static constexpr int kVeilAlpha = 128;

    void Update(float) override {}
    // One arming lasts for one veil: IsActive answers true from here until DrawVeil clears the
    // flag.
    void Arm() override { active_ = true; }
    bool IsActive() override { return active_; }
    void DrawVeil(Lark::Graphics* g) override {
        active_ = false;
        Lark::Image* window = g->GetDestImage();
        if (!window)
            return;
        // Cancels the current translation and clipping, so that 0, 0 is the corner of the
        // destination image. With a translation of (40, 30) the veil would otherwise leave a strip
        // 40 wide and 30 high uncovered.
        g->TranslateF(-g->GetTransX(), -g->GetTransY());
        g->ClearClipRect();
        g->SetColor(Lark::Color(0, 0, 0, kVeilAlpha));
        g->FillRect(0, 0, window->GetWidth(), window->GetHeight());
    }
    void DrawOffscreen(Lark::WidgetContainer* container, Lark::Graphics* g) override { container->Draw(g); }

private:
    bool active_ = false;
};

ScreenControl::HeatmapSender& heatmap_sender() {
    static ScreenControl::HeatmapSender sender;
    return sender;
}

// Screen controls answer is_on_active_screen for the controls inside them.
void install_probe() {
    // The initialiser of a local static runs once, so every constructor may call this function
    // while the probe is set a single time.
    static const bool installed = [] {
        set_screen_control_probe([](Control* control) {
            // Answers -1 for a control that is no ScreenControl, 1 for the root of the top screen,
            // and 0 for any other root, including one without a screen.
            auto* root = dynamic_cast<ScreenControl*>(control);
            if (!root)
                return -1;
            return root->screen() && root->screen()->is_top() ? 1 : 0;
        });
        return true;
    }();
    (void)installed;
}

bool file_exists(const std::string& path) {
    return packlib::pak_file_exists(path.c_str());
}

// Compares from the last dot on and is case-sensitive: "bg.a3d" passes, "bg.A3D" and "bg.a3d.png"
// do not.
bool ends_with_a3d(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot != std::string::npos && path.substr(dot) == ".a3d";
}

// The grey under a screen in wireframe drawing.
constexpr int kWireframeGrey = 100;

int host_offset_x() {
    return screen_system_host() ? screen_system_host()->offset_x() : 0;
}
int host_offset_y() {
    return screen_system_host() ? screen_system_host()->offset_y() : 0;
}

}  // namespace

struct ScreenControl::Impl {
    std::string skin_path;
    // Not owned, and null for a control without a screen; it has to stay valid as long as this
    // control can receive events, updates or drawing.
    RootedScreen* screen = nullptr;
    std::string heatmap_group;
    std::string heatmap_location;
    bool modal_fader = true;
    boost::shared_ptr<Lark::Image> background_image;
    // Made together with the control and never replaced, so it is used without a null test;
    // has_animation tells whether there is something to draw.
    boost::shared_ptr<a3d::AnimationRender> background_animation{new a3d::AnimationRender()};
    boost::shared_ptr<Lark::Image> skin_image;
    bool centered = false;
    std::shared_ptr<Control> inactive_drawer;
    // False also records that no drawer could be made, which keeps on_update from trying again at
    // every step.
    bool drawer_wanted = true;
    FaderFactory fader_factory;
};

ScreenControl::ScreenControl(const std::string& skin_path, RootedScreen* screen)
    : Control(skin_path, kLangPropertyManagerId), impl_(new Impl) {
    install_probe();
    impl_->skin_path = skin_path;
    impl_->screen = screen;
}

ScreenControl::~ScreenControl() = default;

void ScreenControl::set_heatmap_sender(const HeatmapSender& sender) {
    heatmap_sender() = sender;
}

// The heat-map report is made here and not in handle_event, so it does not depend on whether
// another control has handled the press. With offsets (0, 60), a press at (100, 50) is reported as
// (100, 110).
EventInterest ScreenControl::wants_event(const events::Event& event) {
    if (!impl_->heatmap_location.empty() && impl_->screen && impl_->screen->is_top()) {
        if (const auto* press = dynamic_cast<const SelectPressEvent*>(&event); press && heatmap_sender()) {
            const Point p = press->position();
            heatmap_sender()(impl_->heatmap_group, impl_->heatmap_location, p.x + host_offset_x(),
                             p.y + host_offset_y());
        }
    }
    return EventInterest(true);
}

EventHandled ScreenControl::handle_event(const events::Event& event) {
    RootedScreen* screen = impl_->screen;
    if (!screen)
        return EventHandled(false);
    // Shown beneath a modal screen that let the event through (a hint's input area, say): the
    // event is handled here, so that no control of a screen that is not shown acts on it.
    if (!screen->is_active())
        return EventHandled(screen->is_visible());
    // Read before the hooks run, because a hook may change the stack; the event is then still
    // swallowed by the screen that was on top when it arrived. The screen is asked is_modal after
    // the hook, so it must outlive that call.
    const bool top = screen->is_top();
    if (top && !event.handled_by()) {
        if (dynamic_cast<const SelectPressEvent*>(&event)) {
            screen->on_background_click();
        } else if (const auto* key = dynamic_cast<const KeyPressEvent*>(&event)) {
            if (key->key_code() == kKeyEnter)
                screen->on_enter();
            else if (key->key_code() == kKeyEscape)
                screen->on_escape();
        }
    }
    return EventHandled(screen->is_modal() || top);
}

void ScreenControl::on_update(float dt) {
    Control::on_update(dt);
    // A modal screen's veil is in place before its first frame, not from its second: the
    // drawing of this control comes after the screens beneath it have been drawn.
    update_modal_fader_();
    if (impl_->background_animation->has_animation()) {
        impl_->background_animation->update(dt);
        mark_dirty();  // a 3D background moves at every step
    }
    // The drawer is made at the first update that wants one. A null result switches the wish off;
    // enable_inactive_drawer allows another try.
    if (!impl_->inactive_drawer && impl_->drawer_wanted && impl_->screen) {
        impl_->inactive_drawer = make_inactive_screen_drawer(*impl_->screen);
        if (!impl_->inactive_drawer)
            disable_inactive_drawer();
    }
}

void ScreenControl::on_draw(Lark::Graphics* g) {
    if (screen_system_host() && screen_system_host()->wireframe()) {
        // The control's own rectangle, taken in its drawing coordinates (so offset by its
        // position), in opaque grey: wireframe drawing shows what lies outside every screen.
        const Lark::Color colour = g->GetColor();
        const Point position = get_position();
        const Size size = get_dimensions();
        g->SetColor(Lark::Color(kWireframeGrey, kWireframeGrey, kWireframeGrey, 255));
        g->FillRect(position.x, position.y, size.width, size.height);
        g->SetColor(colour);
    }
    // Repeated for a stack that changed since the last update; when this control's effect is
    // already in place, the call changes nothing.
    update_modal_fader_();
    if (impl_->background_animation->has_animation()) {
        impl_->background_animation->draw(*g);
    } else if (const boost::shared_ptr<Lark::Image>& image = impl_->background_image) {
        const Size size = get_dimensions();
        // An image of exactly the control's size is drawn unscaled; any other is stretched to fill
        // it.
        if (image->GetWidth() == size.width && image->GetHeight() == size.height)
            g->DrawImage(image.get(), 0, 0);
        else
            g->DrawImage(image.get(), 0, 0, size.width, size.height);
    }
    if (impl_->screen) {
        impl_->screen->on_draw(*g);
        if (Lark::DrawRecord::Enabled())
            impl_->screen->record_drawing(*g);
    }
}

void ScreenControl::on_shown() {
    Control::on_shown();
    load_background_();
}

void ScreenControl::on_hidden() {
    Control::on_hidden();
}

void ScreenControl::on_cursor_move(int x, int y) {
    if (impl_->screen)
        impl_->screen->on_cursor_move(x, y);
}

// The first factory that is set decides, even if it returns null: the default is not tried after
// it, and update_modal_fader_ then installs nothing.
boost::shared_ptr<Lark::WidgetsFaderEffect> ScreenControl::make_fader_effect() {
    if (impl_->fader_factory)
        return impl_->fader_factory();
    if (default_fader_factory())
        return default_fader_factory()();
    return boost::make_shared<BlackVeil>();
}

void ScreenControl::set_default_fader_factory(const FaderFactory& factory) {
    default_fader_factory() = factory;
}

void ScreenControl::set_skin_path(const std::string& path) {
    impl_->skin_path = path;
    load_background_();
}

const std::string& ScreenControl::screen_skin_path() const noexcept {
    return impl_->skin_path;
}

RootedScreen* ScreenControl::screen() const noexcept {
    return impl_->screen;
}

boost::shared_ptr<Lark::Image> ScreenControl::background_image() const {
    return impl_->background_image;
}

// Passing null lets the next background load consult the skin again, as a non-null image is kept
// there. The control's size is not touched here.
void ScreenControl::set_background_image(const boost::shared_ptr<Lark::Image>& image) {
    impl_->background_image = image;
    mark_dirty();
}

boost::shared_ptr<a3d::AnimationRender> ScreenControl::background_animation() const {
    return impl_->background_animation;
}

// The position is computed once, from the present size, so the size must be set before and a later
// resize needs another call. A 400 x 300 control on a 1024 x 768 host with no offset goes to (512
// - 200, 384 - 150) = (312, 234). Passing false leaves the position as it is.
void ScreenControl::set_centered(bool centered) {
    impl_->centered = centered;
    if (!centered)
        return;
    const int width = host_width();
    const int height = host_height();
    const Size size = get_dimensions();
    set_position(
        Point{width / 2 - size.width / 2 - host_offset_x(), height / 2 - size.height / 2 - host_offset_y()});
}

bool ScreenControl::is_centered() const noexcept {
    return impl_->centered;
}

void ScreenControl::enable_inactive_drawer() {
    impl_->drawer_wanted = true;
    if (impl_->inactive_drawer) {
        impl_->inactive_drawer->set_enabled(true);
        impl_->inactive_drawer->set_visible(true);
    }
}

// An existing drawer is kept, only disabled and hidden, so enabling can bring the same one back.
void ScreenControl::disable_inactive_drawer() {
    impl_->drawer_wanted = false;
    if (impl_->inactive_drawer) {
        impl_->inactive_drawer->disable();
        impl_->inactive_drawer->hide();
    }
}

Control* ScreenControl::inactive_drawer() const noexcept {
    return impl_->inactive_drawer.get();
}

void ScreenControl::set_modal_fader(bool on) noexcept {
    impl_->modal_fader = on;
}

bool ScreenControl::modal_fader() const noexcept {
    return impl_->modal_fader;
}

void ScreenControl::set_fader_factory(const FaderFactory& factory) {
    impl_->fader_factory = factory;
}

void ScreenControl::set_heatmap(const std::string& group, const std::string& location) {
    impl_->heatmap_group = group;
    impl_->heatmap_location = location;
}

void ScreenControl::update_modal_fader_() {
    // Null while the widget belongs to no manager; there is nothing to dim then.
    Lark::WidgetManager* manager = widget()->GetManager();
    RootedScreen* screen = impl_->screen;
    if (!manager || !screen)
        return;
    const bool top = screen->is_top();
    if (impl_->modal_fader) {
        // The comparison with the widget already faded below keeps a new effect from being made at
        // every update and draw.
        if (screen->is_modal() && top && manager->mFadedBelowWidget != widget()) {
            if (boost::shared_ptr<Lark::WidgetsFaderEffect> effect = make_fader_effect())
                manager->SetFaderEffect(widget(), effect);
        }
    } else if (manager->mFadedBelowWidget && manager->mFadedBelowWidget != widget() && top &&
               !screen->is_modal()) {
        // With its fader off, a non-modal top screen clears the effect another widget left behind;
        // with the fader on, such a screen leaves it alone.
        manager->SetFaderEffect(nullptr, {});
    }
}

void ScreenControl::load_background_() {
    const std::string& path = impl_->skin_path;
    if (!path.empty()) {
        const std::string animation_path = path + "/backgroundA3D-image";
        const std::string image_path = path + "/background-image";
        Skin* common = Skin::common_skin();
        Skin* language = Skin::language_skin();
        const std::string name = common ? common->attribute(animation_path, "path", "") : std::string();
        if (!name.empty()) {
            std::string animation_file;
            // A file found under the plain name settles the choice: if both "art/bg" and
            // "art/bg.a3d" exist, the first is taken, and it is loaded as an image. A name found
            // in neither form goes to the image loader too.
            if (file_exists(name))
                animation_file = ends_with_a3d(name) ? name : std::string();
            else if (file_exists(name + ".a3d"))
                animation_file = name + ".a3d";
            if (!animation_file.empty()) {
                impl_->background_animation->set_animation(get_a3d_animation(animation_file));
            } else {
                // The common skin is not null here, since a non-empty name can only have come from
                // it. This branch replaces an image set earlier, unlike the ones below.
                impl_->skin_image = common->required_image(name, "the background of " + path);
                impl_->background_image = impl_->skin_image;
            }
        } else if (impl_->background_image) {
            // kept: set by the screen
        } else if (language && !language->attribute(image_path, "path", "").empty()) {
            impl_->skin_image = language->image_at_path(image_path);
            impl_->background_image = impl_->skin_image;
        } else if (language) {
            impl_->background_image = language->image_resource(path + "/background");
        }
    }
    // Runs for an empty skin path too, so an image set by the screen can give the size. Both sides
    // must be 0: a control of 0 x 50 keeps its size, and an animation alone gives none.
    const Size size = get_dimensions();
    if (size.width == 0 && size.height == 0 && impl_->background_image)
        set_dimensions(Size{impl_->background_image->GetWidth(), impl_->background_image->GetHeight()});
}

}  // namespace ostra::lark
