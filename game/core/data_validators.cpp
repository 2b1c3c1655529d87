/*
 * Cross-checks the loaded packs and expeditions against the items they refer to and writes what it
 * finds on the caller's log channel. run_data_validators reads the switches and hands the tag
 * threshold to the packs check, which passes one report through check_pack for pack after pack.
 * check_pack first collects its findings in local lists, then prints them, then adds their sizes
 * to the report. The expeditions check keeps no totals: it throws at the first bad reference. The
 * descriptors are read through const references and stay unchanged.
 */
#include "game/core/data_validators.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/item_descriptor.h"
#include "game/core/items_pack_descriptor.h"

namespace ostra::varnwick::core {

ostra::lark::ConfigValueReadOnly<bool> enable_packs_validator("debug/@enable_packs_validator", false);
ostra::lark::ConfigValueReadOnly<bool> enable_expeditions_validator("debug/@enable_expeditions_validator",
                                                                    false);
ostra::lark::ConfigValueReadOnly<unsigned> packs_validator_request_tags_number(
    "debug/@packs_validator_request_tags_number", 4u);

namespace {

// Keeps the order and the repeats of the list, so {"a", "b"} gives "a, b" and an empty list gives
// "". check_pack uses the text both for the log and as the key that finds equal tag lists.
std::string joined(const TagList& tags) {
    std::string text;
    for (const std::string& tag : tags) {
        if (!text.empty())
            text += ", ";
        text += tag;
    }
    return text;
}

// Every tag of the request is among the item's, counting repeated tags once per occurrence.
bool covers(const TagList& item_tags, const TagList& request_tags) {
    // std::includes needs both ranges sorted by operator<; on unsorted lists its answer means
    // nothing. An empty request is covered by any item.
    return std::includes(item_tags.begin(), item_tags.end(), request_tags.begin(), request_tags.end());
}

void check_pack(const ItemsPackDescriptor& pack, const DescriptorsContainer<ItemDescriptor>& items,
                unsigned threshold, const ostra::LogChannel& log, PacksReport& report) {
    log.record() << "Analazing pack: " << pack.descriptor_id() << std::endl;
    // Resolved once, before the matching, so an id with no descriptor throws right after the
    // pack's heading line and ends the whole check. The pointers refer to descriptors that the
    // container owns.
    std::vector<const ItemDescriptor*> pack_items;
    for (const PackItem& item : pack.items())
        pack_items.push_back(&items.descriptor(item.id));

    // Keyed by item id, so an id listed twice in the pack has one line in the counts, while the
    // vectors below get an entry per occurrence.
    std::map<std::string, unsigned> requests_per_item;
    std::vector<std::string> no_requests, duplicated_tags;
    std::set<std::string> item_tag_texts;
    for (const ItemDescriptor* item : pack_items) {
        unsigned n = 0;
        for (unsigned j = 0; j < pack.n_requests(); ++j)
            if (covers(item->tags(), pack.get_request(j).tags))
                ++n;
        requests_per_item[item->descriptor_id()] = n;
        if (n == 0)
            no_requests.push_back(item->descriptor_id());
        // insert().second is false when the text was already in the set. The first item with a tag
        // list is therefore not reported, and the later ones are: three items tagged "a, b" give
        // two entries.
        if (!item_tag_texts.insert(joined(item->tags())).second)
            duplicated_tags.push_back(item->descriptor_id());
    }

    std::vector<unsigned> no_items;
    std::vector<std::string> duplicated_requests;
    std::vector<std::pair<unsigned, std::string>> long_requests;
    std::set<std::string> request_texts;
    for (unsigned j = 0; j < pack.n_requests(); ++j) {
        const TagList& tags = pack.get_request(j).tags;
        const std::string text = joined(tags);
        // Counted as for items: the first of several equal requests is not listed, the repeats
        // are.
        if (!request_texts.insert(text).second)
            duplicated_requests.push_back(text);
        // The limit itself is allowed: with a threshold of 4, a request with 4 tags passes and one
        // with 5 is listed.
        if (tags.size() > threshold)
            long_requests.emplace_back(j, text);
        // any_of over no items is false, so in a pack without items each request counts as
        // unmatched.
        const bool any = std::any_of(pack_items.begin(), pack_items.end(),
                                     [&](const ItemDescriptor* item) { return covers(item->tags(), tags); });
        if (!any)
            no_items.push_back(j);
    }

    // Headings are printed even when their list is empty. These counts come out sorted by id,
    // because they are kept in a map; the other lists keep pack or request order.
    log.record() << "Print items and number of requests corresponding to them" << std::endl;
    for (const auto& [id, n] : requests_per_item)
        log.record() << "  Item id: " << id << ", n_requests: " << n << std::endl;
    log.record() << "Print items with no requests match" << std::endl;
    for (const std::string& id : no_requests)
        log.record() << "  Item id: " << id << std::endl;
    log.record() << "Print requests with no items match" << std::endl;
    for (unsigned j : no_items)
        log.record() << "  Request N: " << j << std::endl;
    log.record() << "Print duplicated requests" << std::endl;
    for (const std::string& text : duplicated_requests)
        log.record() << "  Request : " << text << std::endl;
    log.record() << "Print item ids with duplicated tags" << std::endl;
    for (const std::string& id : duplicated_tags)
        log.record() << "  Item id: " << id << std::endl;
    log.record() << "Print requests at which number of tags more than " << threshold << std::endl;
    for (const auto& [j, text] : long_requests)
        log.record() << "  Request: " << j << ", tags: " << text << std::endl;
    log.record() << "" << std::endl;

    // Added, not assigned, because the same report collects the totals of all packs.
    report.items_without_requests += static_cast<unsigned>(no_requests.size());
    report.requests_without_items += static_cast<unsigned>(no_items.size());
    report.duplicated_requests += static_cast<unsigned>(duplicated_requests.size());
    report.items_with_duplicated_tags += static_cast<unsigned>(duplicated_tags.size());
    report.requests_over_threshold += static_cast<unsigned>(long_requests.size());
}

}  // namespace

// The totals start at zero from the member initializers, so without packs the report is all zeros
// and the log holds just the begin and end lines. A throw from check_pack loses the totals
// gathered so far, but not the lines already logged.
PacksReport check_packs_invariant(const DescriptorsContainer<ItemsPackDescriptor>& packs,
                                  const DescriptorsContainer<ItemDescriptor>& items, unsigned threshold,
                                  const ostra::LogChannel& log) {
    PacksReport report;
    log.record() << "Packs invariant check begin" << std::endl;
    for (const ItemsPackDescriptor& pack : packs)
        check_pack(pack, items, threshold, log, report);
    log.record() << "Packs invariant check end" << std::endl;
    return report;
}

// The end line is reached only when all references hold, so a log with the begin line alone means
// the check failed. An expedition without parties passes.
void check_expeditions_invariant(const DescriptorsContainer<ExpeditionDescriptor>& expeditions,
                                 const ostra::LogChannel& log) {
    log.record() << "Expeditions invariant check begin" << std::endl;
    for (const ExpeditionDescriptor& expedition : expeditions)
        for (unsigned p = 0; p < expedition.n_parties(); ++p) {
            const ExpeditionParty& party = expedition.get_party(p);
            for (unsigned k = 0; k < party.n_requests(); ++k)
                for (const std::string& name : party.request(k).item_ids)
                    if (!party.has_item(name)) {
                        log.record() << "Request-" << k << " refer to non-existent item" << std::endl;
                        // The log line gives just the request number; the exception adds the
                        // expedition's file and the party. Both numbers count from 0, so "party 1,
                        // request-0" is the first request of the second party.
                        OSTRA_THROW_RUNTIME("Invariant failed during expeditions check: " +
                                            expeditions.file_of(expedition.descriptor_id()) + ": party " +
                                            std::to_string(p) + ", request-" + std::to_string(k) +
                                            " refers to the item \"" + name +
                                            "\" that the party does not have");
                    }
        }
    log.record() << "Expeditions invariant check end" << std::endl;
}

// A throw from the packs check also keeps the expeditions check from running. The returned report
// is dropped here; the log is the result.
void run_data_validators(const DescriptorsContainer<ItemsPackDescriptor>& packs,
                         const DescriptorsContainer<ItemDescriptor>& items,
                         const DescriptorsContainer<ExpeditionDescriptor>& expeditions,
                         const ostra::LogChannel& log) {
    if (enable_packs_validator.value())
        check_packs_invariant(packs, items, packs_validator_request_tags_number.value(), log);
    if (enable_expeditions_validator.value())
        check_expeditions_invariant(expeditions, log);
}

}  // namespace ostra::varnwick::core
