// One expedition, the hidden-object search game played between shop days: cost, requirement,
// time, sounds, the parties of items to find, the active items the player can buy for it, the
// help and hint conditions of its items, the table that combines two items into a third, and
// what becomes available for purchase afterwards. Expedition files:
//
//     <data><level id="exp-0" price="200" level_time="300" active_items_file="data/...xml">
//         <parties><party-0>...</party-0></parties>
//         <post-actions><shop-available-for-buy id="shop-1"/>
//                       <packs-available-for-buy ids="pack-1"/></post-actions>
//         <toolbar-actions><generate_item_0 src_item_id="a.png" dst_item_id="b.png"
//                                           result_item_id="c.png"/></toolbar-actions>
//         <help><key.png><condition-0 .../></key.png></help>
//         <hint>...</hint>
//     </level></data>
//
// The parties are those whose items files exist, numbered from 0 without gaps. Every item's
// conditions are read once, even when the item appears in several places. The items file of the
// first party, or of one the expedition file describes, and the active items file it names are
// the expedition's own: without one of them it cannot be played, which the screens that play it
// learn from require_parties and require_active_items. A party items file or the active items file
// that is there and does not load is taken as missing (the parties stop before it, no active
// items are read) and its failure is what those tell: the expedition still loads.
#pragma once

#include <string>
#include <vector>

#include "game/core/expedition_item_help_condition.h"
#include "game/core/expedition_party.h"
#include "game/core/value_ptr.h"

namespace ostra::varnwick::core {

struct ExpeditionActiveItem {
    std::string id;
    int price = 0;
    std::string riddle_id;
};

class ExpeditionDescriptor {
public:
    ExpeditionDescriptor();
    ExpeditionDescriptor(const ExpeditionDescriptor& other);
    ExpeditionDescriptor& operator=(const ExpeditionDescriptor& other);
    ~ExpeditionDescriptor();

    // False when the file cannot be opened; a malformed file throws ostra::DataFileError naming
    // it (a party items or active items file that does not load: see above).
    bool load(const std::string& file_name);

    const std::string& descriptor_id() const noexcept;
    int price() const noexcept;
    float n_respects_required() const noexcept;
    float level_time() const noexcept;
    int hint_cost() const noexcept;
    unsigned max_simultaneous_requests() const noexcept;
    const std::string& sounds_file() const noexcept;
    const std::string& music_file() const noexcept;
    const std::string& visible_effect_id() const noexcept;
    const std::string& shop_available_for_buy() const noexcept;

    // MissingDataFile naming the first of the expedition's party items files that is missing
    // (see above), or the failure of one that does not load; nothing when none is either.
    void require_parties() const;
    // MissingDataFile naming the active items file the expedition names when it is missing, or
    // its failure when it does not load.
    void require_active_items() const;

    unsigned n_parties() const noexcept;
    // Out of range: "Attempt to take non-existent party".
    const ExpeditionParty& get_party(unsigned index) const;

    unsigned n_packs_available_for_buy() const noexcept;
    unsigned packs_available_for_buy(std::string* out, unsigned n) const;

    unsigned n_active_items() const noexcept;
    // Out of range or unknown id: "Attempt to take non-existent active item".
    const ExpeditionActiveItem& get_active_item(unsigned index) const;
    const ExpeditionActiveItem& get_active_item(const std::string& id) const;
    // Empty when no active item has the id.
    std::string active_item_riddle_id(const std::string& id) const;

    unsigned n_help_conditions(const std::string& item_id) const;
    // No such condition: "Attempt to take non-existent help condition" (hints too).
    const ExpeditionItemHelpCondition& help_condition(const std::string& item_id, unsigned index) const;
    unsigned n_hint_conditions(const std::string& item_id) const;
    const ExpeditionItemHelpCondition& hint_condition(const std::string& item_id, unsigned index) const;
    unsigned n_hint_items() const noexcept;
    // The ids of the items with hint conditions, ascending.
    unsigned hint_items(std::string* out, unsigned n) const;

    // The result of combining source with destination (ordered pair); empty when none.
    std::string generated_item(const std::string& source, const std::string& destination) const;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

}  // namespace ostra::varnwick::core
