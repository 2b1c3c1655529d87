// Fuzz target: every game-data reader over arbitrary bytes, read through the attribute map.
// A reader may reject the file with an exception (malformed data names the file); it may not
// crash, hang or read out of bounds. The same bytes also serve as an expedition party's items
// file and as an active-items file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/properties/attribute_map.h"
#include "base/properties/config_registry.h"
#include "fuzz/fuzz_support.h"
#include "game/core/bonuses_settings.h"
#include "game/core/data_folders.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/item_descriptor.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/level_graphics.h"
#include "game/core/respects_settings.h"
#include "game/core/shop_descriptor.h"

namespace {

using namespace ostra::varnwick::core;

const std::string& folder() {
    static const std::string path = [] {
        std::string p =
            fuzz_support::scratch_folder() + "/varnwick_fuzz_descriptors_" + std::to_string(::getpid());
        ::mkdir(p.c_str(), 0700);
        // The parties' items files are looked up beside the input.
        ostra::lark::ConfigRegistry::application().set_string("expeditions/@items_dir", p);
        expeditions_items_dir_value.sync();
        return p;
    }();
    // Registered once the path exists, so it runs before the path is destroyed.
    static const bool cleanup = (std::atexit([] { ::rmdir(folder().c_str()); }), true);
    (void)cleanup;
    return path;
}

using fuzz_support::write_file;

template <class Read>
void guarded(Read&& read) {
    try {
        read();
    } catch (const std::exception&) {
        // Rejected data is an expected outcome.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = folder() + "/input.xml";
    // An expedition without an id reads its first party from "-party_0.xml".
    const std::string party_file = folder() + "/-party_0.xml";
    if (!write_file(file, bytes) || !write_file(party_file, bytes))
        return 0;

    guarded([&] { ItemDescriptor().load(file); });
    guarded([&] { ItemsPackDescriptor().load(file); });
    guarded([&] { ShopDescriptor().load(file); });
    guarded([&] {
        LevelDescriptor level;
        if (level.load(file))
            level.customers().n_waves();
    });
    guarded([&] {
        ExpeditionDescriptor expedition;
        if (expedition.load(file) && expedition.n_parties() > 0)
            expedition.get_party(0).n_items();
    });
    guarded([&] {
        BonusesSettings settings;
        settings.load(file);
        BonusEffects combined;
        for (int kind = 0; kind < 12; ++kind)
            if (settings.has_bonus(kind, 0))
                combined.combine(settings.bonus(kind, 0).effects());
    });
    guarded([&] { LevelGraphics().load(file); });
    guarded([&] { RespectsSettings respects(file); });
    guarded([&] {
        ostra::lark::xml::AttributeMap map;
        map.load(file.c_str());
        ExpeditionParty party("", 0);
        party.load(map, "level/parties/party-0");
    });
    std::remove(file.c_str());
    std::remove(party_file.c_str());
    return 0;
}
