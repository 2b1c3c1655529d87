// The level's desktop without its widgets: the frame that drives the shop simulation once per
// update step and the desktop's reactions and handlers. It owns the level's game and order
// generator, prepares the level through the level set-up, drains the simulation's game actions
// each step and hands the batch, in this order, to the simulation, to the session's tutorial
// manager, to its own reactions and to the bonus receiver; then it advances the simulation and
// the characters' movements. Customers walk in to six places in front of the desk and out
// again; the trade-desk clicks send the seller and the assistants on errands whose arrival
// functions hold the characters weakly. What is shown (sounds, floating texts, coins, the trade
// desk's buttons) goes to a DesktopView; where characters stand comes from ShopPlaces; how they
// walk from the SubjectMover that a factory gives each of them. The level screen's GameDesktop
// control and the headless level runs are built on it. Main thread only.
//
//     DesktopCore desktop(session, view, places, make_mover, DesktopSettings::from_configuration());
//     desktop.prepare_level();                 // the first frame
//     desktop.calculate(0.032f);               // every later update step
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/desktop/mission_over.h"
#include "game/desktop/simple_game_creator.h"
#include "game/scene/geometry.h"

namespace Lark {
class Graphics;
}
namespace ostra::properties {
class PropertyManager;
}
namespace ostra::varnwick::core {
class Session;
}
namespace ostra::varnwick::logic {
class Assistant;
class BonusBase;
class Customer;
class Game;
class Item;
class Payment;
class Subject;
struct GameAction;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

class SubjectAnimationControllerBase;

inline constexpr unsigned kCustomerPlaces = 6;

// Customers enter and leave at this x, left of the scene.
inline constexpr int kCustomerOffSceneX = -90;

// One character's movement controller.
class SubjectMover {
public:
    virtual ~SubjectMover();
    // Queues a walk to the point; the arrival function runs once the point is reached. Without
    // force a walk to where the character already is may be dropped (no arrival).
    virtual void move_to(IntPoint target, bool force, std::function<void()> on_arrival) = 0;
    virtual bool targets_empty() const = 0;
    virtual float speed() const = 0;
    virtual void set_speed(float speed) = 0;
    // 0 up, 1 down, 2 left, 3 right.
    virtual void set_direction(int direction) = 0;
    virtual int direction() const = 0;
    // Starts again from the character's present position, with no targets; the queued arrival
    // functions are dropped uncalled.
    virtual void reset() = 0;
    virtual void update(float dt) = 0;
    // The developer overlay of the walk: the path and the queued targets (nothing by default).
    virtual void draw_debug(Lark::Graphics& g);
    // Forces the walking state the character's animation shows: 1 walking, 0 standing, until the
    // walk itself changes it (nothing by default: a mover without an animation has no state).
    virtual void set_state(int state);
    // The scene's movement controller behind the mover, which the character's animation and the
    // walking-target labels read; null by default.
    virtual std::shared_ptr<SubjectAnimationControllerBase> movement_controller() const;
};
using MoverFactory = std::function<std::unique_ptr<SubjectMover>(const std::shared_ptr<logic::Subject>&)>;

// A mover that walks straight to each target at its speed and writes its position into the
// character; arrival functions run in the update that reaches their target.
std::unique_ptr<SubjectMover> make_straight_mover(const std::shared_ptr<logic::Subject>& subject,
                                                  float speed);

// The fixed places of the shop's trade hall.
class ShopPlaces {
public:
    virtual ~ShopPlaces();
    // Where the seller and the assistants stand at slot n.
    virtual IntPoint right_slot_position(unsigned slot) = 0;
    // Where a customer stands at slot n.
    virtual IntPoint left_slot_position(unsigned slot) = 0;
    virtual IntPoint recycle_bin_position() = 0;
    virtual IntPoint seller_parking_position() = 0;
    virtual IntPoint assistant_parking_position(unsigned index) = 0;
    // Where the payment button of slot n is shown.
    virtual IntPoint slot_position(unsigned slot) = 0;
};

// What the desktop shows; every operation does nothing by default.
class DesktopView {
public:
    virtual ~DesktopView();
    // A sound by its common-skin path.
    virtual void play_sound(const std::string& path);
    // A floating message by its skin path, from its own start to its own end.
    virtual void show_message(const std::string& path);
    virtual void show_message_at(const std::string& path, IntPoint from, IntPoint to);
    virtual void show_text(const std::wstring& text, IntPoint from, IntPoint to);
    virtual void start_effect(const std::string& path);
    // True while a floating message still moves.
    virtual bool messages_moving() const;
    // The most coins one payment shows ("root/coin-renderer" "max_coins").
    virtual int max_coins();
    // k coins fly from the point; the last one plays the finish sound when asked.
    virtual void add_coins(unsigned count, IntPoint from, bool finish_sound);
    // The trade desk.
    virtual void start_operate(const std::shared_ptr<logic::Customer>& customer);
    virtual void finish_operate(const std::shared_ptr<logic::Customer>& customer);
    virtual void show_payment(unsigned slot, const logic::Payment& payment);
    virtual void payment_collected(unsigned slot);
    virtual void set_selected_customer(const std::shared_ptr<logic::Customer>& customer);
    // The player's click chose a waiting customer (also the one chosen already): its indicator
    // answers the click.
    virtual void customer_chosen(const std::shared_ptr<logic::Customer>& customer);
    virtual void set_active_assistant(const std::shared_ptr<logic::Assistant>& assistant);
    virtual void set_recycle_bin_enabled(bool enabled);
    // A customer got a place (0-5) and its view, or lost its view.
    virtual void customer_placed(const std::shared_ptr<logic::Customer>& customer, unsigned place);
    virtual void customer_seated(const std::shared_ptr<logic::Customer>& customer, int layer);
    // The pointer entered (true) or left an item of the shop floor: the interface shows or
    // clears its description and the trade slots highlight it.
    virtual void item_hovered(const std::shared_ptr<logic::Item>& item, bool entered);
    // The player sent the assistant for goods that no open order asks for: a word rises from
    // them.
    virtual void item_not_ordered(const std::shared_ptr<logic::Item>& item);
    // The coffee animation over a customer.
    virtual void customer_took_coffee(const std::shared_ptr<logic::Customer>& customer);
    // The customer's mood grew: a "+" smile rises over them.
    virtual void customer_mood_improved(const std::shared_ptr<logic::Customer>& customer);
    // The mission is over: the day's result message and particles.
    virtual void day_closed(DayResult result);
    // The rectangle of the character's current sprite frame (left and top inclusive, right and
    // bottom exclusive); none when the character is not drawn.
    virtual std::optional<IntRect> subject_rect(const logic::Subject& subject);
    // The level set-up's scene: where its sprites go (null: none) and the shop's background.
    virtual SceneSpriteSink* sprite_sink();
    virtual void set_background(const std::string& shop_id);
    // The level is about to be built, before anything of it exists: the view drops what the
    // last level left and readies what the characters' movers walk over.
    virtual void level_preparing();
    // The level was built and the characters have their movers: the scene's standing renderers
    // (the seller, the assistants, the indicators, the messages) are made here.
    virtual void level_prepared();
    // The seller reached the open order of the slot's customer: true when the trade desk opened
    // it (the order generated, the waiting time scaled and the balloon shown); false leaves that
    // to the desktop.
    virtual bool show_order(unsigned slot);
    // A right click: the trade desk forgets its selection.
    virtual void clear_selection();
    // Every calculated frame, after the characters moved: the trade desk, the floor items and the
    // interface advance by dt seconds.
    virtual void update(float dt);
};

// The configuration the desktop reads ("game/@..." keys of the application configuration).
struct DesktopSettings {
    int customers_start_x = 0;
    int customers_start_y = 0;
    float default_customer_speed = 100.0f;
    float appearing_customer_speed_min = 100.0f;
    float appearing_customer_speed_max = 100.0f;
    unsigned click_combination_length[3] = {3, 6, 9};
    float seller_parking_time = 1.0f;
    float default_seller_speed = 100.0f;
    // For assistants whose movers come without a speed ("game/@default_assistant_speed", 100
    // when the configuration has none).
    float default_assistant_speed = 100.0f;
    int levels_in_levelset = 6;
    // How many waiting or served customers a click is tested against.
    unsigned max_slots_number = 6;
    // "debug/@debug_keys": the developer keys.
    bool debug_keys = false;
    // From the application configuration; a missing or unreadable key is a runtime error
    // naming it.
    static DesktopSettings from_configuration();
};

// A working day as the desktop closed it when the mission was over: the customers who left,
// counted by mood, the respect change their shares call for, and the result the player was shown.
struct ClosedDay {
    DayCounts counts;
    float respect_delta = 0.0f;
    DayResult result = DayResult::none;
};

// The reward of a streak of completed errands: 3, 2 or 1 for the longest of the three lengths
// the count reaches, 0 for none.
int click_combination_reward(unsigned count, const unsigned (&lengths)[3]);

class DesktopCore {
public:
    // The session outlives the desktop; common properties hold the customers' values, language
    // properties "root/game/mission" (either may be null: values 0).
    DesktopCore(core::Session& session, DesktopView& view, ShopPlaces& places, MoverFactory movers,
                DesktopSettings settings, properties::PropertyManager* common_properties = nullptr,
                properties::PropertyManager* language_properties = nullptr);
    ~DesktopCore();
    DesktopCore(const DesktopCore&) = delete;
    DesktopCore& operator=(const DesktopCore&) = delete;

