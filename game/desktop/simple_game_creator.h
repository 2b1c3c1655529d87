// The level set-up: SimpleGameCreator fills the simulation's game with the level the session is
// about to play (mission, settings, assistants, the shop's items, the customer waves and the
// customer payment table) and gives the desktop the level's scene sprites and background. The
// desktop makes one when it prepares a level and the game calls it once, when it starts; the
// headless level tool uses the same creator with a host of its own.
//
//     SimpleGameCreator creator(host);   // host: the desktop, or the tool's stand-in
//     game.start(creator);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/logic/game_creation.h"
#include "game/scene/geometry.h"

namespace ostra::properties {
class PropertyManager;
}
namespace ostra::varnwick::core {
class CampaignPlayer;
class Session;
}  // namespace ostra::varnwick::core
namespace ostra::varnwick::logic {
class Assistant;
class ItemSystem;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

class SceneSpriteSink;

// What the set-up asks of the desktop it builds the level for. The level's mission asks it for
// its state when the mission ends, so the host outlives the level.
class LevelSetupHost {
public:
    virtual ~LevelSetupHost();
    virtual core::Session& session() = 0;
    // The common property manager holding "root/game/customers/waiting-time" and
    // "root/game/customers/mood"; null reads every value as 0.
    virtual properties::PropertyManager* common_properties() = 0;
    // Where assistant i waits; an index beyond the shop's places is the host's runtime error.
    virtual IntPoint assistant_parking_position(unsigned index) = 0;
    // Gives a new assistant its movement controller (nothing by default).
    virtual void attach_assistant(const std::shared_ptr<logic::Assistant>& assistant, IntPoint parking);
    // Where the scene sprites go; null: no sprites.
    virtual SceneSpriteSink* sprite_sink();
    // The background picture of the shop ("root/game/shop-backgrounds/<shop id>"); nothing by
    // default.
    virtual void set_background(const std::string& shop_id);
    // The state the mission reports when it is over: always 1, complete.
    virtual int mission_state() const;
};

class SimpleGameCreator : public logic::GameCreator {
public:
    explicit SimpleGameCreator(LevelSetupHost& host);
    ~SimpleGameCreator() override;
    // Builds the level of the session's playing level id in its current shop. An unknown level
    // or shop fails in the session; mood thresholds that fall from one mood to the next are the
    // runtime error "Customer's mood kind percents is not adjacent"; a logged-in profile is
    // required.
    void create(logic::GameCreationInput& input) override;
    // The settings the last create handed to the game.
    const logic::GameSettings& settings() const;

private:
    struct Impl_;
    std::unique_ptr<Impl_> impl_;
};

// The 16 waiting times (one per customer kind, by the kind's name) of "root/game/customers/
// waiting-time" and the 5 mood thresholds (by the mood's name) of "root/game/customers/mood";
// absent properties are registered with 0. A null manager gives zeros.
std::vector<float> customer_waiting_times(properties::PropertyManager* manager);
std::vector<float> customer_mood_thresholds(properties::PropertyManager* manager);

// The settings of the session's playing level in its current shop for the logged-in campaign,
// with the waiting times and mood thresholds of the property manager.
logic::GameSettings level_game_settings(core::Session& session, properties::PropertyManager* manager);

// The items the player has for the game in the shop, priced as the session priced their
// descriptors and scaled by the respect level and the shop's price upgrades; the shop's
// capacity upgrade limits the system. The session keeps them as its level items.
std::shared_ptr<logic::ItemSystem> stock_level_items(core::Session& session, const std::string& shop_id);

}  // namespace ostra::varnwick::gui
