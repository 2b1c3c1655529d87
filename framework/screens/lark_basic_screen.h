// The skin-built screen: a screen of the stack (screen_system.h) with a root control, normally a
// ScreenControl made from the screen's skin path, whose widget is a top-level widget of the
// engine's widget manager while the screen is on the stack and takes part in updating, drawing
// and input only while the screen is shown. Before it is first shown, the screen has its
// resource groups loaded behind a loading screen (make_loading_screen; by default a
// GrmLoadingScreen, grm_loading_screen.h), then gets on_loaded once. The default loading screen
// is made in grm_loading_screen.cpp, beside the loading screen's code.
//
//     class MenuScreen : public ostra::lark::BasicScreen {
//     public:
//         MenuScreen() : BasicScreen("root/menu") {}
//         void on_escape() override { close(); }
//     };
//
// Failures: every operation that needs the root control throws std::logic_error "There is no
// control installed." when there is none. Main thread only.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "framework/screens/rooted_screen.h"

namespace Lark {
class Graphics;
class WidgetManager;
}  // namespace Lark

namespace ostra::lark {

class Control;
class GrmLoadingScreen;
class ScreenEffect;
class ScreenEffectControl;

class BasicScreen : public RootedScreen {
public:
    using GroupSet = std::set<std::string>;

    BasicScreen();
    // Loads the skin resources of a non-empty skin path through the language skin (released
    // again when the screen goes) and makes a ScreenControl for it.
    explicit BasicScreen(const std::string& skin_path);
    // Takes ownership of the given root control (may be null); a non-empty skin path has its
    // resources loaded and is given to the control.
    BasicScreen(const std::string& skin_path, Control* root_control);
    ~BasicScreen() override;

    // ---- The screen stack's hooks ---------------------------------------------------------------
    void load() override;
    void unload() override;
    void on_attached() override;
    void on_detached() override;
    void on_show() override;
    void on_hide() override;
    void on_activate() override;
    void on_deactivate() override {}
    // Advances the appear and disappear effects; derived screens call it first.
    void calculate() override;

    // ---- Hooks of the skin-built screen --------------------------------------------------------
    virtual void before_widget_attach() {}
    virtual void after_widget_attach();
    virtual void after_widget_detach() {}
    // Places the root control: centred for a modal screen, at the screen's origin otherwise.
    virtual void layout();
    // Gives the root control its shown notice, once until unload.
    virtual void on_loaded();
    // The screen that loads the collected groups; a GrmLoadingScreen by default, none to have
    // on_loaded run at once.
    virtual std::shared_ptr<GrmLoadingScreen> make_loading_screen();
    // Adds the screen's resource group when it is not empty.
    virtual void collect_resource_groups(GroupSet& groups);
    // The root control's hooks (on_escape, on_enter, on_background_click, on_draw,
    // on_cursor_move) are RootedScreen's.
    // Effects are not owned by the screen: their maker keeps them alive until the matching
    // on_*_effect_finished (or the screen's hiding, for an appear effect). While one runs, an
    // overlay over the whole screen updates and draws it and takes all input.
    virtual ScreenEffect* make_appear_effect() { return nullptr; }
    virtual void on_appear_effect_finished() {}
    virtual ScreenEffect* make_disappear_effect() { return nullptr; }
    virtual void on_disappear_effect_finished() {}

    // ---- Operations ---------------------------------------------------------------------------
    // The root control; throws std::logic_error when there is none.
    Control& control() const override;
    bool has_control() const noexcept override;
    // The system the screen is attached to; null when detached.
    screens::ScreenSystem* screen_system() const noexcept { return system(); }
    // Width and height of the root control; throw without one.
    int width() const;
    int height() const;
    const std::string& skin_path() const noexcept override;
    const std::string& resource_group() const noexcept;
    // Binds the group while attached (the previous one is unbound).
    void set_resource_group(const std::string& group);
    // True lets the cursor pass through the root control.
    void set_input_transparent(bool transparent);
    // Closes through the disappear effect when one is made (the screen system's top screen is
    // closed when it ends); otherwise closes when close_now.
    void close_with_effect(bool close_now);

private:
    // Makes the loading screen (make_loading_screen), hands it the groups and the completion that
    // runs on_loaded, and pushes it; false when no loading screen is made.
    bool push_loading_screen_(const GroupSet& groups);
    void place_();
    Lark::WidgetManager* widget_manager_() const;
    void add_overlay_(ScreenEffect* effect);
    void remove_overlay_();
    void end_effect_(ScreenEffect*& effect);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
