// The level's desktop inside (DesktopCore::Impl_): one state, which the frame, the reactions to the
// game's actions and the errands all read and write (the game, the characters' movers, the
// customers' places, the assistants' assignments, the payments and orders shown), and where each
// part of its work lives: the frame and the level's set-up in desktop_core.cpp, the reactions to
// customers and bonuses and the choice of assistant and customer in desktop_reactions.cpp, the
// errands of the seller and the assistants with the clicks that send them in desktop_errands.cpp,
// the keys and the clicks on the characters in desktop_input.cpp. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/desktop/desktop_core.h"
#include "game/desktop/order_generator.h"
#include "game/desktop/simple_game_creator.h"
#include "game/logic/game.h"
#include "game/logic/subject.h"

namespace ostra::varnwick::gui {

namespace detail {

using CustomerPtr = std::shared_ptr<logic::Customer>;
using AssistantPtr = std::shared_ptr<logic::Assistant>;

}  // namespace detail

struct DesktopCore::Impl_ : LevelSetupHost {
    using CustomerPtr = detail::CustomerPtr;
    using AssistantPtr = detail::AssistantPtr;

    struct MoverEntry {
        std::weak_ptr<logic::Subject> subject;
        std::unique_ptr<SubjectMover> mover;
        IntPoint parking;
    };

    core::Session& session_;
    DesktopView& view;
    ShopPlaces& places;
    MoverFactory make_mover;
    DesktopSettings settings;
    properties::PropertyManager* common;
    properties::PropertyManager* language;

    std::unique_ptr<OrderGenerator> orders;
    logic::Game game;
    bool prepared = false;
    std::function<void()> on_mission_complete;
    std::function<void(const logic::GameAction*, unsigned)> bonus_receiver;
    std::function<void(float)> bonus_update;
    std::unique_ptr<SubjectMover> seller_mover;
    std::map<const logic::Subject*, MoverEntry> movers;
    AssistantPtr active_assistant;
    CustomerPtr active_customer;
    // In the assistants' index order, so the choices below do not depend on addresses.
    std::vector<std::pair<AssistantPtr, std::set<CustomerPtr>>> assignments;
    bool mission_complete_pending = false;
    std::optional<ClosedDay> closed_day;
    unsigned click_count = 0;
    std::array<CustomerPtr, kCustomerPlaces> customer_places;
    std::vector<CustomerPtr> held;
    float seller_parking_countdown = 0.0f;
    std::map<unsigned, logic::Payment> shown_payments;
    std::set<unsigned> shown_orders;
    // Orders the player opened while their customer still walked to the place: opened when the
    // customer arrives (by place, with the customer it was meant for).
    std::map<unsigned, std::weak_ptr<logic::Customer>> awaited_orders;
    std::function<void()> on_break;
    std::function<void()> on_pause;
    bool draw_seller_path = false;
    bool draw_assistant_path = false;

    Impl_(core::Session& s, DesktopView& v, ShopPlaces& p, MoverFactory factory, DesktopSettings config,
          properties::PropertyManager* common_properties, properties::PropertyManager* language_properties);

    // LevelSetupHost.
    core::Session& session() override;
    properties::PropertyManager* common_properties() override;
    IntPoint assistant_parking_position(unsigned index) override;
    void attach_assistant(const std::shared_ptr<logic::Assistant>& assistant, IntPoint parking) override;
    SceneSpriteSink* sprite_sink() override;
    void set_background(const std::string& shop_id) override;

    SubjectMover* mover_of(const logic::Subject* subject) const;
    std::shared_ptr<core::CampaignPlayer> campaign() const;
    void count_sold_items(const logic::Customer& customer, const logic::ItemSystem& held_before);
    std::set<CustomerPtr>* assigned(const AssistantPtr& assistant);
    // The customer's mood, -1 when it has none.
    static int mood_of(const logic::Customer& customer);

    // ---- Frame (desktop_core.cpp) ------------------------------------------------------------------
    void prepare_level();
    void calculate(float dt);
    void update_movers(float dt);
    void process_game_actions();
    void on_game_action(const logic::GameAction& action);

    // ---- Customers (desktop_reactions.cpp) ---------------------------------------------------------
    void on_customer_appeared(const CustomerPtr& customer);
    void place_customer(const CustomerPtr& customer, unsigned place);
    void on_customer_arrived(const std::weak_ptr<logic::Customer>& weak);
    void free_customer_place(const CustomerPtr& customer);
    void on_customer_wants_leave(const CustomerPtr& customer);
    bool fits_no_open_order(const logic::Item& item);
    CustomerPtr next_waiting_customer(const CustomerPtr& from);
    void on_customer_make_payment(const CustomerPtr& customer);
    void on_customer_served(const CustomerPtr& customer);
    void on_mission_over(int state);
    void on_click_combination();

    // ---- Bonuses (desktop_reactions.cpp) -----------------------------------------------------------
    void on_bonus_appeared(const std::shared_ptr<logic::BonusBase>& bonus);
    void on_bonus_disappeared(const std::shared_ptr<logic::BonusBase>& bonus);
    void show_bonus_text(int slot, const std::wstring& text);
    void scale_speeds(float k, bool undo);

    // ---- Choosing (desktop_reactions.cpp) ----------------------------------------------------------
    void set_active_assistant(const AssistantPtr& assistant);
    void update_recycle_bin();
    void set_active_customer(const CustomerPtr& customer);
    void select_least_busy(bool loaded_only);
    void send_assistant_to_parking(const AssistantPtr& assistant);

    // ---- Errands (desktop_errands.cpp) -------------------------------------------------------------
    CustomerPtr slot_customer(unsigned n);
    void seller_done();
    void on_seller_reached_open_order(unsigned n);
    void open_order(unsigned n);
    void on_assistant_reached_order(const std::weak_ptr<logic::Assistant>& weak, unsigned n,
                                    const std::weak_ptr<logic::Customer>& sent_to);
    void on_customer_reached_slot(const std::weak_ptr<logic::Customer>& weak);
    void on_seller_reached_payment(unsigned n);
    void on_assistant_reached_item(const std::weak_ptr<logic::Assistant>& weak,
                                   const std::weak_ptr<logic::Item>& weak_item);
};

}  // namespace ostra::varnwick::gui