    // The first frame: the level is built into the game, the seller parks, the assistants get
    // empty assignments and assistant 0 is chosen, and a transaction is opened on the player's
    // campaign. Nothing of the level runs yet.
    void prepare_level();
    bool is_prepared() const;
    // One update step of dt seconds; nothing at all while paused.
    void calculate(float dt);
    // The simulation's pause counter: pause adds 1, resume takes 1 away but never goes below 0.
    void pause_game();
    void resume_game();
    bool is_game_paused() const;
    // The simulation back to not started; the desktop is no longer prepared.
    void reset_game();
    // Called once the mission is complete and no message moves any more.
    void set_on_mission_complete(std::function<void()> handler);
    // A receiver of every frame's batch after the desktop's own reactions (the desktop bonus
    // controller).
    void set_bonus_receiver(std::function<void(const logic::GameAction*, unsigned)> receiver);
    // Runs every calculated frame after the characters moved (the desktop bonus controller's
    // timers).
    void set_bonus_update(std::function<void(float)> update);

    // Input, once the level is prepared. Keys: 27 Escape calls the break handler (handled), 32
    // Space the pause handler (not handled); with the developer keys on, A and S toggle the
    // path overlays, Right turns and Left starts or stops the seller, Up and Down change its
    // speed. The answer is whether the event was handled.
    void set_on_break(std::function<void()> handler);
    void set_on_pause(std::function<void()> handler);
    bool on_key_press(int key);
    // A left click (not while paused): the highest assistant under the point is chosen, else a
    // waiting customer (among the first max_slots_number, the one who has waited longest where
    // figures overlap), else a customer being served
    // gets the active assistant sent to it (not handled).
    bool on_select_press(IntPoint point);
    // A right click: every assistant stops where it is; not handled.
    bool on_context_press();
    bool draw_seller_path() const;
    bool draw_assistant_path() const;

