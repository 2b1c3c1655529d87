/*
 * Stores one help or hint condition, reads it from an attribute map and prints it for diagnostics.
 * The item id comes from the constructor, while load fills the rest and reports whether any item
 * list was given. The highlighted items and the recharge time can be replaced afterwards through
 * the setters. Nothing here evaluates the condition against a scene; callers read the lists and do
 * that themselves.
 */
#include "game/core/expedition_item_help_condition.h"

#include <ostream>

#include "base/foundation/exception.h"
#include "game/core/data_reading.h"

namespace ostra::varnwick::core {

struct ExpeditionItemHelpCondition::Impl {
    std::string item_id;
    std::string help_id;
    Names highlight_items;
    Names invisible_items;
    Names visible_items;
    Names active_items_on_toolbar;
    Names used_active_items;
    float recharge_time = 0.0f;

    // Shared by invisible_item and visible_item, so both fail with the same message. The index is
    // unsigned, so a negative number passed by a caller turns into a huge one and is rejected as
    // well.
    const std::string& get_value(const Names& names, unsigned index) const {
        if (index >= names.size())
            OSTRA_THROW_RUNTIME("Attempt to take non-existent item in help condition");
        return names[index];
    }
};

ExpeditionItemHelpCondition::ExpeditionItemHelpCondition() = default;
// The id has to be given here, because load does not read it from the map or derive it from the
// path.
ExpeditionItemHelpCondition::ExpeditionItemHelpCondition(const std::string& item_id) {
    impl_->item_id = item_id;
}
ExpeditionItemHelpCondition::ExpeditionItemHelpCondition(const ExpeditionItemHelpCondition&) = default;
ExpeditionItemHelpCondition& ExpeditionItemHelpCondition::operator=(const ExpeditionItemHelpCondition&) =
    default;
ExpeditionItemHelpCondition::~ExpeditionItemHelpCondition() = default;

// Every field except item_id is overwritten, even when the result is false, so lists from an
// earlier load do not survive.
bool ExpeditionItemHelpCondition::load(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    using namespace data;
    Impl& c = *impl_;
    c.help_id = text(map, path + "/@help_id");
    c.invisible_items = split_list(text(map, path + "/@invisible_items"));
    c.visible_items = split_list(text(map, path + "/@visible_items"));
    c.active_items_on_toolbar = split_list(text(map, path + "/@active_items_on_toolbar"));
    c.used_active_items = split_list(text(map, path + "/@used_active_items"));
    c.highlight_items = split_list(text(map, path + "/@highlight_items"));
    c.recharge_time = get_float(map, path + "/@recharge_time", 0.0f);
    // A help_id or recharge_time alone does not make a condition: help_id="look-under" with no
    // lists gives false, whereas adding visible_items="rug.png" gives true. Both values are stored
    // in either case.
    return !(c.invisible_items.empty() && c.visible_items.empty() && c.active_items_on_toolbar.empty() &&
             c.used_active_items.empty() && c.highlight_items.empty());
}

const std::string& ExpeditionItemHelpCondition::item_id() const noexcept {
    return impl_->item_id;
}
const std::string& ExpeditionItemHelpCondition::help_id() const noexcept {
    return impl_->help_id;
}
const ExpeditionItemHelpCondition::Names& ExpeditionItemHelpCondition::highlight_items() const noexcept {
    return impl_->highlight_items;
}
const ExpeditionItemHelpCondition::Names& ExpeditionItemHelpCondition::active_items_on_toolbar()
    const noexcept {
    return impl_->active_items_on_toolbar;
}
const ExpeditionItemHelpCondition::Names& ExpeditionItemHelpCondition::used_active_items() const noexcept {
    return impl_->used_active_items;
}
unsigned ExpeditionItemHelpCondition::n_invisible_items() const noexcept {
    return static_cast<unsigned>(impl_->invisible_items.size());
}
unsigned ExpeditionItemHelpCondition::n_visible_items() const noexcept {
    return static_cast<unsigned>(impl_->visible_items.size());
}
const std::string& ExpeditionItemHelpCondition::invisible_item(unsigned index) const {
    return impl_->get_value(impl_->invisible_items, index);
}
const std::string& ExpeditionItemHelpCondition::visible_item(unsigned index) const {
    return impl_->get_value(impl_->visible_items, index);
}
float ExpeditionItemHelpCondition::recharge_time() const noexcept {
    return impl_->recharge_time;
}
// Replaces the whole list rather than adding to it, which invalidates references to names obtained
// earlier from highlight_items. The iterator overload in the header builds a list and ends up
// here.
void ExpeditionItemHelpCondition::set_highlight_items(Names names) {
    impl_->highlight_items = std::move(names);
}
void ExpeditionItemHelpCondition::set_recharge_time(float seconds) noexcept {
    impl_->recharge_time = seconds;
}

std::ostream& operator<<(std::ostream& out, const ExpeditionItemHelpCondition& condition) {
    out << "item_id: " << condition.item_id() << "; help_id: " << condition.help_id()
        << "; recharge_time: " << condition.recharge_time() << "; highlight_items: ";
    // The separator follows each name, the last one included, so the names a, b come out as "a, b,
    // " and an empty list prints nothing after its label.
    for (const std::string& name : condition.highlight_items())
        out << name << ", ";
    out << "; invisible_items: ";
    for (unsigned i = 0; i < condition.n_invisible_items(); ++i)
        out << condition.invisible_item(i) << ", ";
    out << "; visible_items: ";
    for (unsigned i = 0; i < condition.n_visible_items(); ++i)
        out << condition.visible_item(i) << ", ";
    return out;
}

}  // namespace ostra::varnwick::core
