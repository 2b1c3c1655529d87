#include "game/scene/bonuses_renderer.h"

#include <map>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/foundation/text.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/skin.h"
#include "game/core/campaign_player.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/logic/bonus.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel g_bonuses_log("Varnwick.BonusesRenderer", ostra::kLogInfoFlag, 0);

const std::string kImages = "root/bonuses/bonus-images/";

// The location the construction error is reported with, as the game's error reports name it.
constexpr ostra::SourceLocation kNoVisibility{"Gui\\BonusesRenderer", 141,
                                              "ostra::varnwick::gui::BonusesRenderer::BonusesRenderer"};

}  // namespace

struct BonusesRenderer::Impl {
    struct Spot {
        int kind = 0;
        boost::shared_ptr<Lark::Image> image;
        IntPoint position;
    };
    core::Session* session = nullptr;
    // By drawing level: kinds of equal level share one entry, the later kind's.
    std::map<int, Spot> spots;
};

BonusesRenderer::BonusesRenderer(core::Session& session, std::function<bool(int kind)> visible)
    : BasicRenderer(10), impl_(std::make_unique<Impl>()) {
    if (!visible)
        ostra::throw_runtime_error(kNoVisibility, "BonusRenderer cannot detect bonus visibility");
    impl_->session = &session;
    const std::shared_ptr<core::CampaignPlayer> campaign =
        session.profile()->get_property<core::CampaignPlayer>();
    session.bonuses_settings();  // fails for a shop without bonus settings
    const std::string& shop = session.current_shop();
    ostra::lark::Skin& skin = common_skin();
    for (int kind = logic::bonus::kCoffeeDevice; kind <= logic::bonus::kCarpet; ++kind) {
        if (!visible(kind))
            continue;
        const std::int32_t upgrade = campaign->bonus_level(shop, kind);
        const std::string base = kImages + logic::bonus::name_of(kind);
        const std::string ingame = base + "-ingame";
        ostra::Substitutions substitutions;
        // Without an upgrade the number is -1, written as its unsigned 32-bit value.
        substitutions.set("%upgrade-number%", static_cast<unsigned int>(upgrade));
        substitutions.set("%shop-id%", shop);
        Impl::Spot spot;
        spot.kind = kind;
        // The floor's picture of a bought upgrade, where the skin names one; a bonus without its
        // upgrade bought has none: its own picture stands.
        spot.image = upgrade >= 0 ? skin.image_from_path_attribute(ingame, substitutions)
                                  : skin.optional_image_from_path_attribute(ingame, substitutions);
        ostra::lark::Point place;
        if (spot.image) {
            place = skin.position(ingame + "/" + shop);
        } else {
            spot.image = skin.image_from_path_attribute(base, substitutions);
            place = skin.position(base + "/" + shop);
        }
        const int w = spot.image ? spot.image->GetWidth() : 0, h = spot.image ? spot.image->GetHeight() : 0;
        spot.position = {place.x - w / 2, place.y - h / 2};
        impl_->spots[skin.int_variator(base, "level")] = spot;
    }
}

BonusesRenderer::~BonusesRenderer() = default;

std::vector<BonusesRenderer::Entry> BonusesRenderer::entries() const {
    std::vector<Entry> out;
    for (const auto& [level, spot] : impl_->spots)
        out.push_back({spot.kind, spot.position});
    return out;
}

void BonusesRenderer::draw(Lark::Graphics& g) {
    for (const auto& [level, spot] : impl_->spots) {
        if (spot.image)
            g.DrawImage(spot.image.get(), spot.position.x, spot.position.y);
    }
}

}  // namespace ostra::varnwick::gui
