/*
 * Turns an expedition's attribute map into the fields, parties, active items and conditions that
 * the accessors hand out. load passes Impl to data::load_state, and Impl::read fills it in a fixed
 * order: plain fields and item combinations, then parties, then active items, and last the help
 * and hint conditions, which need the item names gathered before. Party and active item files that
 * are absent or damaged do not stop the reading; they are noted in Impl. Code that needs those
 * files calls require_parties or require_active_items, which turn the notes into exceptions.
 */
#include "game/core/expedition_descriptor.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "base/foundation/exception.h"
#include "game/core/data_reading.h"
#include "game/core/missing_data_file.h"

namespace ostra::varnwick::core {

namespace {
using Conditions = std::map<std::string, std::vector<ExpeditionItemHelpCondition>>;
}  // namespace

struct ExpeditionDescriptor::Impl {
    std::string id;
    int price = 0;
    float n_respects_required = 0.0f;
    float level_time = 0.0f;
    int hint_cost = 0;
    unsigned max_simultaneous_requests = 0;
    std::vector<ExpeditionParty> parties;
    std::string shop_available_for_buy;
    std::vector<std::string> packs_available_for_buy;
    std::string sounds_file;
    std::string music_file;
    std::string missing_party_file;                     // of the first party, or one described, "" when none
    std::string missing_active_items_file;              // the one named, "" when it is there or none is named
    std::optional<DataFileError> damaged_party;         // a party items file that does not load
    std::optional<DataFileError> damaged_active_items;  // the active items file, when it does not load
    std::string visible_effect_id;
    std::vector<ExpeditionActiveItem> active_items;
    Conditions help;
    Conditions hint;
    // Maps (source, destination) to the resulting item. The pair is ordered, so (a, b) and (b, a)
    // are separate entries.
    std::map<std::pair<std::string, std::string>, std::string> generated_items;

    void read(const data::AttributeMap& map) {
        using namespace data;
        id = id_text(map, "level/@id");
        price = get_int(map, "level/@price", 0);
        n_respects_required = get_float(map, "level/@n_respects_required", 0.0f);
        level_time = get_float(map, "level/@level_time", 0.0f);
        hint_cost = get_int(map, "level/@hint_cost", 0);
        max_simultaneous_requests = get_uint(map, "level/@max_simultaneous_requests", 0);
        sounds_file = text(map, "level/@sounds_file");
        music_file = text(map, "level/@music_file");
        visible_effect_id = text(map, "level/@visible_effect_id");
        shop_available_for_buy = text(map, "level/post-actions/shop-available-for-buy/@id");
        packs_available_for_buy = split_list(text(map, "level/post-actions/packs-available-for-buy/@ids"));
        // An entry without a source item stores nothing and answers false. If two entries name the
        // same pair, the later result replaces the earlier one.
        for_numbered("level/toolbar-actions/generate_item_", [&](const std::string& path) {
            std::string source = text(map, path + "/@src_item_id");
            if (source.empty())
                return false;
            generated_items[{source, text(map, path + "/@dst_item_id")}] =
                text(map, path + "/@result_item_id");
            return true;
        });
        // Has no upper bound: it ends at the first party that does not load, so parties must be
        // numbered from 0 without gaps. With files for party 0, 1 and 3, party 3 is not reached.
        for (int n = 0;; ++n) {
            ExpeditionParty party(id, n);
            const std::string path = "level/parties/party-" + std::to_string(n);
            // items_file() is asked before load runs, so the name has to be known from the id and
            // number given to the constructor.
            const bool loaded =
                of_file(party.items_file(), damaged_party, [&] { return party.load(map, path); });
            // Tested before loaded, because of_file answers false for a damaged file as well, and
            // that file would otherwise be noted as missing.
            if (damaged_party)
                break;
            if (!loaded) {
                // Running out of parties is the normal end, so a missing file counts as an error
                // just for party 0 or for a party the expedition describes. If parties 0 and 1
                // loaded and party 2 did not, its file is noted only when the map has something
                // under "level/parties/party-2/". The slash keeps party-1 from matching party-10.
                if (n == 0 || describes(map, path + "/"))
                    missing_party_file = party.items_file();
                break;
            }
            parties.push_back(party);
        }
        // Has to come before item_ids, which includes the active items; otherwise their conditions
        // would not be read.
        read_active_items(text(map, "level/@active_items_file"));
        const std::vector<std::string> ids = item_ids();
        read_conditions(map, ids, "level/help", help);
        read_conditions(map, ids, "level/hint", hint);
    }

