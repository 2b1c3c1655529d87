/*
 * Translates between the numbers of the game's enumerations and their spellings in the data files.
 * Four tables are indexed by number, and name_in guards those lookups with a bounds check; only
 * customer kinds can also be found by name.
 */
#include "game/core/names.h"

#include "base/foundation/exception.h"

namespace ostra::varnwick::core {

namespace {

// Position is the kind, so order matters: "boy" is 2 and "monk" is 11, and a name inserted midway
// would renumber those after it. The fixed size rejects extra names at compile time, but a missing
// one would leave a null pointer.
const char* const kCustomerKindNames[kCustomerKindsNumber] = {
    "businessman", "aged", "boy",     "policeman", "punk",    "rapper",     "mafioso", "grandmother",
    "oldwoman",    "lady", "oldlady", "monk",      "adviser", "chineseboy", "driver",  "nightlady",
};

const char* const kMoodNames[kCustomerMoodsNumber] = {
    "satisfied", "almost_satisfied", "so_so", "almost_dissatisfied", "dissatisfied",
};

const char* const kOrderKindNames[kOrderKindsNumber] = {
    "by_prediction", "by_tag", "by_count", "by_item_image", "by_request",
};

const char* const kBonusKindNames[kBonusKindsNumber] = {
    "same_customers_served",
    "several_assistants_served_customer",
    "coffee_device",
    "journal_table",
    "assistant_items_capacity",
    "number_of_assistants",
    "wallpaper",
    "adrenalin_device",
    "makeup_set",
    "advertising_courses",
    "shop_items_quantity",
    "carpet",
};

// N comes from the table itself, so the check cannot disagree with its size. The text in what ends
// with an open quote, which the number and the final quote complete: index 16 of the customer
// kinds ends in "id: '16'".
template <int N>
const char* name_in(const char* const (&names)[N], int index, const char* what, const SourceLocation& where) {
    if (index < 0 || index >= N)
        throw_runtime_error(where, std::string(what) + std::to_string(index) + "'");
    return names[index];
}

}  // namespace

const char* customer_kind_name(int kind) {
    return name_in(kCustomerKindNames, kind, "Attempt to take non-existent customer name by customer id: '",
                   OSTRA_HERE);
}

int customer_kind_of(const std::string& name) {
    for (int kind = 0; kind < kCustomerKindsNumber; ++kind)
        if (name == kCustomerKindNames[kind])
            return kind;
    OSTRA_THROW_RUNTIME("Attempt to take non-existent customer kind by customer name: '" + name + "'");
}

const char* customer_mood_name(int mood) {
    return name_in(kMoodNames, mood, "Attempt to take non-existent customer's mood by mood kind: '",
                   OSTRA_HERE);
}

const char* order_kind_name(int kind) {
    return name_in(kOrderKindNames, kind, "Attempt to take non-existent order name by order id: '",
                   OSTRA_HERE);
}

const char* bonus_kind_name(int kind) {
    return name_in(kBonusKindNames, kind, "Attempt to take non-existent bonus name by bonus id: '",
                   OSTRA_HERE);
}

}  // namespace ostra::varnwick::core
