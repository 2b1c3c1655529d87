// A small game-data tree for session tests: nine items a-i, pack-0 bringing them, shop-0 with
// six price pairs (pair j is 10 + j to buy and 20 + j to sell) and its base upgrade, and the
// configuration pointing the session at it. Results go to a per-test user folder. LoggedInSession
// adds a session over the tree with a fresh player logged in and shop-0 current.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/properties/config_registry.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "game/core/session_settings.h"
#include "tests/game/core/data_fixture.h"

namespace varnwick_test {

class SessionData {
public:
    SessionData() {
        for (char c = 'a'; c <= 'i'; ++c)
            xml("items/" + std::string(1, c) + ".xml",
                "<item id=\"" + std::string(1, c) + "\" tags=\"t" + c + "\"/>");
        pack("a b c d e f g h i");
        std::string prices;
        for (int j = 0; j < 6; ++j)
            prices += " generated-" + std::to_string(j) + "=\"" + std::to_string(10 + j) + ";" +
                      std::to_string(20 + j) + "\"";
        shop("shop-0", prices);
        xml("shops/bonuses-settings-shop-0.xml",
            "<shop_items_quantity><upgrade-0 price=\"0\" max_shop_items=\"8\" inc_respect=\"0.5\"/>"
            "</shop_items_quantity>");
        std::filesystem::create_directories(path("levels"));
        std::filesystem::create_directories(path("expeditions"));
        // The application's configuration starts afresh (what an earlier test of the process set
        // goes): loading no file empties it, and sync_all() below brings the defaults back.
        auto& config = ostra::lark::ConfigRegistry::application();
        config.load(nullptr);
        config.set_string("levels/@dir", path("levels"));
        config.set_string("items/@dir", path("items"));
        config.set_string("items_packs/@dir", path("packs"));
        config.set_string("expeditions/@dir", path("expeditions"));
        config.set_string("shops/@dir", path("shops"));
        ostra::varnwick::core::settings::set_user_folder(path("user"));
        ostra::lark::ConfigRegistry::application().sync_all();
    }

    // pack-0 with the ids (a count of 1 each unless given as id:count).
    void pack(const std::string& ids) {
        std::string items;
        int n = 0;
        std::string id;
        auto add = [&] {
            if (id.empty())
                return;
            const auto colon = id.find(':');
            const std::string count = colon == std::string::npos ? "1" : id.substr(colon + 1);
            items += "<item-" + std::to_string(n++) + " id=\"" + id.substr(0, colon) + "\" count=\"" + count +
                     "\"/>";
            id.clear();
        };
        for (char c : ids) {
            if (c == ' ')
                add();
            else
                id += c;
        }
        add();
        xml("packs/pack-0.xml",
            "<pack id=\"pack-0\" price=\"0\"><items>" + items + "</items><requests size=\"0\"/></pack>");
    }
    void shop(const std::string& id, const std::string& prices) {
        xml("shops/shop-descriptor-" + id + ".xml",
            "<shop id=\"" + id +
                "\"><settings price=\"0\" n_slots=\"3\" available_packs=\"pack-0\" "
                "available_customers=\"boy\"/><items" +
                prices + "/></shop>");
    }
    void xml(const std::string& name, const std::string& body) { folder_.xml(name, body); }
    std::string path(const std::string& name) const { return folder_.path(name); }

private:
    DataFolder folder_;
};

// The tree's session with the profile "Anna" logged in (the new campaign's defaults) and shop-0
// current, stocked and priced. The application configuration starts afresh with it.
class LoggedInSession {
public:
    LoggedInSession() : store_(data_.path("user/profiles.dat")), session_(store_) {
        store_.add(std::make_shared<ostra::varnwick::core::Profile>("Anna"));
        session_.set_profile(store_.profile("Anna"));
        session_.set_current_shop("shop-0");
    }

    ostra::varnwick::core::Session& session() { return session_; }
    SessionData& data() { return data_; }

private:
    // Declared in this order so that the session and the store, which save into the tree when
    // they go, go first.
    SessionData data_;
    ostra::varnwick::core::ProfilesStore store_;
    ostra::varnwick::core::SingleSession session_;
};

}  // namespace varnwick_test
