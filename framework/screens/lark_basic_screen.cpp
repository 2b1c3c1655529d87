/*
 * Gives a screen its root control, skin resources, resource group and appear and disappear
 * effects. Construction loads the skin resources and keeps the root's widget flags removed until
 * on_show(). load() gathers the groups and goes through a loading screen, or straight to
 * on_loaded(), which tells the root it is shown. Effects play on an overlay while the root is
 * hidden, and calculate() notices their end and finishes the appearing or the closing. Being
 * attached and holding the group on the manager's stack go together.
 */
#include "framework/screens/lark_basic_screen.h"

#include "base/foundation/exception.h"
#include "base/foundation/profiler.h"
#include "base/resources/group_resource_manager.h"
#include "engine/resources/ResourceManager.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/control.h"
#include "framework/gui/skin.h"
#include "framework/screens/screen_control.h"
#include "framework/screens/screen_effects.h"
#include "framework/screens/screen_system_host.h"

namespace ostra::lark {

namespace {

// Updating, drawing and input: the root control's widget takes part only while shown.
constexpr int kAllWidgetFlags = 0x3f;

resources::GroupResourceManager* group_manager() {
    ScreenSystemHost* host = screen_system_host();
    return host ? host->group_resource_manager() : nullptr;
}

int offset_x() {
    return screen_system_host() ? screen_system_host()->offset_x() : 0;
}
int offset_y() {
    return screen_system_host() ? screen_system_host()->offset_y() : 0;
}

// The skin's screen size counts only when both sides are positive; otherwise the host's size is
// used.
Size logical_screen_size() {
    const auto [width, height] = Skin::screen_size();
    if (width > 0 && height > 0)
        return Size{width, height};
    return Size{host_width(), host_height()};
}

// The skin's resources of the screen's skin path: loaded by the language skin when the screen is
// made and released when it goes. A failed load still holds its reference in the resource
// manager, so it is released at once before the error goes on.
bool load_skin_resources(const std::string& skin_path) {
    Skin* skin = Skin::language_skin();
    if (skin_path.empty() || !skin)
        return false;
    ProfileScope scope("BasicScreen_Impl_() skin().load_resources(screen_skin_path)");
    try {
        skin->load_resources(skin_path);
    } catch (...) {
        skin->release_resources(skin_path);
        throw;
    }
    return true;
}

}  // namespace

struct BasicScreen::Impl {
    std::string skin_path;
    std::string resource_group;
    GroupSet groups_to_load;
    std::unique_ptr<Control> root;
    bool shown_notice_given = false;
    // The skin the resources were loaded from; they go back to it.
    Skin* resources_skin = nullptr;
    // Lives inside Impl while the widget manager refers to its widget, so it must leave the
    // manager before Impl is destroyed.
    ScreenEffectControl overlay;
    ScreenEffect* appear_effect = nullptr;
    ScreenEffect* disappear_effect = nullptr;
};

BasicScreen::BasicScreen() : BasicScreen(std::string()) {}

BasicScreen::BasicScreen(const std::string& skin_path) : impl_(new Impl) {
    impl_->skin_path = skin_path;
    // The resources are loaded before the control that is built from the same skin path.
    if (load_skin_resources(skin_path))
        impl_->resources_skin = Skin::language_skin();
    impl_->root.reset(new ScreenControl(skin_path, this));
    place_();
}

BasicScreen::BasicScreen(const std::string& skin_path, Control* root_control) : impl_(new Impl) {
    impl_->skin_path = skin_path;
    // The screen takes ownership of root_control. It may be null: place_() skips it, and control()
    // throws until there is one.
    impl_->root.reset(root_control);
    if (load_skin_resources(skin_path))
        impl_->resources_skin = Skin::language_skin();
    if (auto* screen_control = dynamic_cast<ScreenControl*>(root_control);
        screen_control && !skin_path.empty())
        screen_control->set_skin_path(skin_path);
    place_();
}

void BasicScreen::place_() {
    if (impl_->root) {
        // The offsets are subtracted, so an offset of 100 puts the root at x = -100.
        impl_->root->set_position(Point{-offset_x(), -offset_y()});
        impl_->root->widget()->mWidgetFlagsMod.mRemoveFlags |= kAllWidgetFlags;
    }
    impl_->overlay.set_position(Point{-offset_x(), -offset_y()});
    impl_->overlay.set_dimensions(logical_screen_size());
}

BasicScreen::~BasicScreen() {
    ProfileScope scope("BasicScreen_Impl_::~BasicScreen_Impl_()");
    // The overlay leaves the widget tree first, then the root and its controls go, and only then
    // are the skin resources they were built with released.
    remove_overlay_();
    impl_->root.reset();
    // Only while the skin that loaded them is still the language skin (a replaced skin took its
    // resource manager's state with it) and the group is still referenced: releasing a group
    // nobody holds would free it at once.
    Skin* skin = impl_->resources_skin;
    if (skin && skin == Skin::language_skin() && skin->resource_manager() &&
        skin->resource_manager()->GroupReferenceCount(impl_->skin_path) > 0)
        skin->release_resources(impl_->skin_path);
}

// Null when the screen is in no system or in one that is not a WidgetScreenSystem.
Lark::WidgetManager* BasicScreen::widget_manager_() const {
    auto* screens = dynamic_cast<WidgetScreenSystem*>(system());
    return screens ? screens->widget_manager() : nullptr;
}

void BasicScreen::add_overlay_(ScreenEffect* effect) {
    // The membership test keeps the overlay from being added twice, as when one effect starts
    // while another still holds it. Without a manager the effect is still linked to the overlay.
    if (Lark::WidgetManager* manager = widget_manager_();
        manager && !manager->HasWidget(impl_->overlay.widget()))
        manager->AddWidget(impl_->overlay.widget());
    impl_->overlay.set_effect(effect);
    effect->set_overlay(&impl_->overlay);
}

void BasicScreen::remove_overlay_() {
    impl_->overlay.set_effect(nullptr);
    if (Lark::WidgetContainer* parent = impl_->overlay.widget()->GetParent())
        parent->RemoveWidget(impl_->overlay.widget());
}

// The effect leaves: the overlay goes, the effect is told and forgotten (its maker owns it).
void BasicScreen::end_effect_(ScreenEffect*& effect) {
    // The pointer comes by reference so that the caller's slot is cleared. calculate() and
    // on_hide() test that slot, so an ended effect is not ended twice.
    remove_overlay_();
    effect->set_active(false);
    effect->stop();
    effect->set_overlay(nullptr);
    effect = nullptr;
}

Control& BasicScreen::control() const {
    if (!impl_->root)
        OSTRA_THROW_LOGIC("There is no control installed.");
    return *impl_->root;
}

bool BasicScreen::has_control() const noexcept {
    return static_cast<bool>(impl_->root);
}

int BasicScreen::width() const {
    return control().get_dimensions().width;
}

int BasicScreen::height() const {
    return control().get_dimensions().height;
}

const std::string& BasicScreen::skin_path() const noexcept {
    return impl_->skin_path;
}

const std::string& BasicScreen::resource_group() const noexcept {
    return impl_->resource_group;
}

void BasicScreen::load() {
    // Names from an earlier load() are dropped first. The set stays filled afterwards because
    // on_show() goes through it again.
    impl_->groups_to_load.clear();
    collect_resource_groups(impl_->groups_to_load);
    // When a loading screen was pushed, its completion calls on_loaded() later; calling it here
    // too would tell the root it is shown before its groups are loaded.
    if (!impl_->groups_to_load.empty() && push_loading_screen_(impl_->groups_to_load))
        return;
    on_loaded();
}

void BasicScreen::unload() {
    // Pairs with on_loaded(): the root hears on_hidden() only after an on_shown(), and clearing
    // the flag lets the next load give the notice again.
    if (impl_->root && impl_->shown_notice_given) {
        impl_->shown_notice_given = false;
        impl_->root->on_hidden();
    }
}

void BasicScreen::on_loaded() {
    if (impl_->shown_notice_given)
        return;
    impl_->shown_notice_given = true;
    control().on_shown();
}

void BasicScreen::collect_resource_groups(GroupSet& groups) {
    if (!impl_->resource_group.empty())
        groups.insert(impl_->resource_group);
}

void BasicScreen::on_attached() {
    if (!impl_->resource_group.empty()) {
        // Each push here is matched by the pop in on_detached(); a screen without a group does
        // neither.
        if (resources::GroupResourceManager* grm = group_manager())
            grm->push_group(impl_->resource_group);
    }
}

void BasicScreen::on_detached() {
    if (!impl_->resource_group.empty()) {
        if (resources::GroupResourceManager* grm = group_manager())
            grm->pop_group();
    }
}

void BasicScreen::set_resource_group(const std::string& group) {
    resources::GroupResourceManager* grm = group_manager();
    // While attached, the old group is popped and the new one pushed, so the stack keeps one entry
    // for this screen. Changing to an empty name only pops, and on_detached() then pops nothing.
    // While detached only the name changes, and on_attached() pushes it.
    if (is_attached() && grm && !impl_->resource_group.empty())
        grm->pop_group();
    impl_->resource_group = group;
    if (is_attached() && grm && !group.empty())
        grm->push_group(group);
}

void BasicScreen::on_show() {
    // Gives back the flags that place_() or on_hide() removed.
    control().widget()->mWidgetFlagsMod.mRemoveFlags &= ~kAllWidgetFlags;
    if (resources::GroupResourceManager* grm = group_manager()) {
        for (const std::string& name : impl_->groups_to_load) {
            if (auto group = grm->find_group(name))
                group->restart_clock();
        }
    }
}

void BasicScreen::on_hide() {
    // Hiding cuts a running appear effect short. after_widget_attach() made the root invisible for
    // it, so it is made visible again, or it would stay so at the next show.
    if (impl_->appear_effect) {
        end_effect_(impl_->appear_effect);
        control().set_visible(true);
    }
    control().widget()->mWidgetFlagsMod.mRemoveFlags |= kAllWidgetFlags;
}

void BasicScreen::on_activate() {
    if (auto* screens = dynamic_cast<WidgetScreenSystem*>(system()))
        screens->set_cursor(kCursorArrow);
    if (auto* root = dynamic_cast<ScreenControl*>(impl_->root.get()))
        root->set_centered(is_modal());
}

void BasicScreen::calculate() {
    if (impl_->appear_effect && !impl_->appear_effect->is_running()) {
        // The effect is ended before the hook runs, so the hook finds the slot empty and the root
        // visible.
        end_effect_(impl_->appear_effect);
        control().set_visible(true);
        on_appear_effect_finished();
    }
    // Second half of close_with_effect(): the real closing waits until the effect has run out.
    // close_top() names no screen, so this one has to be on top by then.
    if (impl_->disappear_effect && !impl_->disappear_effect->is_running()) {
        end_effect_(impl_->disappear_effect);
        on_disappear_effect_finished();
        control().set_visible(false);
        if (system())
            system()->close_top();
    }
}

void BasicScreen::after_widget_attach() {
    ScreenEffect* effect = make_appear_effect();
    if (!effect)
        return;
    Control& root = control();
    impl_->appear_effect = effect;
    add_overlay_(effect);
    effect->start();
    effect->set_active(true);
    // The overlay shows the effect in the root's place until calculate() or on_hide() makes the
    // root visible. Without an effect the root is left as it is.
    root.set_visible(false);
}

void BasicScreen::layout() {
    Control& root = control();
    const int width = host_width();
    const int height = host_height();
    const Size size = root.get_dimensions();
    // A modal screen is centred: a 400 x 300 root on a 1024 x 768 host goes to (312, 234), less
    // the offsets. Others start at the host's corner.
    if (is_modal())
        root.set_position(
            Point{width / 2 - size.width / 2 - offset_x(), height / 2 - size.height / 2 - offset_y()});
    else
        root.set_position(Point{-offset_x(), -offset_y()});
}

// Works by removing the root widget's mouse flag; the other flags keep their state.
void BasicScreen::set_input_transparent(bool transparent) {
    Lark::FlagModifier& flags = control().widget()->mWidgetFlagsMod;
    if (transparent)
        flags.mRemoveFlags |= Lark::WIDGETFLAGS_ALLOW_MOUSE;
    else
        flags.mRemoveFlags &= ~Lark::WIDGETFLAGS_ALLOW_MOUSE;
    control().mark_dirty();
}

void BasicScreen::close_with_effect(bool close_now) {
    // With an effect close_now is not looked at: the method returns at once and calculate() closes
    // the screen later. Without one, the screen closes here if close_now is true, and otherwise
    // nothing happens.
    if (ScreenEffect* effect = make_disappear_effect()) {
        Control& root = control();
        impl_->disappear_effect = effect;
        add_overlay_(effect);
        root.set_visible(false);
        effect->start();
        effect->set_active(true);
        return;
    }
    if (close_now)
        close();
}

}  // namespace ostra::lark