    // Runs the reader of the file; a failure that names that file (it is there and does not load)
    // is kept in `damaged` and the answer is false. Any other failure leaves as it came.
    template <class Reader>
    static bool of_file(const std::string& file, std::optional<DataFileError>& damaged, Reader&& read) {
        // An answer of false has two meanings: the reader itself said no, or the file is damaged.
        // Callers tell them apart by looking at damaged.
        try {
            return read();
        } catch (const DataFileError& failure) {
            // The expected name is wrapped in a DataFileError so that both names have gone through
            // the same constructor before they are compared. A failure that names another file is
            // rethrown unchanged.
            if (failure.file() != DataFileError(std::string(), file).file())
                throw;
            damaged = failure;
            return false;
        }
    }

    // Whether the expedition file has anything under the path.
    static bool describes(const data::AttributeMap& map, const std::string& path) {
        // lower_bound finds the first key not less than the path, and in a sorted map the keys
        // with that prefix start right there, so one comparison is enough. For "party-1/" it may
        // land on "party-10/@id", as '0' sorts after '/', and the prefix test then rejects it.
        const auto after = map.entries().lower_bound(path);
        return after != map.entries().end() && after->first.compare(0, path.size(), path) == 0;
    }

    void read_active_items(const std::string& file) {
        using namespace data;
        // Naming no file is allowed: the expedition then has no active items, and neither failure
        // field is set.
        if (file.empty())
            return;
        const bool opened = of_file(file, damaged_active_items, [&] {
            return load_file(file, [&](const AttributeMap& map) {
                for_numbered("items/item-", [&](const std::string& path) {
                    ExpeditionActiveItem item{text(map, path + "/@id"), 0, {}};
                    // An entry without an id is not stored and answers false.
                    if (item.id.empty())
                        return false;
                    item.price = get_int(map, path + "/@price", 0);
                    item.riddle_id = text(map, path + "/@riddle_id");
                    active_items.push_back(item);
                    return true;
                });
            });
        });
        // A failure may come after some items were already added, so the list is emptied: a
        // damaged file gives no items instead of a part of them. As with parties, damage is tested
        // first because opened is false in that case too.
        if (damaged_active_items)
            active_items.clear();
        else if (!opened)
            missing_active_items_file = file;
    }

    // Every item name of the expedition, each once, in the order first met: party items with
    // their fit items, combination results, active items. An item met twice would otherwise
    // have its conditions read and counted twice.
    std::vector<std::string> item_ids() const {
        std::vector<std::string> ids;
        std::set<std::string> seen;
        // Skips empty names, such as the fit item of an item that has none, and names already
        // seen. The set answers whether a name is new; the vector keeps the order.
        auto add = [&](const std::string& name) {
            if (!name.empty() && seen.insert(name).second)
                ids.push_back(name);
        };
        for (const ExpeditionParty& party : parties)
            for (unsigned i = 0; i < party.n_items(); ++i) {
                add(party.item(i).file_name());
                add(party.item(i).fit_item());
            }
        for (const auto& entry : generated_items)
            add(entry.second);
        for (const ExpeditionActiveItem& item : active_items)
            add(item.id);
        return ids;
    }

    // Looks for the conditions of each name under its own path: for base "level/help" and item
    // "lamp" the paths start with "level/help/lamp/condition-". Conditions for a name that is not
    // in ids are therefore not read.
    static void read_conditions(const data::AttributeMap& map, const std::vector<std::string>& ids,
                                const std::string& base, Conditions& conditions) {
        for (const std::string& name : ids)
            data::for_numbered(base + "/" + name + "/condition-", [&](const std::string& path) {
                ExpeditionItemHelpCondition condition(name);
                if (!condition.load(map, path))
                    return false;
                // The map entry is created after the condition has loaded, so an item without
                // conditions has no key. n_hint_items and hint_items depend on this.
                conditions[name].push_back(condition);
                return true;
            });
    }

