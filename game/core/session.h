// The game's session: the one access point of the screens and the level to the game data
// (descriptors, bonus, respect and customer-bonus settings), the profiles store and the
// logged-in profile, the current shop and the level about to be played, the tutorial manager
// and the best results. The session controller creates one SingleSession after the profiles
// store and keeps it until shutdown:
//
//     ProfilesStore profiles(settings::user_path(profiles_file_setting()));
//     SingleSession session(profiles);        // loads every descriptor folder
//     session.set_profile(profiles.profile(session.last_logged_profile_name()));
//     session.set_current_shop("shop-0");     // stocks and prices the shop
//
// Operations that change or read the logged-in campaign fail with "Attempt to take a profile
// of the non-logged player" when nobody is logged in.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/foundation/exception.h"
#include "game/core/level_result.h"
#include "game/core/profile.h"
#include "game/core/tutorial_manager.h"

namespace ostra::varnwick::core {

class ProfilesStore;
class ItemDescriptor;
class ItemsPackDescriptor;
class LevelDescriptor;
class ShopDescriptor;
class ExpeditionDescriptor;
class BonusesSettings;
class RespectSettings;
class TutorialViewBase;
template <class T>
class DescriptorsContainer;
class Session_Impl_;

// (customer kind, mood) -> what a customer of that kind pays in that mood.
using CustomerBonuses = std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t>;

class Session {
public:
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Profiles and login.
    ProfilesStore& profiles() const;
    ProfilePtr profile() const;
    bool is_logged_in() const;
    // Logs the profile in (empty: nobody); a profile without a campaign gets the defaults of
    // the new campaign and the store is saved.
    void set_profile(ProfilePtr profile);
    void logout();
    std::string last_logged_profile_name() const;
    void change_money(std::int32_t delta);
    void cheat_add_money();
    void cheat_add_respect();

    // Descriptors.
    const ItemDescriptor& item_descriptor(const std::string& id) const;
    const ItemsPackDescriptor& pack_descriptor(const std::string& id) const;
    const DescriptorsContainer<LevelDescriptor>& level_descriptors() const;
    // Unknown: "Attempt to take non-existent level descriptor".
    const LevelDescriptor& level_descriptor(const std::string& id) const;
    unsigned shops_count() const;
    const ShopDescriptor& shop_descriptor_at(unsigned index) const;
    const ShopDescriptor& shop_descriptor(const std::string& id) const;
    bool has_shop_descriptor(const std::string& id) const;
    unsigned expeditions_count() const;
    // Beyond the folder's descriptors: MissingDataFile (descriptors_container.h) naming the file
    // expected to describe it (as require_expeditions names it), or that file's failure when it
    // is there and does not load.
    const ExpeditionDescriptor& expedition_descriptor_at(unsigned index) const;
    const ExpeditionDescriptor& expedition_descriptor(const std::string& id) const;
    // The expedition at the logged-in campaign's levelset.
    const ExpeditionDescriptor& current_expedition() const;
    // Fewer expeditions than the campaign's level sets (one each): MissingDataFile naming the
    // missing file, "expedition-descriptor-<n>.xml" where the folder's files are numbered from 1,
    // else the folder's mask; the failure of that file when it is there and does not load.
    // Nothing when there are enough.
    void require_expeditions(unsigned level_sets) const;
    // Throws the failure of a shop without a descriptor: the message, naming the file expected to
    // describe it (the one of its number where the shops' files are numbered as their shops, else
    // the folder's mask), as missing or, when that file is there and does not load, as damaged.
    [[noreturn]] void throw_missing_shop(const SourceLocation& where, const std::string& message,
                                         const std::string& shop_id) const;
    // "shop-N" -> "pack-N" for N 0-3; others: "Attempt to take non-existent pack".
    std::string pack_id_by_shop_id(const std::string& shop_id) const;
    // Drops from every pack the requests with more than n tags (the level's limit).
    void remove_from_packs(unsigned n);

    // Current shop and level.
    const std::string& current_shop() const;
    // Stocks the shop on the first visit, prices its items, grants its base upgrade.
    void set_current_shop(const std::string& shop_id);
    void reset_current_shop();
    const std::string& playing_level() const;
    void set_playing_level(const std::string& level_id);
    const std::vector<std::string>& game_packs() const;
    void add_game_pack(const std::string& pack_id);
    void clear_game_packs();
    // The items the campaign screen prepared for the next level, kept for the level's set-up.
    // They are the simulation's, whose types this library does not know: the session keeps the
    // value as it was given, and logic::level_items and logic::set_level_items read and write it
    // as the simulation's items. Empty until set, and again after reset_transient_state.
    const std::any& level_items() const;
    void set_level_items(std::any items);
    // The current shop's; none: "Attempt to take non-existent bonuses settings", MissingDataFile
    // naming the shop's settings file when it is missing.
    const BonusesSettings& bonuses_settings() const;
    const RespectSettings& respect_settings() const;
    const CustomerBonuses& customer_bonuses() const;

    // Tutorial.
    TutorialManager& tutorial_manager();
    void on_game_actions(const TutorialGameAction* actions, unsigned count);
    void set_tutorial_view(std::shared_ptr<TutorialViewBase> view);
    void reset_tutorial_view();
    const std::shared_ptr<TutorialViewBase>& tutorial_view() const;
    // Drops what the campaign screen hands the session for the next level: the tutorial view
    // and the items prepared for the level. The game's screens are cleared with it, so nothing
    // of theirs is kept alive or reached through the session afterwards.
    void reset_transient_state();
    // Hands queued hints to the player's TutorialPlayer and shows them (needs a view).
    void update(std::uint64_t milliseconds);

    // Best results.
    void add_best_result(const BestResult& result);
    unsigned best_results_count() const;
    // Out of range: "Attempt to take non-existent best result".
    const BestResult& best_result(unsigned index) const;
    void save_results();
    // The session's end does not save the best results (it does otherwise): a run whose start
    // failed leaves their file and its previous copy as they were.
    void skip_results_save_at_end();

    // The damage or loss found in the player's files when the session started (the profiles and
    // the best-results files), one message per file naming it and what was used instead; the game
    // shows them to the player. Empty when every file read whole.
    const std::vector<std::string>& load_problems() const;

protected:
    explicit Session(Session_Impl_* impl);
    Session();
    void set_impl_(Session_Impl_* impl);

private:
    Session_Impl_* impl_ = nullptr;
};

class SingleSession : public Session {
public:
    explicit SingleSession(ProfilesStore& profiles);
    ~SingleSession() override;
};

}  // namespace ostra::varnwick::core
