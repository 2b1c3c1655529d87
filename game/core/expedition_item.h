// One object of an expedition's search scene: an image file with its place, visibility and
// colour adjustments, and the actions the expedition game carries out on it. Items are read
// from a party's items file (item-0, item-1, ...), their actions from the expedition file:
//
//     <item-0 file_name="key.png" position="120;45" fit_item="lock.png" scale="0.8"/>
//     ...
//     <key.png><inc_time value="10"/><show_items item_ids="door.png, chest.png"/></key.png>
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/core/value_ptr.h"

namespace ostra::lark::xml {
class AttributeMap;
}

namespace ostra::varnwick::core {

enum ExpeditionItemActionId : int {
    kActionIncTime = 0,
    kActionIncMoney = 1,
    kActionAnimationToXY = 2,
    kActionShowItems = 3,
    kActionHideItems = 4,
    kActionShowEffect = 5,
    kActionHideEffect = 6,
    kActionSetTransparent = 7,
    kActionResetTransparent = 8,
    kActionHelp = 9,
};
inline constexpr int kExpeditionItemActionsNumber = 10;

// "inc_time" ... "help"; an id above 9: "Attempt to take non-existent expedition item action
// name by its id: 'N'".
const char* expedition_item_action_name_of(int id);

struct ExpeditionItemActionData {
    virtual ~ExpeditionItemActionData();
};
struct ExpeditionItemActionIncTime : ExpeditionItemActionData {
    float value = 0.0f;  // seconds added to the expedition clock
};
struct ExpeditionItemActionIncMoney : ExpeditionItemActionData {
    float value = 0.0f;
};
struct ExpeditionItemActionAnimationToXY : ExpeditionItemActionData {
    std::string item_id;  // the item that moves
    int x = 0, y = 0;     // its target
    float play_time = 0.0f;
    bool hide_on_stop = false;
};
struct ExpeditionItemActionShowEffect : ExpeditionItemActionData {
    std::string effect_id;
};
struct ExpeditionItemActionHideEffect : ExpeditionItemActionData {
    std::string effect_id;
};
struct ExpeditionItemActionHelp : ExpeditionItemActionData {
    std::string help_id;
};
struct ExpeditionItemActionShowItems : ExpeditionItemActionData {
    std::vector<std::string> item_ids;
};
struct ExpeditionItemActionHideItems : ExpeditionItemActionData {
    std::vector<std::string> item_ids;
};
// Carries the items of both "set_transparent" (id 7) and "reset_transparent" (id 8).
struct ExpeditionItemActionResetTransparent : ExpeditionItemActionData {
    std::vector<std::string> item_ids;
};

struct ExpeditionItemAction {
    ExpeditionItemActionId id = kActionIncTime;
    std::shared_ptr<ExpeditionItemActionData> data;  // shared between copies of the item
};

class ExpeditionItem {
public:
    ExpeditionItem();
    ExpeditionItem(const ExpeditionItem& other);
    ExpeditionItem& operator=(const ExpeditionItem& other);
    ~ExpeditionItem();

    // An item that does not come from a file.
    static ExpeditionItem make(const std::string& file_name, int x, int y, bool is_active);

    // Reads the item at path; false (nothing else read) when it has no file name.
    bool load(const ostra::lark::xml::AttributeMap& map, const std::string& path);
    // Appends the actions under path, ordered by id, at most one per id.
    void load_actions(const ostra::lark::xml::AttributeMap& map, const std::string& path);

    const std::string& file_name() const noexcept;
    int x() const noexcept;
    int y() const noexcept;
    int level() const noexcept;
    void set_level(int level) noexcept;
    const std::string& fit_item() const noexcept;
    bool is_active() const noexcept;
    bool visible() const noexcept;
    bool transparent() const noexcept;
    float scale() const noexcept;
    float angle() const noexcept;
    float brightness() const noexcept;
    float contrast() const noexcept;
    float opacity() const noexcept;
    float saturation() const noexcept;
    float colors_shift() const noexcept;
    bool need_coloring() const noexcept;
    // r, g, b
    const int* coloring_color() const noexcept;

    unsigned n_actions() const noexcept;
    // Out of range: "Attempt to take non-existent party's item action".
    const ExpeditionItemAction& action(unsigned index) const;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

}  // namespace ostra::varnwick::core
