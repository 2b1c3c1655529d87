// Checks that help the authors of the game data, run once after the descriptors are loaded:
//
// - the packs validator reports in the log, per items pack, which items no request can ask
//   for, which requests no item satisfies, duplicated requests and tag sets, and requests with
//   more tags than a threshold; it never fails on its findings;
// - the expeditions validator checks that every request of every party names items of that
//   party; the first one that does not fails with "Invariant failed during expeditions check".
//
// run_data_validators runs each when its switch is on ("debug/@enable_packs_validator",
// "debug/@enable_expeditions_validator", both off by default; the threshold is
// "debug/@packs_validator_request_tags_number", default 4). The session passes its log channel.
#pragma once

#include "base/properties/config_value.h"
#include "game/core/descriptors_container.h"

namespace ostra {
class LogChannel;
}

namespace ostra::varnwick::core {

extern ostra::lark::ConfigValueReadOnly<bool> enable_packs_validator;
extern ostra::lark::ConfigValueReadOnly<bool> enable_expeditions_validator;
extern ostra::lark::ConfigValueReadOnly<unsigned> packs_validator_request_tags_number;

// How many findings of each kind the packs validator logged, over all packs.
struct PacksReport {
    unsigned items_without_requests = 0;
    unsigned requests_without_items = 0;
    unsigned duplicated_requests = 0;
    unsigned items_with_duplicated_tags = 0;
    unsigned requests_over_threshold = 0;

    bool clean() const noexcept {
        return items_without_requests + requests_without_items + duplicated_requests +
                   items_with_duplicated_tags + requests_over_threshold ==
               0;
    }
};

// A pack item whose id names no item descriptor fails with the container's lookup error.
PacksReport check_packs_invariant(const DescriptorsContainer<ItemsPackDescriptor>& packs,
                                  const DescriptorsContainer<ItemDescriptor>& items, unsigned threshold,
                                  const ostra::LogChannel& log);
void check_expeditions_invariant(const DescriptorsContainer<ExpeditionDescriptor>& expeditions,
                                 const ostra::LogChannel& log);

// Packs first, then expeditions, each only when switched on.
void run_data_validators(const DescriptorsContainer<ItemsPackDescriptor>& packs,
                         const DescriptorsContainer<ItemDescriptor>& items,
                         const DescriptorsContainer<ExpeditionDescriptor>& expeditions,
                         const ostra::LogChannel& log);

}  // namespace ostra::varnwick::core