    // Clicks.
    void on_open_order_clicked(unsigned slot);
    void on_trade_slot_clicked(unsigned slot);
    void on_parking_clicked(unsigned slot);
    void on_payment_clicked(unsigned slot);
    void on_recycle_bin_clicked();
    // A click on a floor item sends the least busy assistant to fetch it (nothing without a
    // chosen assistant); hovering shows it.
    void on_item_selected(const std::shared_ptr<logic::Item>& item);
    void on_item_hover(const std::shared_ptr<logic::Item>& item, bool entered);
    void send_assistant_to_customer(const std::shared_ptr<logic::Customer>& customer);
    void set_active_assistant(const std::shared_ptr<logic::Assistant>& assistant);
    void set_active_customer(const std::shared_ptr<logic::Customer>& customer);

    // State.
    logic::Game& game();
    core::Session& session();
    std::shared_ptr<logic::Assistant> active_assistant() const;
    std::shared_ptr<logic::Customer> active_customer() const;
    const std::array<std::shared_ptr<logic::Customer>, kCustomerPlaces>& customer_places() const;
    // Customers that came while every place was taken; each gets the first place that frees.
    const std::vector<std::shared_ptr<logic::Customer>>& held_customers() const;
    unsigned click_count() const;
    float seller_parking_countdown() const;
    bool mission_complete_pending() const;
    // The day the mission's end closed in the campaign; none before that in this level.
    const std::optional<ClosedDay>& closed_day() const;
    // The payment shown at the slot, when one waits to be collected.
    const logic::Payment* shown_payment(unsigned slot) const;
    // Whether the slot's order was opened.
    bool order_shown(unsigned slot) const;
    unsigned assignments_of(const std::shared_ptr<logic::Assistant>& assistant) const;
    // The character's mover; null for a customer without a view.
    SubjectMover* mover_of(const logic::Subject& subject) const;
    // The seller's mover; null before the level is prepared.
    SubjectMover* seller_controller() const;
    ShopPlaces& places();

private:
    struct Impl_;
    std::unique_ptr<Impl_> impl_;
};

}  // namespace ostra::varnwick::gui
