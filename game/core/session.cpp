/*
 * Builds a game session from the data folders and the saved files, then serves it through a facade
 * that forwards to one implementation object. Construction reads the shops' bonus files, validates
 * the data, refuses duplicate level ids and shops without prices, and then loads the best results.
 * Setting a profile gives it a campaign when it has none; entering a shop stocks it, removes items
 * its pack does not list and writes prices into the shared item descriptors. So a profile must be
 * set before a shop is entered, and the prices seen are those of the shop entered last. Best
 * results change in memory and reach the disk on request or when the implementation is destroyed.
 */
#include "game/core/session.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/properties/attribute_map.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/data_folders.h"
#include "game/core/data_reading.h"
#include "game/core/data_validators.h"
#include "game/core/descriptors_container.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/item_descriptor.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/missing_data_file.h"
#include "game/core/names.h"
#include "game/core/profiles_store.h"
#include "game/core/respects_settings.h"
#include "game/core/results_file.h"
#include "game/core/session_settings.h"
#include "game/core/shop_descriptor.h"
#include "game/core/tutorial_player.h"
#include "platform/crt.h"
#include "platform/files.h"

namespace ostra::varnwick::core {

namespace {

ostra::LogChannel session_log_info("Core.Session_Impl_", ostra::kLogInfoFlag, 0);
ostra::LogChannel session_log_error("Core.Session_Impl_", ostra::kLogErrorFlag, 0);

constexpr char kCustomerBonusesFile[] = "data/levels-xml/CustomerBonuses.xml";
constexpr int kShopItemsQuantity = 10;  // the bonus kind every shop starts with at level 0

// The session's failure records carry these file and function names, which stay fixed whatever
// this file's layout and the facade's signatures; the line is the calling throw site's.
namespace source {
constexpr char kSessionFile[] = "Core\\Session_Impl_";
constexpr char kAddDebugMoney[] = "ostra::varnwick::core::Session_Impl_::add_debug_money";
constexpr char kAddDebugRespect[] = "ostra::varnwick::core::Session_Impl_::add_debug_respect";
constexpr char kBestResult[] = "ostra::varnwick::core::Session_Impl_::best_result";
constexpr char kBonusesSettings[] = "ostra::varnwick::core::Session_Impl_::bonuses_settings";
constexpr char kChangeMoney[] = "ostra::varnwick::core::Session_Impl_::change_money";
constexpr char kCheckLevelsInvariant[] = "ostra::varnwick::core::Session_Impl_::check_levels_invariant";
constexpr char kCheckShopPrices[] = "ostra::varnwick::core::Session_Impl_::check_shop_prices";
constexpr char kCurrentExpedition[] = "ostra::varnwick::core::Session_Impl_::current_expedition";
constexpr char kLevelDescriptor[] = "ostra::varnwick::core::Session_Impl_::level_descriptor";
constexpr char kPackIdByShopId[] = "ostra::varnwick::core::Session_Impl_::pack_id_by_shop_id";
constexpr char kRespectSettings[] = "ostra::varnwick::core::Session_Impl_::respect_settings";
constexpr char kSetCurrentShop[] = "ostra::varnwick::core::Session_Impl_::set_current_shop";
}  // namespace source

// The default argument is evaluated where the call is written, so the record carries the line of
// the failing check and not one in this helper. A caller that was itself given a line passes it
// on, as player_ does.
[[noreturn]] void throw_session_error(const char* function, const std::string& message,
                                      int line = __builtin_LINE()) {
    ostra::throw_runtime_error({source::kSessionFile, line, function}, message);
}

// The process-wide link between a shop and the items pack that stocks it.
std::map<std::string, std::string>& shop_packs() {
    // Built on first use, so it does not depend on the order in which static objects of different
    // files are constructed. Being shared by the process, it outlives a session, and a later
    // session writes the same four entries again.
    static std::map<std::string, std::string> table;
    return table;
}

}  // namespace

// The state behind the facade, with the operations that need several parts of it at once. The
// facade reads and writes the fields directly where no such work is needed. The destructor is
// virtual because the facade deletes the object through a pointer to this class.
class Session_Impl_ {
public:
    Session_Impl_(Session& owner, ProfilesStore& profiles);
    virtual ~Session_Impl_();

