/*
 * Gives a screen its root control and ties that control to the host's screen area, the resource
 * groups and the shown and hidden notices. load() gathers the groups and either hands them to a
 * loading screen, whose completion calls on_loaded(), or goes straight to on_loaded(); unload()
 * takes the notice back. The root's widget starts with its flags removed, on_show() gives them
 * back and on_hide() removes them again. The collected groups stay in the Impl after loading,
 * because on_show() walks them to restart their clocks.
 */
#include "ostra/lark/gui/basic_screen.h"

#include "engine/widgets/Widget.h"
#include "ostra/exception.h"
#include "ostra/lark/gui/control.h"
#include "ostra/lark/gui/grm_loading_screen.h"
#include "ostra/lark/gui/lark_screen_system.h"
#include "ostra/lark/gui/screen_control.h"
#include "ostra/profiler.h"
#include "resources/group_resource_manager.h"

namespace ostra::lark {

namespace {

// Updating, drawing and input: the root control's widget takes part only while shown.
constexpr int kAllWidgetFlags = 0x3f;

resources::GroupResourceManager* group_manager() {
    ScreenSystemHost* host = screen_system_host();
    return host ? host->group_resource_manager() : nullptr;
}

// Zero without a host. Root positions subtract the offset, so with an offset of 100 a root meant
// for the origin is placed at x = -100.
int offset_x() {
    return screen_system_host() ? screen_system_host()->offset_x() : 0;
}
int offset_y() {
    return screen_system_host() ? screen_system_host()->offset_y() : 0;
}

}  // namespace

struct BasicScreen::Impl {
    std::string skin_path;
    std::string resource_group;
    GroupSet groups_to_load;
    std::unique_ptr<Control> root;
    // True from on_loaded() until unload(), so that the root gets on_shown() and on_hidden() in
    // turn and neither of them twice in a row.
    bool shown_notice_given = false;
};

BasicScreen::BasicScreen() : BasicScreen(std::string()) {}

// The delegated constructor runs with a null root and skips the placing and the flags. Both are
// done here instead, once the ScreenControl, which is given this screen, exists.
BasicScreen::BasicScreen(const std::string& skin_path) : BasicScreen(skin_path, nullptr) {
    impl_->root.reset(new ScreenControl(skin_path, this));
    impl_->root->set_position(Point{-offset_x(), -offset_y()});
    impl_->root->widget()->mWidgetFlagsMod.mRemoveFlags |= kAllWidgetFlags;
}

// Takes ownership of root_control, which may be null; control() throws while there is no root.
// Only a ScreenControl is given the skin path, and an empty path is not passed on.
BasicScreen::BasicScreen(const std::string& skin_path, Control* root_control) : impl_(new Impl) {
    impl_->skin_path = skin_path;
    impl_->root.reset(root_control);
    if (auto* screen_control = dynamic_cast<ScreenControl*>(root_control);
        screen_control && !skin_path.empty())
        screen_control->set_skin_path(skin_path);
    if (impl_->root) {
        impl_->root->set_position(Point{-offset_x(), -offset_y()});
        impl_->root->widget()->mWidgetFlagsMod.mRemoveFlags |= kAllWidgetFlags;
    }
}

BasicScreen::~BasicScreen() {
    ProfileScope scope("BasicScreen_Impl_::~BasicScreen_Impl_()");
    // The root is destroyed here, while impl_ still exists and the profile scope is open, so its
    // destruction is measured too.
    impl_->root.reset();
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
    impl_->groups_to_load.clear();
    collect_resource_groups(impl_->groups_to_load);
    if (!impl_->groups_to_load.empty()) {
        if (std::shared_ptr<GrmLoadingScreen> loading = make_loading_screen()) {
            // The loading screen gets its groups and its completion before it is pushed, so it is
            // complete when the system receives it.
            loading->set_groups(impl_->groups_to_load);
            loading->set_completion([this] { on_loaded(); });
            if (system())
                system()->push(loading);
            // From here on_loaded() is left to the completion. The direct call below serves a
            // screen without groups, or one whose make_loading_screen() returns null.
            return;
        }
    }
    on_loaded();
}

void BasicScreen::unload() {
    if (impl_->root && impl_->shown_notice_given) {
        // Cleared before the call, so that an unload() made from within on_hidden() does nothing,
        // and a later load can give the notice again.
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

std::shared_ptr<GrmLoadingScreen> BasicScreen::make_loading_screen() {
    return std::make_shared<GrmLoadingScreen>();
}

void BasicScreen::collect_resource_groups(GroupSet& groups) {
    if (!impl_->resource_group.empty())
        groups.insert(impl_->resource_group);
}

void BasicScreen::on_attached() {
    // The push here and the pop in on_detached() form a pair under the same condition, a group
    // name that is not empty. set_resource_group() keeps them balanced when the name changes in
    // between.
    if (!impl_->resource_group.empty()) {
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
    // The old group is popped before the new one is pushed, so an attached screen holds one group
    // at most. Changing "a" to an empty name pops "a" and pushes nothing, and on_detached() then
    // pops nothing. A detached screen only stores the name and leaves the push to on_attached().
    if (is_attached() && grm && !impl_->resource_group.empty())
        grm->pop_group();
    impl_->resource_group = group;
    if (is_attached() && grm && !group.empty())
        grm->push_group(group);
}

void BasicScreen::on_show() {
    // mRemoveFlags is a mask of flags taken away, so clearing the bits gives the widget its flags
    // back.
    control().widget()->mWidgetFlagsMod.mRemoveFlags &= ~kAllWidgetFlags;
    if (resources::GroupResourceManager* grm = group_manager()) {
        for (const std::string& name : impl_->groups_to_load) {
            // A name the manager does not find is skipped.
            if (auto group = grm->find_group(name))
                group->restart_clock();
        }
    }
}

void BasicScreen::on_hide() {
    control().widget()->mWidgetFlagsMod.mRemoveFlags |= kAllWidgetFlags;
}

void BasicScreen::on_activate() {
    if (auto* screens = dynamic_cast<ScreenSystem*>(system()))
        screens->set_cursor(kCursorArrow);
    // Centering is set again at each activation from is_modal(). A root of another type, or no
    // root, is left as it is.
    if (auto* root = dynamic_cast<ScreenControl*>(impl_->root.get()))
        root->set_centered(is_modal());
}

void BasicScreen::calculate() {
    // Appear and disappear effects advance here once screens make them.
}

void BasicScreen::after_widget_attach() {
    make_appear_effect();
}

void BasicScreen::layout() {
    Control& root = control();
    ScreenSystemHost* host = screen_system_host();
    const int width = host ? host->width() : 800;
    const int height = host ? host->height() : 600;
    const Size size = root.get_dimensions();
    // A modal root is centered and any other goes to the origin, both less the host's offset. With
    // the 800 by 600 fallback and no host, a modal root of 400 by 300 lands at 400 - 200 = 200 and
    // 300 - 150 = 150. The halves are integer divisions.
    if (is_modal())
        root.set_position(
            Point{width / 2 - size.width / 2 - offset_x(), height / 2 - size.height / 2 - offset_y()});
    else
        root.set_position(Point{-offset_x(), -offset_y()});
}

void BasicScreen::set_input_transparent(bool transparent) {
    Lark::FlagModifier& flags = control().widget()->mWidgetFlagsMod;
    // The mouse bit is set to take mouse input away and cleared to return it; the other bits of
    // the mask are kept.
    if (transparent)
        flags.mRemoveFlags |= Lark::WIDGETFLAGS_ALLOW_MOUSE;
    else
        flags.mRemoveFlags &= ~Lark::WIDGETFLAGS_ALLOW_MOUSE;
    control().mark_dirty();
}

void BasicScreen::close_with_effect(bool close_now) {
    // No screen makes a disappear effect yet: close at once when asked to.
    if (close_now)
        close();
}

}  // namespace ostra::lark
