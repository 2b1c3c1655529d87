// The level's desktop control: the control under the whole shop scene that plays one level. It
// owns the desktop's frame (DesktopCore: the shop simulation, the reactions, the errands), draws
// the scene through the renderers of game/scene (the background first, then the renderer list by
// layer), hosts the in-game controls as its children (the interface, the recycle-bin button, the
// trade desk and the items on the floor) and takes the player's keys and clicks through the
// widget tree's two-phase routing. The level screen (GameScreen) creates it, prepares the level on
// its first frame and calls calculate once per update step. Main thread only.
//
//     GameDesktop desktop(&screen_root, session, std::move(setup));
//     desktop.prepare_level();          // the first frame
//     desktop.calculate(step_seconds);  // every later update step
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/control.h"
#include "game/desktop/desktop_controls.h"
#include "game/desktop/desktop_core.h"
#include "game/floor/linear_ranger.h"
#include "game/scene/basic_renderer.h"

namespace Lark {
class Image;
}

namespace ostra::lark {
class TextTooltip;
}

namespace ostra::varnwick::gui {

class Interface;
class ObstaclesGrid;
class SubjectAnimationActionController;
class SubjectAnimationControllerBase;
class SubjectExtraSpot;

// How one character is drawn: its animation chooser and an optional spot drawn with it (a
// customer's mood smile).
struct SubjectDrawing {
    std::shared_ptr<SubjectAnimationActionController> animation;
    std::shared_ptr<SubjectExtraSpot> extra;
};
// The drawing of a character, given the character, the movement controller its mover walks it
// with (null when the mover has none) and its index (the assistant's number, the customer's
// place; 0 for the seller). An empty animation falls back to the stand-in picture.
using AnimationFactory = std::function<SubjectDrawing(
    const std::shared_ptr<logic::Subject>& subject,
    const std::shared_ptr<SubjectAnimationControllerBase>& movement, unsigned index)>;

// What the desktop is built with.
struct GameDesktopSetup {
    // The "game/@..." and "debug/@..." values (DesktopSettings::from_configuration in the game).
    DesktopSettings settings;
    // The named places of the shop's trade hall; required.
    std::unique_ptr<ShopPlaces> places;
    // The characters' movement controllers; empty: straight walks.
    MoverFactory movers;
    // True: the desktop builds its three obstacles grids from the skin maps and walks every
    // character over its grid with a wave controller (`movers` is not used): the assistants' map
    // "root/game/assistant-obstacles-map" (stamped with the shop's bought shop-items-quantity
    // upgrade) and the customers' map "root/game/customer-obstacles-map" of the common skin when
    // the desktop is made, the seller's map "root/game/seller-obstacles-map" of the language
    // skin when the level is prepared, each path with "%shop_id%" replaced by the current shop.
    // A missing map is the runtime error "Attempt to load non-existent obstacles map"; the cell
    // size is "game/@obstacle_cell_size".
    bool obstacle_maps = false;
    // The characters' drawing; empty (or an empty animation): each character is drawn as the
    // common skin's image "root/game/subject-frame" (nothing when the skin has none), 40 x 80
    // pixels standing on its position.
    AnimationFactory animations;
    // Gives a shop item without a picture its ItemVisualProperty when the level is prepared or
    // the item enters the shop; empty: items without one are not drawn.
    std::function<void(logic::Item& item)> item_visuals;
    // The trade desk and the floor items; empty: make_simple_desktop_controls
    // (simple_desktop_controls.h) over the floor rectangle below.
    std::unique_ptr<DesktopControls> controls;
    RangerBounds floor{100, 380, 700, 560};
    // The customers' values ("root/game/customers/...") and "root/game/mission".
    properties::PropertyManager* common_properties = nullptr;
    properties::PropertyManager* language_properties = nullptr;
    // Pictures by resource path (the shop's background "root/game/shop-backgrounds/<shop id>" is
    // looked up in the common skin first); empty: the common skin's image source.
    std::function<boost::shared_ptr<Lark::Image>(const std::string& path)> images;
    // The application's current frame rate ("debug/@draw_fps"); empty: nothing is drawn.
    std::function<float()> frame_rate;
};

class GameDesktop : public ostra::lark::Control {
public:
    // The parent may be null; the session must outlive the desktop. The desktop is made with an
    // empty skin path on the language property manager; its size is set by its owner.
    GameDesktop(ostra::lark::Control* parent, core::Session& session, GameDesktopSetup setup);
    ~GameDesktop() override;

    void prepare_level();
    bool is_prepared() const;
    void calculate(float dt);
    void pause_game();
    void resume_game();
    bool is_game_paused() const;
    void reset_game();
    // A screen covers the level: the floor items forget a press or drag in progress.
    void reset_press();
    // The Escape key and the interface's menu button.
    void set_on_break(std::function<void()> handler);
    // The Space key.
    void set_on_pause(std::function<void()> handler);
    void set_on_mission_complete(std::function<void()> handler);
    // An image renderer of layer 0 at (0, 0), drawn before the renderer list.
    void set_background(boost::shared_ptr<Lark::Image> image, bool mirrored);
    void add_renderer(BasicRendererPtr renderer);
    const RendererList& renderers() const;

    core::Session& session();
    DesktopCore& core();
    Interface& interface();
    // The hovered floor item's description beside it, with what its numbers are; hidden while
    // no item is hovered.
    const ostra::lark::TextTooltip& item_tooltip() const;
    ostra::lark::Control& recycle_bin_button();
    SubjectMover* seller_controller();
    ShopPlaces& navigator();
    // The obstacles grids (empty without `obstacle_maps`; the seller's until the level is
    // prepared).
    const ObstaclesGrid& assistant_grid() const;
    const ObstaclesGrid& customer_grid() const;
    const ObstaclesGrid& seller_grid() const;
    // The level's floating-message renderer; null before the level is prepared.
    class MovableTextRenderer* message_renderer() const;

    // What a player sees of the level, in screen coordinates; each rectangle is none while the
    // thing is not shown. A character's current picture; the slot's part of the desk while it
    // takes clicks; a floor item's picture and the floor item a click at a point takes (null for
    // none); the recycle bin's button while it is enabled.
    std::optional<IntRect> shown_character(const logic::Subject& subject) const;
    std::optional<IntRect> shown_part(DeskPart part, unsigned slot) const;
    std::optional<IntRect> shown_item(const logic::Item& item) const;
    std::shared_ptr<logic::Item> item_at(IntPoint point) const;
    std::optional<IntRect> shown_recycle_bin() const;

    // Control hooks.
    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override;
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override;
    void on_draw(Lark::Graphics* g) override;
    void on_resized() override;

private:
    struct Impl_;
    std::unique_ptr<Impl_> impl_;
};

}  // namespace ostra::varnwick::gui