    CampaignPlayer& player_(const char* function, int line = __builtin_LINE()) const;
    void set_profile(ProfilePtr profile);
    void start_campaign_(Profile& profile);
    void set_current_shop(const std::string& shop_id);
    // The shop's bonus settings; MissingDataFile naming the shop's settings file when it is
    // missing, the failure of that file when it does not load, "Attempt to take non-existent
    // bonuses settings" for a shop without any.
    const BonusesSettings& shop_bonuses(const std::string& shop_id) const;
    void stock_and_price_(const std::string& shop_id, CampaignPlayer& player);
    const RespectSettings& respect_settings() const;
    void update(std::uint64_t milliseconds);
    void load_customer_bonuses_();
    void check_levels_invariant_() const;
    void check_shop_prices_() const;
    void save_results();
    ItemDescriptor& listed_item_(const std::string& pack_id, const std::string& id);
    // The file expected to describe the expedition of the last of so many level sets, or of one
    // before it that none describes: its name in the expeditions folder, or the folder's mask.
    std::string missing_expedition_file_(unsigned level_sets) const;
    // The file expected to describe the shop: its name in the shops folder, or the folder's mask.
    std::string shop_file_(const std::string& shop_id) const;

    // The facade that owns this object. The constructor stores the reference without calling
    // through it; stock_and_price_ uses it later to find a shop's pack.
    Session& owner;
    ProfilesStore& profiles;
    // Null while nobody is logged in. It is declared before the tutorial, as current_shop is,
    // because members are constructed in declaration order and both are passed to the tutorial's
    // constructor.
    ProfilePtr profile;
    DescriptorsContainer<LevelDescriptor> levels;
    std::string playing_level;
    std::vector<BestResult> best_results;
    // Whether the next save may turn the file on disk into the previous copy. It starts as the
    // loader answered and returns to true after a successful save, when the file on disk is good
    // again.
    bool results_keep_previous = true;
    bool save_results_at_end = true;
    // Messages about the profiles and the results that loaded with damage, collected once during
    // construction, the profiles' message first.
    std::vector<std::string> load_problems;
    DescriptorsContainer<ItemDescriptor> items;
    DescriptorsContainer<ItemsPackDescriptor> packs;
    std::vector<std::string> game_packs;
    DescriptorsContainer<ExpeditionDescriptor> expeditions;
    DescriptorsContainer<ShopDescriptor> shops;
    RespectsSettings respects;
    // Empty until a shop is entered and again after a reset.
    std::string current_shop;
    TutorialManager tutorial;
    std::shared_ptr<TutorialViewBase> tutorial_view;
    // Whatever object the level stores here, kept without this class knowing its type.
    std::any item_system;
    CustomerBonuses customer_bonuses;
    // The constructor puts a shop's id into this map, missing_bonuses or damaged_bonuses,
    // according to whether its file loaded, was missing or failed; shop_bonuses searches all
    // three.
    std::map<std::string, BonusesSettings> bonuses;
    // The bonus settings files of shops that are missing, by shop id.
    std::map<std::string, std::string> missing_bonuses;
    // The failures of the bonus settings files of shops that are there and do not load, by shop
    // id: the shop is played as without its file, which these name when it is asked for.
    std::map<std::string, DataFileError> damaged_bonuses;
};

// Adds no state or behaviour of its own: it takes over the base constructor and is the type
// SingleSession creates.
class SingleSession_Impl_ : public Session_Impl_ {
public:
    using Session_Impl_::Session_Impl_;
    ~SingleSession_Impl_() override = default;
};

// The descriptor containers are set up first, because the steps of the body read from them. An
// exception that leaves the body means the destructor does not run, so a session refused by a
// check here does not write the results file.
Session_Impl_::Session_Impl_(Session& owner_session, ProfilesStore& store)
    : owner(owner_session),
      profiles(store),
      levels(levels_dir(), kLevelsMask),
      items(items_dir(), kItemsMask),
      packs(items_packs_dir(), kItemsPacksMask),
      expeditions(expeditions_dir(), kExpeditionsMask),
      shops(shops_dir(), kShopsMask),
      respects(levels_dir() + "/respects.xml"),
      tutorial(profile, current_shop) {
    // Pairs "shop-0" with "pack-0" and so on up to "shop-3" with "pack-3". A shop with another id
    // has no pack and cannot be entered.
    for (int n = 0; n < 4; ++n)
        shop_packs()["shop-" + std::to_string(n)] = "pack-" + std::to_string(n);
    load_customer_bonuses_();
    // A bonus file that is missing or does not load must not stop the game from starting, so the
    // outcome is recorded by shop and reported when that shop's bonuses are asked for. Exceptions
    // other than DataFileError still end the construction.
    for (const ShopDescriptor& shop : shops) {
        BonusesSettings settings;
        const std::string file = shops_dir() + "/bonuses-settings-" + shop.descriptor_id() + ".xml";
        try {
            if (settings.load(file))
                bonuses[shop.descriptor_id()] = settings;
            else
                missing_bonuses[shop.descriptor_id()] = file;
        } catch (const DataFileError& failure) {
            damaged_bonuses.emplace(shop.descriptor_id(), failure);
        }
    }
    run_data_validators(packs, items, expeditions, session_log_info);
    check_levels_invariant_();
    check_shop_prices_();
    // Damage to the saved files does not end the construction here: the session goes on with what
    // could be read and keeps the message for load_problems().
    if (!profiles.load_problem().empty())
        load_problems.push_back(profiles.load_problem());
    // Read after the data checks, so a session that those checks refuse has not touched the
    // results. The loader's answer about the previous copy must be kept with the rows, because the
    // next save depends on it.
    BestResultsLoad results = load_best_results_checked(settings::user_path(settings::results_file()));
    best_results = std::move(results.rows);
    results_keep_previous = results.keep_previous_on_save;
    if (!results.problem.empty())
        load_problems.push_back(results.problem);
}

// Writes the results even when nothing was added, unless skip_results_save_at_end() was called.
// The save reports failure by its answer and does not throw, which a destructor relies on.
Session_Impl_::~Session_Impl_() {
    if (save_results_at_end)
        save_results();
}

// After a damaged load the first save leaves the previous copy alone, since that may be the last
// good one. Once a save succeeds the file on disk is whole, so later saves may rotate it again. A
// failed save leaves the flag as it was, and the next attempt is just as careful.
void Session_Impl_::save_results() {
    if (save_best_results(settings::user_path(settings::results_file()), best_results, results_keep_previous))
        results_keep_previous = true;
}

void Session_Impl_::load_customer_bonuses_() {
    // A table that cannot be read is left empty and the game goes on: customers then leave no
    // tips, so the log says which file was missed, as it lies on disk.
    ostra::lark::xml::AttributeMap map;
    // Only opening the table is covered by this block; both of its failure paths log and return
    // with customer_bonuses still empty.
    try {
        if (!data::open_map(map, kCustomerBonusesFile)) {
            session_log_error.record()
                << "The customer bonus table " << platform::resolve_path(kCustomerBonusesFile)
                << " is missing: customers leave no tips" << std::endl;
            return;
        }
    } catch (const std::exception& failure) {
        session_log_error.record() << "The customer bonus table "
                                   << platform::resolve_path(kCustomerBonusesFile) << " cannot be read ("
                                   << failure.what() << "): customers leave no tips" << std::endl;
        return;
    }
    // Runs outside the try block above, so an exception leaving this call ends the construction
    // instead of being logged as an unreadable table.
    data::in_file(kCustomerBonusesFile, [&] {
        // Fills one entry for each pair of kind and mood, keyed by the two indexes. The value's
        // path is the kind's name, then "/@", then the mood's name, so the mood is read as an
        // attribute of the kind's element.
        for (int kind = 0; kind < kCustomerKindsNumber; ++kind)
            for (int mood = 0; mood < kCustomerMoodsNumber; ++mood)
                customer_bonuses[{kind, mood}] = data::get_int(
                    map, std::string(customer_kind_name(kind)) + "/@" + customer_mood_name(mood), 0);
    });
}

void Session_Impl_::check_levels_invariant_() const {
    session_log_info.record() << "Levels invariant check begin" << std::endl;
    session_log_info.record() << "Check of uniqueness of ids of the levels" << std::endl;
    std::set<std::string> ids;
    // insert() answers false in its second part when the id is already in the set, so the second
    // level with the same id is the one that throws. Levels are looked up by id, which needs each
    // id to name one level.
    for (const LevelDescriptor& level : levels)
        if (!ids.insert(level.descriptor_id()).second)
            throw_session_error(source::kCheckLevelsInvariant,
                                "Level's id: " + level.descriptor_id() + " duplicated");
    session_log_info.record() << "Levels invariant check end" << std::endl;
}

// A shop's items are numbered and priced by its price table, so a shop without one is refused
// here rather than failing (or dividing by zero) when the player enters it.
void Session_Impl_::check_shop_prices_() const {
    for (const ShopDescriptor& shop : shops)
        if (shop.generated_items_count() == 0)
            throw_session_error(source::kCheckShopPrices,
                                "Shop's id: " + shop.descriptor_id() + " has no item prices");
}

// The gate for operations that need a logged-in player: having no profile and having a profile
// without a CampaignPlayer end in the same error, under the caller's function name and line. The
// reference does not keep the player alive, so it must not be held across a logout or a change of
// profile.
CampaignPlayer& Session_Impl_::player_(const char* function, int line) const {
    const auto player = profile ? profile->get_property<CampaignPlayer>() : nullptr;
    if (!player)
        throw_session_error(function, "Attempt to take a profile of the non-logged player", line);
    return *player;
}

// Null logs out and returns at once, leaving the last logged name and the tutorial's actions as
// they were. For a real profile, pending actions are cleared first, so that hints raised for one
// player are not recorded for the next. The current shop is not changed here.
void Session_Impl_::set_profile(ProfilePtr p) {
    profile = std::move(p);
    if (!profile)
        return;
    tutorial.clear_actions();
    settings::set_last_logged(profile->name());
    // A profile without a CampaignPlayer counts as new and gets both properties from
    // start_campaign_, which also saves. After this choice the profile has both, which the log
    // lines below and update() rely on.
    if (!profile->has_property<CampaignPlayer>()) {
        start_campaign_(*profile);
    } else if (!profile->has_property<TutorialPlayer>()) {
        // A profile saved without its tutorial state starts the tutorial afresh.
        profile->set_property(std::make_shared<TutorialPlayer>());
    }
    const auto player = profile->get_property<CampaignPlayer>();
    session_log_info.record() << "Printing profile info" << std::endl;
    session_log_info.record() << "Day: " << player->day() << std::endl;
    session_log_info.record() << "Levelset: " << player->levelset() << std::endl;
    session_log_info.record() << "Level: " << player->level() << std::endl;
    session_log_info.record() << "Respect: " << player->respect() << std::endl;
    session_log_info.record() << "Money: " << player->money() << std::endl;
}

// Puts a profile at the start of the campaign from the default settings and saves it at once. Both
// properties are replaced with new objects, so calling it for a profile in play would discard its
// progress.
void Session_Impl_::start_campaign_(Profile& p) {
    p.set_property(std::make_shared<CampaignPlayer>());
    p.set_property(std::make_shared<TutorialPlayer>());
    CampaignPlayer& player = *p.get_property<CampaignPlayer>();
    for (const std::string& pack : settings::default_packs_for_buy())
        player.add_pack_available_for_buy(pack);
    for (const std::string& pack : settings::default_packs_for_game()) {
        player.add_pack_available_for_buy(pack);
        player.set_pack_available_for_game(pack);
    }
    // The order decides the result, as a later state replaces an earlier one: all shops start
    // closed, then the ones for sale are marked, then the opened ones. A shop named in both
    // settings lists ends up opened.
    for (const ShopDescriptor& shop : shops)
        player.set_shop_state(shop.descriptor_id(), ShopState::closed);
    for (const std::string& shop : settings::default_shops_for_buy())
        player.set_shop_state(shop, ShopState::for_sale);
    for (const std::string& shop : settings::default_shops_opened())
        player.set_shop_state(shop, ShopState::opened);
    // The setting is unsigned and money changes are signed 32-bit, so the amount is capped before
    // the cast: 3000000000 becomes 2147483647 instead of turning negative.
    player.change_money(static_cast<std::int32_t>(std::min<unsigned>(settings::default_money(), INT32_MAX)));
    profiles.save();
}

// The player is looked up first, so without one the call throws and the current shop stays as it
// was. The stocking comes before the bonus, and the level 0 bonus for the item quantity is handed
// to the player on each entry, not just the first.
void Session_Impl_::set_current_shop(const std::string& shop_id) {
    CampaignPlayer& player = player_(source::kSetCurrentShop);
    current_shop = shop_id;
    session_log_info.record() << "Current shop set to: " << shop_id << std::endl;
    stock_and_price_(shop_id, player);
    player.buy_bonus(shop_id, shop_bonuses(shop_id).bonus(kShopItemsQuantity, 0));
}

// The two failure maps are searched before the loaded settings so that the error can name the file
// at fault. An id found in none of the three maps, such as the empty one after a reset, gets the
// plain session error.
const BonusesSettings& Session_Impl_::shop_bonuses(const std::string& shop_id) const {
    if (auto missing = missing_bonuses.find(shop_id); missing != missing_bonuses.end())
        OSTRA_REPORT_AND_THROW(MissingDataFile("Attempt to take non-existent bonuses settings of the shop " +
                                                   shop_id + ": " + missing->second + " is missing",
                                               missing->second));
    if (auto damaged = damaged_bonuses.find(shop_id); damaged != damaged_bonuses.end())
        throw_data_file_error(OSTRA_HERE,
                              "Attempt to take non-existent bonuses settings of the shop " + shop_id + ": " +
                                  damaged->second.what(),
                              damaged->second.file(), false);
    auto found = bonuses.find(shop_id);
    if (found == bonuses.end())
        throw_session_error(source::kBonusesSettings, "Attempt to take non-existent bonuses settings");
    return found->second;
}

// The descriptor of an item the pack lists; a missing one names the pack's file, where the
// id has to be mended.
ItemDescriptor& Session_Impl_::listed_item_(const std::string& pack_id, const std::string& id) {
    if (!items.contains(id))
        items.throw_missing(
            OSTRA_HERE,
            "Attempt to take non-existent descriptor: " + id + " (listed in " + packs.file_of(pack_id) + ")",
            id + ".xml");
    return items.descriptor(id);
}

// The folder's descriptors are the level sets' in their order, so one missing file would put the
// next level set's expedition in its place. Where the files are numbered, as the sample numbers
// them from 1 (from 0 where a file 0 is there), the first number of the level sets' none was read
// from names the missing file; otherwise the folder's mask does.
std::string Session_Impl_::missing_expedition_file_(unsigned level_sets) const {
    const std::string numbered = expeditions_dir() + "/expedition-descriptor-";
    const std::set<std::string> files(expeditions.files().begin(), expeditions.files().end());
    const unsigned first = files.count(numbered + "0.xml") ? 0 : 1;
    std::string missing;
    bool any_numbered = false;
    for (unsigned n = first; n < first + level_sets; ++n) {
        // The list of files read holds names with their folder, while the answer is the bare name,
        // so the folder is added for the comparison alone.
        const std::string name = "expedition-descriptor-" + std::to_string(n) + ".xml";
        if (files.count(expeditions_dir() + "/" + name))
            any_numbered = true;
        else if (missing.empty())
            missing = name;
    }
    return any_numbered && !missing.empty() ? missing : kExpeditionsMask;
}

// The game's shops are the four of the packs' map, "shop-0" to "shop-3"; their files match the
// folder's mask. Where every file read is numbered as the shop it describes ("shop-descriptor-<k>.xml"
// holding "shop-<n>", k - n the same for all, as the sample numbers them alike), the file of the
// shop's own number is the one expected to describe it; otherwise the mask names them all.
std::string Session_Impl_::shop_file_(const std::string& shop_id) const {
    const auto number_after = [](const std::string& text, const std::string& stem, const std::string& end,
                                 long& number) {
        // The text must be longer than the stem and the end together, so that there is at least
        // one digit between them and the two cannot overlap.
        if (text.size() <= stem.size() + end.size() || text.compare(0, stem.size(), stem) != 0 ||
            text.compare(text.size() - end.size(), end.size(), end) != 0)
            return false;
        const std::string digits = text.substr(stem.size(), text.size() - stem.size() - end.size());
        // Nine digits give at most 999999999, which fits a 32-bit long, so std::stol cannot throw
        // for being out of range.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        number = std::stol(digits);
        return true;
    };
    const std::string stem = shops_dir() + "/shop-descriptor-";
    long shop = 0;
    if (shops.descriptor_count() == 0 || !number_after(shop_id, "shop-", "", shop))
        return kShopsMask;
    std::set<long> offsets;
    // Relies on files() and get() using the same index for a file and the descriptor read from it.
    for (unsigned i = 0; i < shops.descriptor_count(); ++i) {
        long file = 0;
        long id = 0;
        if (!number_after(shops.files()[i], stem, ".xml", file) ||
            !number_after(shops.get(i).descriptor_id(), "shop-", "", id))
            return kShopsMask;
        // A set keeps equal offsets once, so its size tells whether the files are numbered alike.
        offsets.insert(file - id);
    }
    // The sum can fall below zero: with "shop-descriptor-0.xml" holding "shop-1" the offset is -1,
    // and "shop-0" would need file -1.
    if (offsets.size() != 1 || shop + *offsets.begin() < 0)
        return kShopsMask;
    return "shop-descriptor-" + std::to_string(shop + *offsets.begin()) + ".xml";
}

// Brings the player's lists for the shop in line with its pack, then gives each listed item a
// price. The lookups of pack, shop and price count come first, so a failure there leaves the
// player's lists unchanged.
void Session_Impl_::stock_and_price_(const std::string& shop_id, CampaignPlayer& player) {
    const std::string pack_id = owner.pack_id_by_shop_id(shop_id);
    const ShopDescriptor& shop = shops.descriptor(shop_id);
    if (!packs.contains(pack_id))
        packs.throw_missing(OSTRA_HERE,
                            "Attempt to take non-existent descriptor: " + pack_id + " (the pack of shop " +
                                shop_id + ", " + shops.file_of(shop_id) + ")",
                            pack_id + ".xml");
    const ItemsPackDescriptor& pack = packs.descriptor(pack_id);
    const unsigned prices = shop.generated_items_count();
    // The arithmetic below needs at least one price: with zero, prices - 1 would wrap round to the
    // largest unsigned value.
    if (prices == 0)
        throw_session_error(source::kSetCurrentShop, "Shop's id: " + shop_id + " has no item prices");

    // A shop counts as unvisited when both of the player's lists for it are empty, so one whose
    // items were all removed is stocked again on the next entry.
    if (player.items_available_for_game(shop_id).empty() && player.items_available_for_buy(shop_id).empty()) {
        // First visit. An item the pack lists twice, or with a count above 1, is stocked once:
        // the player's lists hold each item once.
        CampaignPlayer::Ids stock;
        for (const PackItem& item : pack.items()) {
            // Called for its check alone. It covers items with a count of 0 too, and since nothing
            // has been given to the player yet, a missing descriptor stops the stocking before it
            // changes the lists.
            listed_item_(pack_id, item.id);
            if (item.count > 0 && std::find(stock.begin(), stock.end(), item.id) == stock.end())
                stock.push_back(item.id);
        }
        // The order after the shuffle chooses the starting items, because the loop below takes
        // them from the front.
        platform::random_shuffle(stock.begin(), stock.end());
        player.set_items_available_for_buy(shop_id, stock, std::min(prices, pack.n_items()));
        // Capped by the stock's size so that the index stays in range: 5 stocked items with a
        // default of 8 give 5.
        const std::size_t k = std::min<std::size_t>(stock.size(), settings::default_items_number());
        for (std::size_t i = 0; i < k; ++i)
            player.set_item_available_for_game(shop_id, stock[i]);
    }

    CampaignPlayer::Ids all = player.items_available_for_game(shop_id);
    const CampaignPlayer::Ids for_buy = player.items_available_for_buy(shop_id);
    all.insert(all.end(), for_buy.begin(), for_buy.end());
    // A sorted copy, because std::set_difference needs both of its ranges sorted, while the
    // pricing loop goes on using the order of the player's lists.
    CampaignPlayer::Ids sorted = all;
    std::sort(sorted.begin(), sorted.end());
    CampaignPlayer::Ids in_pack;
    for (const PackItem& item : pack.items())
        in_pack.push_back(item.id);
    std::sort(in_pack.begin(), in_pack.end());
    CampaignPlayer::Ids extra;
    // Collects what the player holds and the pack does not list: a, b and d against a pack of a, b
    // and c leaves d. Items the pack lists with a count of 0 are in in_pack as well, so they are
    // not removed.
    std::set_difference(sorted.begin(), sorted.end(), in_pack.begin(), in_pack.end(),
                        std::back_inserter(extra));
    for (const std::string& id : extra)
        session_log_info.record() << "It's necessary to remove item: " << id << std::endl;
    // The removal is saved at once, and the combined list is built again from the player. The old
    // one still holds the removed ids, which the loop below would go on to look up and price.
    if (!extra.empty()) {
        player.remove_items(extra.data(), static_cast<unsigned>(extra.size()));
        profiles.save();
        all = player.items_available_for_game(shop_id);
        const CampaignPlayer::Ids left = player.items_available_for_buy(shop_id);
        all.insert(all.end(), left.begin(), left.end());
    }

    for (const std::string& id : all) {
        ItemDescriptor& item = listed_item_(pack_id, id);
        // The number is the item's index into the shop's prices. The cast turns a negative number
        // into a very large one, so the single comparison with prices catches it along with
        // numbers that are too high.
        auto number = static_cast<std::uint32_t>(player.item_number(id));
        if (number >= prices) {
            // Scales a random value up to 32767 onto the price indexes. With 8 prices, 16383 gives
            // 3.99 and so index 3, while 32767 gives exactly 8, which the next line brings down to
            // 7. The result is stored on the player, so later visits find the same number while
            // the shop has enough prices.
            const double x = platform::rand() / 32767.0 * prices;
            number = std::min(static_cast<std::uint32_t>(x), prices - 1);
            player.set_item_number(id, static_cast<std::int32_t>(number));
        }
        // There is one descriptor for an item id, so these prices replace those set by the shop
        // entered before. Code that reads prices must run after the shop in question was entered.
        item.set_price(shop.buying_item_price(number));
        item.set_selling_price(shop.selling_item_price(number));
    }
}

const RespectSettings& Session_Impl_::respect_settings() const {
    const CampaignPlayer& player = player_(source::kRespectSettings);
    // Whole points of respect choose the settings: 2.9 is looked up as 2.
    return respects.get_respect_settings(static_cast<unsigned>(std::trunc(player.respect())));
}

// The tutorial's clock advances on every call, in seconds (250 becomes 0.25), even with no view or
// player. Pending hints are taken only when there is a view to show them and a player to record
// them; until then they stay pending.
void Session_Impl_::update(std::uint64_t milliseconds) {
    tutorial.update(static_cast<float>(milliseconds) / 1000.0f);
    if (!tutorial_view || tutorial.pending_count() == 0)
        return;
    const auto player = profile ? profile->get_property<TutorialPlayer>() : nullptr;
    if (!player)
        return;  // the hints wait for a player to record them
    // Sized for all pending actions, then cut to the number take_actions says it wrote, so that no
    // empty ids reach the player.
    std::vector<std::string> taken(tutorial.pending_count());
    taken.resize(tutorial.take_actions(taken.data(), static_cast<unsigned>(taken.size())));
    for (const std::string& id : taken)
        player->add(id);
    // Shown after the ids are recorded, so a view that looks at the player's tutorial state finds
    // them there.
    tutorial_view->show();
}

// ---- The facade ----------------------------------------------------------------------------

Session::Session() = default;
Session::Session(Session_Impl_* impl) : impl_(impl) {}
// The facade owns the implementation, and deleting it is what triggers the final save of the best
// results.
Session::~Session() {
    delete impl_;
}
// Takes ownership without deleting a pointer set earlier, so it is meant for a facade that has no
// implementation yet.
void Session::set_impl_(Session_Impl_* impl) {
    impl_ = impl;
}

// The implementation is created in the body, once the base facade it refers to has been
// constructed.
SingleSession::SingleSession(ProfilesStore& profiles) {
    set_impl_(new SingleSession_Impl_(*this, profiles));
}
SingleSession::~SingleSession() = default;

ProfilesStore& Session::profiles() const {
    return impl_->profiles;
}
ProfilePtr Session::profile() const {
    return impl_->profile;
}
bool Session::is_logged_in() const {
    return impl_->profile != nullptr;
}
void Session::set_profile(ProfilePtr profile) {
    impl_->set_profile(std::move(profile));
}
// Drops only this session's hold on the profile, without saving it. The current shop, the playing
// level, the game packs and the level items stay set.
void Session::logout() {
    impl_->profile.reset();
}
std::string Session::last_logged_profile_name() const {
    return settings::last_logged();
}

void Session::change_money(std::int32_t delta) {
    impl_->player_(source::kChangeMoney).change_money(delta);
}
void Session::cheat_add_money() {
    impl_->player_(source::kAddDebugMoney).change_money(1000);
}
void Session::cheat_add_respect() {
    impl_->player_(source::kAddDebugRespect).add_respect(1.0f);
}

const ItemDescriptor& Session::item_descriptor(const std::string& id) const {
    // The implementation is reached through a pointer, so it is not const even in a const method;
    // std::as_const picks the container's read-only lookup.
    return std::as_const(impl_->items).descriptor(id);
}
const ItemsPackDescriptor& Session::pack_descriptor(const std::string& id) const {
    return std::as_const(impl_->packs).descriptor(id);
}
const DescriptorsContainer<LevelDescriptor>& Session::level_descriptors() const {
    return impl_->levels;
}
const LevelDescriptor& Session::level_descriptor(const std::string& id) const {
    // Checked here so that an unknown level is reported as a session failure under this function's
    // name.
    if (!impl_->levels.contains(id))
        throw_session_error(source::kLevelDescriptor, "Attempt to take non-existent level descriptor");
    return std::as_const(impl_->levels).descriptor(id);
}
unsigned Session::shops_count() const {
    return impl_->shops.descriptor_count();
}
const ShopDescriptor& Session::shop_descriptor_at(unsigned index) const {
    return std::as_const(impl_->shops).get(index);
}
const ShopDescriptor& Session::shop_descriptor(const std::string& id) const {
    return std::as_const(impl_->shops).descriptor(id);
}
bool Session::has_shop_descriptor(const std::string& id) const {
    return impl_->shops.contains(id);
}
unsigned Session::expeditions_count() const {
    return impl_->expeditions.descriptor_count();
}
// The campaign asks for the expedition of each level set by its position: one beyond the folder's
// descriptors names the level set and where the expeditions are looked for.
const ExpeditionDescriptor& Session::expedition_descriptor_at(unsigned index) const {
    // The index counts from 0 and the message from 1: index 3 with 3 descriptors reports the
    // expedition of level set 4.
    if (index >= impl_->expeditions.descriptor_count())
        impl_->expeditions.throw_missing(
            OSTRA_HERE,
            "Attempt to take non-existent descriptor: the expedition of level set " +
                std::to_string(index + 1) + " (" + std::to_string(impl_->expeditions.descriptor_count()) +
                " expeditions)",
            impl_->missing_expedition_file_(index + 1));
    return std::as_const(impl_->expeditions).get(index);
}
// The message lists the files read.
void Session::require_expeditions(unsigned level_sets) const {
    // Having more expeditions than level sets is accepted; only a shortage is refused.
    const unsigned count = impl_->expeditions.descriptor_count();
    if (count >= level_sets)
        return;
    std::string read;
    for (const std::string& file : impl_->expeditions.files())
        read += (read.empty() ? "" : ", ") + file;
    impl_->expeditions.throw_missing(
        OSTRA_HERE,
        "Attempt to take non-existent descriptor: an expedition (the levels make " +
            std::to_string(level_sets) + " level sets, each with its expedition; " + std::to_string(count) +
            " read" + (read.empty() ? "" : ": " + read) + ")",
        impl_->missing_expedition_file_(level_sets));
}
// A shop the campaign has, the map shows or a screen asks for without a descriptor.
void Session::throw_missing_shop(const SourceLocation& where, const std::string& message,
                                 const std::string& shop_id) const {
    // The caller passes its own location and message, and this adds the file expected to describe
    // the shop.
    impl_->shops.throw_missing(where, message, impl_->shop_file_(shop_id));
}
const ExpeditionDescriptor& Session::expedition_descriptor(const std::string& id) const {
    return std::as_const(impl_->expeditions).descriptor(id);
}
const ExpeditionDescriptor& Session::current_expedition() const {
    const CampaignPlayer& player = impl_->player_(source::kCurrentExpedition);
    // The player's level set is used as a position counted from 0. A negative value would become a
    // very large index and be refused by the range check.
    return expedition_descriptor_at(static_cast<unsigned>(player.levelset()));
}
std::string Session::pack_id_by_shop_id(const std::string& shop_id) const {
    auto found = shop_packs().find(shop_id);
    if (found == shop_packs().end())
        throw_session_error(source::kPackIdByShopId, "Attempt to take non-existent pack");
    return found->second;
}
// Changes the loaded packs in place for the rest of the session, and nothing here restores the
// removed requests.
void Session::remove_from_packs(unsigned n) {
    for (ItemsPackDescriptor& pack : impl_->packs)
        pack.remove_requests_with_more_tags(n);
}

const std::string& Session::current_shop() const {
    return impl_->current_shop;
}
void Session::set_current_shop(const std::string& shop_id) {
    impl_->set_current_shop(shop_id);
}
// Needs no player. Until a shop is set again, bonuses_settings() looks for an empty id and throws
// unless a shop has that id.
void Session::reset_current_shop() {
    impl_->current_shop.clear();
    session_log_info.record() << "Current shop resetted: " << std::endl;
}
const std::string& Session::playing_level() const {
    return impl_->playing_level;
}
void Session::set_playing_level(const std::string& level_id) {
    impl_->playing_level = level_id;
    session_log_info.record() << "Playing level set to: " << level_id << std::endl;
}
const std::vector<std::string>& Session::game_packs() const {
    return impl_->game_packs;
}
// Appends without looking for the id first, so adding a pack twice lists it twice until the list
// is cleared.
void Session::add_game_pack(const std::string& pack_id) {
    impl_->game_packs.push_back(pack_id);
}
void Session::clear_game_packs() {
    impl_->game_packs.clear();
}
// Empty until set_level_items() is called. A reader has to ask for exactly the type that was
// stored.
const std::any& Session::level_items() const {
    return impl_->item_system;
}
void Session::set_level_items(std::any items) {
    impl_->item_system = std::move(items);
}
const BonusesSettings& Session::bonuses_settings() const {
    return impl_->shop_bonuses(impl_->current_shop);
}
const RespectSettings& Session::respect_settings() const {
    return impl_->respect_settings();
}
const CustomerBonuses& Session::customer_bonuses() const {
    return impl_->customer_bonuses;
}

TutorialManager& Session::tutorial_manager() {
    return impl_->tutorial;
}
void Session::on_game_actions(const TutorialGameAction* actions, unsigned count) {
    impl_->tutorial.on_game_actions(actions, count);
}
void Session::set_tutorial_view(std::shared_ptr<TutorialViewBase> view) {
    impl_->tutorial_view = std::move(view);
}
void Session::reset_tutorial_view() {
    impl_->tutorial_view.reset();
}
// Lets go of the view and the level's items together and leaves the profile, shop and results
// alone.
void Session::reset_transient_state() {
    impl_->tutorial_view.reset();
    impl_->item_system.reset();
}
const std::shared_ptr<TutorialViewBase>& Session::tutorial_view() const {
    return impl_->tutorial_view;
}
void Session::update(std::uint64_t milliseconds) {
    impl_->update(milliseconds);
}

void Session::add_best_result(const BestResult& result) {
    // The core:: prefix is needed because this member has the same name and would hide the free
    // function. The list is ranked and cut at once, so a result that ranks below the limit is gone
    // straight away: with a limit of 10 and ten better rows, the new one is dropped.
    core::add_best_result(impl_->best_results, result, settings::max_best_results());
}
unsigned Session::best_results_count() const {
    return static_cast<unsigned>(impl_->best_results.size());
}
// Valid indexes run from 0 to best_results_count() - 1. The reference points into the list, so it
// must not be kept across add_best_result(), which can move or drop rows.
const BestResult& Session::best_result(unsigned index) const {
    if (index >= impl_->best_results.size())
        throw_session_error(source::kBestResult, "Attempt to take non-existent best result");
    return impl_->best_results[index];
}
const std::vector<std::string>& Session::load_problems() const {
    return impl_->load_problems;
}

// Writes now, without replacing the save at the end of the session. A failure is not returned to
// the caller here.
void Session::save_results() {
    impl_->save_results();
}
// Turns off only the save in the destructor, and for good; an explicit save_results() still
// writes.
void Session::skip_results_save_at_end() {
    impl_->save_results_at_end = false;
}

}  // namespace ostra::varnwick::core