    static const ExpeditionItemHelpCondition& condition(const Conditions& conditions,
                                                        const std::string& item_id, unsigned index) {
        auto found = conditions.find(item_id);
        // The order of the tests matters: found may be read only once it is known not to be the
        // end. An unknown item and an index past the last condition give the same error.
        if (found == conditions.end() || index >= found->second.size())
            OSTRA_THROW_RUNTIME("Attempt to take non-existent help condition");
        return found->second[index];
    }

    // Zero for an unknown item, so a loop from 0 up to this count calls condition with valid
    // indexes.
    static unsigned count(const Conditions& conditions, const std::string& item_id) {
        auto found = conditions.find(item_id);
        return found == conditions.end() ? 0 : static_cast<unsigned>(found->second.size());
    }

    // Returns the first item with the id, or null. get_active_item turns null into an exception,
    // active_item_riddle_id into an empty string.
    const ExpeditionActiveItem* find_active(const std::string& item_id) const {
        for (const ExpeditionActiveItem& item : active_items)
            if (item.id == item_id)
                return &item;
        return nullptr;
    }
};

ExpeditionDescriptor::ExpeditionDescriptor() = default;
ExpeditionDescriptor::ExpeditionDescriptor(const ExpeditionDescriptor&) = default;
ExpeditionDescriptor& ExpeditionDescriptor::operator=(const ExpeditionDescriptor&) = default;
ExpeditionDescriptor::~ExpeditionDescriptor() = default;

// Success does not mean that the party and active items files were there. Call require_parties or
// require_active_items before relying on them.
bool ExpeditionDescriptor::load(const std::string& file_name) {
    return data::load_state(file_name, *impl_);
}

const std::string& ExpeditionDescriptor::descriptor_id() const noexcept {
    return impl_->id;
}
int ExpeditionDescriptor::price() const noexcept {
    return impl_->price;
}
float ExpeditionDescriptor::n_respects_required() const noexcept {
    return impl_->n_respects_required;
}
float ExpeditionDescriptor::level_time() const noexcept {
    return impl_->level_time;
}
int ExpeditionDescriptor::hint_cost() const noexcept {
    return impl_->hint_cost;
}
unsigned ExpeditionDescriptor::max_simultaneous_requests() const noexcept {
    return impl_->max_simultaneous_requests;
}
const std::string& ExpeditionDescriptor::sounds_file() const noexcept {
    return impl_->sounds_file;
}
const std::string& ExpeditionDescriptor::music_file() const noexcept {
    return impl_->music_file;
}
const std::string& ExpeditionDescriptor::visible_effect_id() const noexcept {
    return impl_->visible_effect_id;
}
const std::string& ExpeditionDescriptor::shop_available_for_buy() const noexcept {
    return impl_->shop_available_for_buy;
}

// Throws even when some parties did load: with parties 0 and 1 read and the file of party 2
// damaged, n_parties is 2 and this still fails. One read sets at most one of the two fields, since
// the loop over parties ends at the first failure.
void ExpeditionDescriptor::require_parties() const {
    if (!impl_->missing_party_file.empty())
        OSTRA_REPORT_AND_THROW(MissingDataFile(
            "The expedition " + impl_->id + " has no items file of its party: " + impl_->missing_party_file +
                " is missing",
            impl_->missing_party_file));
    if (const auto& damaged = impl_->damaged_party)
        throw_data_file_error(
            OSTRA_HERE, "The expedition " + impl_->id + " has no items file of its party: " + damaged->what(),
            damaged->file(), false);
}

// Passes when the expedition names no active items file, so passing does not promise that there
// are active items.
void ExpeditionDescriptor::require_active_items() const {
    if (!impl_->missing_active_items_file.empty())
        OSTRA_REPORT_AND_THROW(MissingDataFile("The expedition " + impl_->id + " has no active items file: " +
                                                   impl_->missing_active_items_file + " is missing",
                                               impl_->missing_active_items_file));
    if (const auto& damaged = impl_->damaged_active_items)
        throw_data_file_error(OSTRA_HERE,
                              "The expedition " + impl_->id + " has no active items file: " + damaged->what(),
                              damaged->file(), false);
}

// Counts the parties read before the loop stopped, which can be fewer than the expedition
// describes.
unsigned ExpeditionDescriptor::n_parties() const noexcept {
    return static_cast<unsigned>(impl_->parties.size());
}

const ExpeditionParty& ExpeditionDescriptor::get_party(unsigned index) const {
    if (index >= impl_->parties.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent party");
    return impl_->parties[index];
}

unsigned ExpeditionDescriptor::n_packs_available_for_buy() const noexcept {
    return static_cast<unsigned>(impl_->packs_available_for_buy.size());
}

unsigned ExpeditionDescriptor::packs_available_for_buy(std::string* out, unsigned n) const {
    return data::copy_first(impl_->packs_available_for_buy, out, n);
}

unsigned ExpeditionDescriptor::n_active_items() const noexcept {
    return static_cast<unsigned>(impl_->active_items.size());
}

const ExpeditionActiveItem& ExpeditionDescriptor::get_active_item(unsigned index) const {
    if (index >= impl_->active_items.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent active item");
    return impl_->active_items[index];
}

const ExpeditionActiveItem& ExpeditionDescriptor::get_active_item(const std::string& id) const {
    const ExpeditionActiveItem* found = impl_->find_active(id);
    if (!found)
        OSTRA_THROW_RUNTIME("Attempt to take non-existent active item");
    return *found;
}

// Does not throw for an unknown id. An empty answer means either that there is no such active item
// or that it has no riddle.
std::string ExpeditionDescriptor::active_item_riddle_id(const std::string& id) const {
    const ExpeditionActiveItem* found = impl_->find_active(id);
    return found ? found->riddle_id : std::string();
}

unsigned ExpeditionDescriptor::n_help_conditions(const std::string& item_id) const {
    return Impl::count(impl_->help, item_id);
}

// Valid indexes run from 0 to n_help_conditions(item_id) - 1; others throw.
const ExpeditionItemHelpCondition& ExpeditionDescriptor::help_condition(const std::string& item_id,
                                                                        unsigned index) const {
    return Impl::condition(impl_->help, item_id, index);
}

unsigned ExpeditionDescriptor::n_hint_conditions(const std::string& item_id) const {
    return Impl::count(impl_->hint, item_id);
}

const ExpeditionItemHelpCondition& ExpeditionDescriptor::hint_condition(const std::string& item_id,
                                                                        unsigned index) const {
    return Impl::condition(impl_->hint, item_id, index);
}

// Counts items with at least one hint condition, not the conditions: two items with three
// conditions each give 2.
unsigned ExpeditionDescriptor::n_hint_items() const noexcept {
    return static_cast<unsigned>(impl_->hint.size());
}

// The caller provides room for n strings. Names come in sorted order, the map's order, and the
// return value is how many were written: with three hint items and n = 2, the first two are
// written and 2 is returned. To get them all, size the array by n_hint_items.
unsigned ExpeditionDescriptor::hint_items(std::string* out, unsigned n) const {
    unsigned count = 0;
    for (auto it = impl_->hint.begin(); it != impl_->hint.end() && count < n; ++it)
        out[count++] = it->first;
    return count;
}

// Looks up the pair in the given order only, so a caller for whom the order does not matter has to
// ask twice. An empty string means no result is stored for the pair; find is used so that asking
// adds no entry.
std::string ExpeditionDescriptor::generated_item(const std::string& source,
                                                 const std::string& destination) const {
    auto found = impl_->generated_items.find({source, destination});
    return found == impl_->generated_items.end() ? std::string() : found->second;
}

}  // namespace ostra::varnwick::core
