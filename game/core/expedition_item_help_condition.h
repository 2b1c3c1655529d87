// A help or hint condition of one expedition item: the help to show, the scene state it needs
// (items hidden or shown, active items on the toolbar or used), the items to highlight and a
// recharge time. Read from "level/help/<item>/condition-N" or "level/hint/<item>/condition-N":
//
//     <condition-0 help_id="look-under" visible_items="rug.png" highlight_items="rug.png"
//                  recharge_time="5"/>
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "game/core/value_ptr.h"

namespace ostra::lark::xml {
class AttributeMap;
}

namespace ostra::varnwick::core {

class ExpeditionItemHelpCondition {
public:
    using Names = std::vector<std::string>;

    ExpeditionItemHelpCondition();
    explicit ExpeditionItemHelpCondition(const std::string& item_id);
    ExpeditionItemHelpCondition(const ExpeditionItemHelpCondition& other);
    ExpeditionItemHelpCondition& operator=(const ExpeditionItemHelpCondition& other);
    ~ExpeditionItemHelpCondition();

    // True when at least one of the five item lists is not empty.
    bool load(const ostra::lark::xml::AttributeMap& map, const std::string& path);

    const std::string& item_id() const noexcept;
    const std::string& help_id() const noexcept;
    const Names& highlight_items() const noexcept;
    const Names& active_items_on_toolbar() const noexcept;
    const Names& used_active_items() const noexcept;
    unsigned n_invisible_items() const noexcept;
    unsigned n_visible_items() const noexcept;
    // Out of range: "Attempt to take non-existent item in help condition".
    const std::string& invisible_item(unsigned index) const;
    const std::string& visible_item(unsigned index) const;
    float recharge_time() const noexcept;

    template <class Iterator>
    void set_highlight_items(Iterator first, Iterator last) {
        set_highlight_items(Names(first, last));
    }
    void set_highlight_items(Names names);
    void set_recharge_time(float seconds) noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

// "item_id: a; help_id: h; recharge_time: 2.5; highlight_items: x, y, ; invisible_items: ;
// visible_items: " (the active-item lists are not printed).
std::ostream& operator<<(std::ostream& out, const ExpeditionItemHelpCondition& condition);

}  // namespace ostra::varnwick::core
