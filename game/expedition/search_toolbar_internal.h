// The expedition's toolbar. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/gui/buttons.h"
#include "game/expedition/search_records_internal.h"

namespace ostra::varnwick::core {
class ExpeditionDescriptor;
}

namespace ostra::varnwick::gui::detail {

inline constexpr int kToolbarSlots = 4;

class ToolbarSlotButton;

// The four slots with the items picked up, the item held on the cursor, the pair waiting to be
// combined and the items used up.
class SearchToolbar {
public:
    // A slot's button calls on_click with its item.
    SearchToolbar(ostra::lark::Control& owner, const std::string& path,
                  std::function<void(const ItemPtr&)> on_click);
    ~SearchToolbar();
    // The first free slot; -1 when every slot is taken.
    int free_slot() const;
    bool is_on_toolbar(const std::string& id) const;
    // The item on the toolbar with the id; none when it is not there.
    ItemPtr item_on_toolbar(const std::string& id) const;
    // The item's button in the slot, centred on the slot's place; the item leaves the scene.
    void create_toolbar_button(const ItemPtr& item, int slot);
    // Frees the slot of the item, which counts as used.
    void consume_toolbar_item(const ItemPtr& item);
    // The click on a slot's item: takes it onto the cursor, or, with another item held, readies
    // their combination when the expedition has one. Answers the cursor to show; none for no
    // change.
    std::optional<std::string> on_toolbar_button(const ItemPtr& item, const core::ExpeditionDescriptor& d);
    // The combination readied: both items used up; answers what they make ("" for nothing).
    std::string combine(const core::ExpeditionDescriptor& d);
    bool combination_ready() const { return combine_taken && combine_clicked; }
    // Sparkles along the item's button; false when the item is not on the toolbar.
    bool highlight(const ItemPtr& item);
    void update(float dt);
    void drop_sparkles();
    // Empty slots, nothing held, nothing to combine.
    void clear();
    // Each slot's item id; empty for a free slot.
    std::vector<std::string> ids() const;
    // The slot's button; null for a free slot or a slot number outside 0 .. 3.
    ostra::lark::BasicButton* button(int slot) const;

    ItemPtr taken;
    ItemPtr combine_taken, combine_clicked;
    std::set<std::string> used;

private:
    ostra::lark::Control& owner_;
    const std::string path_;
    std::function<void(const ItemPtr&)> on_click_;
    std::vector<std::shared_ptr<ToolbarSlotButton>> slots_{kToolbarSlots};
};

}  // namespace ostra::varnwick::gui::detail
