// The root control of the tutorial screen. While a tutorial balloon is shown it defines the one
// place of the level where the player may act: a rectangle from the step's skin, or the picture
// of the shop item that the customer at the trade desk asks for. Inside it the mouse reaches the
// level below (the screen turns transparent to the cursor), and a click there advances the
// tutorial once the step has shown for a second (a click planned before the balloon came up acts
// in the level and leaves the hint to be read); the step ends at the click's release, after the
// release has reached the level too. Every other event is swallowed. A particle effect
// ("root/particles/tutorial-input-area") runs around the border of the area.
//
//     auto root = boost::make_shared<TutorialViewerScreenControl>("root/tutorial", screen);
//     root->set_callback([this] { next_step(); });
//     root->set_level(&session, game.get());
//     root->setup_input_area(action_path);
//     each frame: root->update_effects(dt);
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/screens/screen_control.h"
#include "game/scene/subject_controllers.h"

namespace ostra::lark {
class BasicScreen;
class ParticleSystem;
}  // namespace ostra::lark
namespace ostra::varnwick::core {
class Session;
}
namespace ostra::varnwick::logic {
class Game;
class Item;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

class TutorialViewerScreenControl : public ostra::lark::ScreenControl {
public:
    TutorialViewerScreenControl(const std::string& skin_path, ostra::lark::BasicScreen* screen);
    ~TutorialViewerScreenControl() override;

    // Run at the release of a press that landed inside the area when the step had shown for a
    // second, or on Enter or Escape where the step allows.
    void set_callback(std::function<void()> callback);
    // Where the item mode finds the shop's items (the session's level items) and the customers
    // at the desk (the game's waves). Neither is owned; without them the item mode is off.
    void set_level(core::Session* session, logic::Game* game);
    // Configures the area for one step from action path + "/input-box" and
    // action path + "/close-button". An item step without a matching item keeps the skin
    // rectangle.
    void setup_input_area(const std::string& action_path);
    // Advances the particles and the border follower, and the time the step has shown (dt:
    // seconds of application time; the first two updates after the setup count none: the step
    // came up during the first, and the second drew it).
    void update_effects(float dt);

    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override;
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override;
    void on_draw(Lark::Graphics* g) override;

    // The input rectangle (right and bottom exclusive), all 0 when empty.
    IntRect input_rect() const;
    bool accepts_keys() const;
    bool item_mode() const;
    const std::shared_ptr<logic::Item>& target_item() const;
    // The border points the effect travels along, clockwise from the top-left corner.
    std::vector<ostra::math::Point2<int>> border_points() const;
    ostra::lark::ParticleSystem& particles();
    // Whether the border emitter exists, and where it is.
    bool has_border_emitter() const;
    ostra::math::Point2<float> border_emitter_position() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
