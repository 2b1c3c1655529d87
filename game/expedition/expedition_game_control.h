// ExpeditionGameControl: the hidden-object search game an expedition screen hosts. It fills the
// screen with the expedition's scene (the background and the items of the expedition's first
// party), an interface panel (money, clock, target picture), the order buttons, a hint button, a
// menu button and a toolbar of four slots. The player clicks the items the current orders ask
// for, picks usable items into the toolbar, puts them onto other items and combines two toolbar
// items, before the clock runs out. The game ends once: complete when no order remains, failed
// when the clock has run out; the screen reacts through the complete and failed functions. The
// hint button's tooltip gives the hint's price (the skin's "hint-tooltip" with %price%); a
// balloon that tells of the game's state (an item's help, the full toolbar) goes as soon as that
// state is over, and an item's help replaces the help shown before it. A held item used where it
// does not go gets the help balloon a click there gets; a hint's sparkles along an item go when
// the item leaves the scene; a wrong pick's particles emit for half a second at most and go with
// their last particle. The reminder to use the hint comes after a while without a click on the
// scene or a press of the hint.
//
//     ExpeditionGameControl game(context, &screen.control(), "root/expedition/game-control");
//     game.set_on_complete(...); game.set_on_failed(...); game.set_on_menu(...);
//     game.start();                 // on every show of the screen
//     game.update(dt);              // every frame while the screen is not paused
//
// Pictures and skin entries that are missing leave their part empty (logged on
// "Varnwick.ExpeditionGameControl"); a separate request shown in the interface with other than
// one item throws "Invalid configuration for separated request in expedition. Request: N" from
// start() or from the click that fulfilled an order. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/control.h"

namespace ostra::lark {
class BasicButton;
}

namespace ostra::varnwick::gui {

struct GameScreensContext;

class ExpeditionGameControl : public ostra::lark::Control {
public:
    enum GameState { kRunning = 0, kComplete = 1, kFailed = 2 };

    // The expedition: "debug/@expedition_number", or the campaign's current one when that is -1.
    ExpeditionGameControl(GameScreensContext& context, ostra::lark::Control* parent,
                          const std::string& skin_path);
    ~ExpeditionGameControl() override;

    void set_on_complete(std::function<void()> on_complete);
    void set_on_failed(std::function<void()> on_failed);
    void set_on_menu(std::function<void()> on_menu);

    // Lays out a new game: items, toolbar (the active items bought for the expedition, in
    // purchase order), requests, clock, money, sounds and the expedition's visible effect.
    void start();
    // One frame while the screen is not paused: hint recharge and reminder, a pending
    // combination, animations, clock, sounds, cursor; nothing once the game has ended.
    void update(float dt);
    // The expedition cursor replaces the system cursor (kind 11) while shown.
    void show_cursor();
    void hide_cursor();
    // Stops the scene's looped sounds.
    void stop_sounds();

    // Key presses (the S key with "debug/@debug_keys"), left presses and pointer moves.
    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override;
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override;
    void on_draw(Lark::Graphics* g) override;

    // The hint button's click: highlights an item that helps (for a goal still hidden, what brings
    // it out) and charges the hint cost when it did; otherwise it costs nothing and the balloon
    // "no-hint-now" says there is nothing to show.
    void use_hint();
    // Ends a running game at once: true as when the last order is fulfilled, false as when the
    // clock runs out (the records and functions of those ends). Nothing once the game has ended.
    void finish(bool complete);
    // Asks for the menu as the menu button does.
    void open_menu();

    // ---- State, for the screen and for checks --------------------------------------------------
    // 0 running, 1 complete, 2 failed.
    int game_state() const noexcept;
    int expedition_index() const noexcept;
    // The item id of each of the four slots; empty for a free slot.
    std::vector<std::string> toolbar() const;
    // The slot's button; null for a free slot or a slot number outside 0 .. 3.
    ostra::lark::BasicButton* toolbar_button(int slot) const;
    // The id of the toolbar item on the cursor; empty when nothing is taken.
    std::string taken_item() const;
    // The requests still open: request index -> the item ids still needed.
    std::map<int, std::vector<std::string>> remaining_requests() const;
    // The request indices that have an order button, ascending, and the buttons' labels.
    std::vector<int> current_orders() const;
    std::wstring order_label(int request) const;
    // Whether the first item of the collection with the id is in the scene (visible); false
    // when there is none.
    bool is_item_visible(const std::string& id) const;
    // The item's top-left in the scene; (0, 0) when there is none.
    ostra::lark::Point item_position(const std::string& id) const;
    // The sparkles running now, the named effects shown and the items moving.
    std::size_t sparkle_count() const;
    std::vector<std::string> effect_ids() const;
    std::vector<std::string> moving_items() const;
    // The particle effects running now: the answers to wrong picks, each gone once its burst and
    // its last particle are over.
    int particle_effect_count() const noexcept;
    const std::string& cursor_name() const;
    bool is_cursor_shown() const;
    std::wstring money_text() const;
    ostra::lark::BasicButton& hint_button() const;
    float hint_recharge_time() const noexcept;
    float hint_reminder_time() const noexcept;
    // The clock's elapsed and total seconds.
    float clock_time() const;
    float clock_play_time() const;
    // The ids put onto other items or combined.
    std::vector<std::string> used_items() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
