/*
 * Holds one object of a search scene and fills it from the attribute map of a data file. Reading
 * takes two steps: load sets the image name, place and look, then load_actions appends the actions
 * found under a path of its own, which may belong to another map. For each action id in ascending
 * order it asks read_action for a record, and a null answer means that nothing is stored. The
 * state sits in Impl, which is complete only here, so the copy operations and destructor are
 * defined here too.
 */
#include "game/core/expedition_item.h"

#include "base/foundation/exception.h"
#include "game/core/data_reading.h"

namespace ostra::varnwick::core {

namespace {

// The index is the action id, so the order has to follow ExpeditionItemActionId. The name is also
// the element load_actions looks up: id 3 reads "show_items". A list shorter than the fixed size
// still compiles and leaves null pointers at its end, which would then be appended to a path
// string.
const char* const kActionNames[kExpeditionItemActionsNumber] = {
    "inc_time",    "inc_money",   "animation_to_xy", "show_items",        "hide_items",
    "show_effect", "hide_effect", "set_transparent", "reset_transparent", "help",
};

// Serves the actions whose Record has an item_ids list. An absent or empty list gives null, so no
// action is stored that has no items to act on.
template <class Record>
std::shared_ptr<ExpeditionItemActionData> item_list_action(const data::AttributeMap& map,
                                                           const std::string& path) {
    auto ids = data::split_list(data::text(map, path + "/@item_ids"));
    if (ids.empty())
        return nullptr;
    auto record = std::make_shared<Record>();
    record->item_ids = std::move(ids);
    return record;
}

template <class Record>
std::shared_ptr<ExpeditionItemActionData> value_action(const data::AttributeMap& map,
                                                       const std::string& path) {
    // Zero doubles as the mark of a missing attribute: value="0" drops the action just as no value
    // does, while a negative value such as -5 is kept.
    const float value = data::get_float(map, path + "/@value", 0.0f);
    if (value == 0.0f)
        return nullptr;
    auto record = std::make_shared<Record>();
    record->value = value;
    return record;
}

template <class Record>
std::shared_ptr<ExpeditionItemActionData> effect_action(const data::AttributeMap& map,
                                                        const std::string& path) {
    std::string effect = data::text(map, path + "/@effect_id");
    if (effect.empty())
        return nullptr;
    auto record = std::make_shared<Record>();
    record->effect_id = std::move(effect);
    return record;
}

// Each branch tests one required attribute and returns null without it; the other attributes fall
// back to defaults. An animation with an item_id but no play_time is therefore kept, with time 0.
std::shared_ptr<ExpeditionItemActionData> read_action(int id, const data::AttributeMap& map,
                                                      const std::string& path) {
    switch (id) {
        case kActionIncTime:
            return value_action<ExpeditionItemActionIncTime>(map, path);
        case kActionIncMoney:
            return value_action<ExpeditionItemActionIncMoney>(map, path);
        case kActionAnimationToXY: {
            std::string item = data::text(map, path + "/@item_id");
            if (item.empty())
                return nullptr;
            auto record = std::make_shared<ExpeditionItemActionAnimationToXY>();
            record->item_id = std::move(item);
            data::read_int_pair(map, path + "/@position", record->x, record->y);
            record->play_time = data::get_float(map, path + "/@play_time", 0.0f);
            record->hide_on_stop = data::get_bool(map, path + "/@hide_on_stop", false);
            return record;
        }
        case kActionShowItems:
            return item_list_action<ExpeditionItemActionShowItems>(map, path);
        case kActionHideItems:
            return item_list_action<ExpeditionItemActionHideItems>(map, path);
        case kActionShowEffect:
            return effect_action<ExpeditionItemActionShowEffect>(map, path);
        case kActionHideEffect:
            return effect_action<ExpeditionItemActionHideEffect>(map, path);
        // Both ids yield the same record type, so whoever handles the action has to tell them
        // apart by ExpeditionItemAction::id, not by the type of its data.
        case kActionSetTransparent:
        case kActionResetTransparent:
            return item_list_action<ExpeditionItemActionResetTransparent>(map, path);
        // Meant for kActionHelp, but an id added to the enum without its own case would also land
        // here and be read as help.
        default: {
            std::string help = data::text(map, path + "/@help_id");
            if (help.empty())
                return nullptr;
            auto record = std::make_shared<ExpeditionItemActionHelp>();
            record->help_id = std::move(help);
            return record;
        }
    }
}

}  // namespace

const char* expedition_item_action_name_of(int id) {
    if (id < 0 || id >= kExpeditionItemActionsNumber)
        OSTRA_THROW_RUNTIME("Attempt to take non-existent expedition item action name by its id: '" +
                            std::to_string(id) + "'");
    return kActionNames[id];
}

ExpeditionItemActionData::~ExpeditionItemActionData() = default;

// An item built by make keeps these initial values for whatever make does not set. The fallbacks
// in load repeat them, so a default changed here, such as scale 1.0 or visible true, has to be
// changed there as well.
struct ExpeditionItem::Impl {
    std::string file_name;
    int x = 0, y = 0;
    int level = 0;
    std::string fit_item;
    bool is_active = false;
    bool visible = true;
    bool transparent = false;
    float scale = 1.0f;
    float angle = 0.0f;
    float brightness = 0.0f;
    float contrast = 0.0f;
    float opacity = 0.0f;
    float saturation = 0.0f;
    float colors_shift = 0.0f;
    bool need_coloring = false;
    int coloring_color[3] = {0, 0, 0};
    std::vector<ExpeditionItemAction> actions;
};

ExpeditionItem::ExpeditionItem() = default;
ExpeditionItem::ExpeditionItem(const ExpeditionItem&) = default;
ExpeditionItem& ExpeditionItem::operator=(const ExpeditionItem&) = default;
ExpeditionItem::~ExpeditionItem() = default;

ExpeditionItem ExpeditionItem::make(const std::string& file_name, int x, int y, bool is_active) {
    ExpeditionItem item;
    item.impl_->file_name = file_name;
    item.impl_->x = x;
    item.impl_->y = y;
    item.impl_->is_active = is_active;
    return item;
}

bool ExpeditionItem::load(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    using namespace data;
    Impl& i = *impl_;
    i.file_name = text(map, path + "/@file_name");
    // The name is assigned before this test, so a false return leaves it empty and the other
    // fields as they were.
    if (i.file_name.empty())
        return false;
    i.level = get_int(map, path + "/@level", 0);
    i.fit_item = text(map, path + "/@fit_item");
    i.is_active = get_bool(map, path + "/@is_active", false);
    i.visible = get_bool(map, path + "/@visible", true);
    i.transparent = get_bool(map, path + "/@transparent", false);
    read_int_pair(map, path + "/@position", i.x, i.y);
    i.scale = get_float(map, path + "/@scale", 1.0f);
    i.angle = get_float(map, path + "/@angle", 0.0f);
    i.brightness = get_float(map, path + "/@brightness", 0.0f);
    i.contrast = get_float(map, path + "/@contrast", 0.0f);
    i.opacity = get_float(map, path + "/@opacity", 0.0f);
    i.saturation = get_float(map, path + "/@saturation", 0.0f);
    i.colors_shift = get_float(map, path + "/@colors_shift", 0.0f);
    i.need_coloring = get_bool(map, path + "/@need_coloring", false);
    // Room for a fourth number lets a list that is too long be told from a proper r, g, b triple.
    // With any count but 3 the colour keeps its earlier value, which is 0, 0, 0 in a new item.
    int v[4];
    if (parse_ints(text(map, path + "/@coloring_color"), v, 4) == 3)
        for (int c = 0; c < 3; ++c)
            i.coloring_color[c] = v[c];
    return true;
}

// Nothing is cleared first, so a second call with the same path would store the same actions
// again. For path "p" the first lookup is "p/inc_time/@value".
void ExpeditionItem::load_actions(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    for (int id = 0; id < kExpeditionItemActionsNumber; ++id)
        if (auto record = read_action(id, map, path + "/" + expedition_item_action_name_of(id)))
            impl_->actions.push_back({static_cast<ExpeditionItemActionId>(id), std::move(record)});
}

const std::string& ExpeditionItem::file_name() const noexcept {
    return impl_->file_name;
}
int ExpeditionItem::x() const noexcept {
    return impl_->x;
}
int ExpeditionItem::y() const noexcept {
    return impl_->y;
}
int ExpeditionItem::level() const noexcept {
    return impl_->level;
}
// Overrides the level read by load; ExpeditionParty::load uses it to number the items by their
// place in the party.
void ExpeditionItem::set_level(int level) noexcept {
    impl_->level = level;
}
const std::string& ExpeditionItem::fit_item() const noexcept {
    return impl_->fit_item;
}
bool ExpeditionItem::is_active() const noexcept {
    return impl_->is_active;
}
bool ExpeditionItem::visible() const noexcept {
    return impl_->visible;
}
bool ExpeditionItem::transparent() const noexcept {
    return impl_->transparent;
}
float ExpeditionItem::scale() const noexcept {
    return impl_->scale;
}
float ExpeditionItem::angle() const noexcept {
    return impl_->angle;
}
float ExpeditionItem::brightness() const noexcept {
    return impl_->brightness;
}
float ExpeditionItem::contrast() const noexcept {
    return impl_->contrast;
}
float ExpeditionItem::opacity() const noexcept {
    return impl_->opacity;
}
float ExpeditionItem::saturation() const noexcept {
    return impl_->saturation;
}
float ExpeditionItem::colors_shift() const noexcept {
    return impl_->colors_shift;
}
bool ExpeditionItem::need_coloring() const noexcept {
    return impl_->need_coloring;
}
// The pointer leads to three ints inside Impl and must not be used after the item is gone.
const int* ExpeditionItem::coloring_color() const noexcept {
    return impl_->coloring_color;
}
unsigned ExpeditionItem::n_actions() const noexcept {
    return static_cast<unsigned>(impl_->actions.size());
}

const ExpeditionItemAction& ExpeditionItem::action(unsigned index) const {
    if (index >= impl_->actions.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent party's item action");
    return impl_->actions[index];
}

}  // namespace ostra::varnwick::core
