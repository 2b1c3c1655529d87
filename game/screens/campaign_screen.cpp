/*
 * Runs the campaign map by rebuilding it from the saved campaign each time the screen is shown.
 * The constructor makes the parts that stay for the screen's life (menu, day, money style,
 * animation spots), and on_show calls refresh, which drops the old shop and expedition buttons and
 * makes new ones. Clicks lead from there to the shop information, the shop, the active items or
 * the confirmation dialog, which are pushed on the host's screen stack. Each step, calculate
 * advances the shared particle system and the animation spots and asks for a redraw only when one
 * of them changed.
 */
#include "game/screens/campaign_screen.h"

#include <limits>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/properties/config_value.h"
#include "engine/graphics/Image.h"
#include "engine/widgets/WidgetHost.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/buttons.h"
#include "framework/gui/particles.h"
#include "framework/gui/spots.h"
#include "framework/gui/statics.h"
#include "game/app/game_screens_context.h"
#include "game/app/screen_table.h"
#include "game/campaign/campaign_actions.h"
#include "game/campaign/campaign_rules.h"
#include "game/campaign/screen_skin.h"
#include "game/core/campaign_player.h"
#include "game/core/data_folders.h"
#include "game/core/descriptors_container.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"
#include "game/scene/scene_spots.h"
#include "game/screens/confirm_expedition_screen.h"
#include "game/screens/decorative_animation_queue.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kCampaignRoot[] = "root/campaign";
constexpr char kForSaleEffect[] = "root/particles/shop-available-for-buy";

// Both limits are read when an Impl is constructed and handed to its queue, so a changed value
// reaches the next map screen, not one that is already open.
ostra::lark::ConfigValueReadOnly<float> animation_time_min("campaign/@random_animation_time_min", 2.0f);
ostra::lark::ConfigValueReadOnly<float> animation_time_max("campaign/@random_animation_time_max", 3.0f);
ostra::LogChannel log_campaign("Varnwick.CampaignScreen", ostra::kLogInfoFlag, 0);

// The relative part brings its own leading slash: "/menu" becomes "root/campaign/menu".
std::string campaign_at(const std::string& relative) {
    return std::string(kCampaignRoot) + relative;
}

}  // namespace

// Holds the state of the map and the handlers behind its buttons. Member order matters in both
// directions: session comes before respect, whose initializer takes its address, and particles
// comes before overlay, whose draw handler reads it, so the overlay is destroyed first.
struct CampaignScreen::Impl {
    CampaignScreen& screen;
    GameScreensContext& context;
    core::Session& session;
    std::vector<std::unique_ptr<ostra::lark::ImagePushButton>> shop_buttons;
    // Counts the effects started since the last clear_offers, not the live emitters: emitters of
    // earlier offers may still be fading out in the particle system.
    unsigned effect_requests = 0;
    std::unique_ptr<ostra::lark::ImagePushButton> menu;
    std::unique_ptr<ostra::lark::StaticString> day_caption;
    std::unique_ptr<ostra::lark::StaticString> day_value;
    ostra::lark::ParticleSystem particles;
    std::unique_ptr<ostra::lark::FakeDrawingControl> overlay;
    RespectSpot respect{&session, campaign_at("/respect-spot")};
    ostra::lark::StringSpot money;
    int levelset_shown = std::numeric_limits<int>::max();
    std::unique_ptr<ostra::lark::ImagePushButton> expedition;
    // Stays set when refresh makes no expedition button, so the button's pointer, not this id,
    // tells whether an expedition is on offer.
    std::string expedition_id;
    std::vector<std::unique_ptr<ostra::lark::AnimationSpot>> spots;
    DecorativeAnimationQueue queue{animation_time_min.value(), animation_time_max.value()};

    Impl(CampaignScreen& owner, GameScreensContext& c) : screen(owner), context(c), session(*c.session) {}

    ostra::lark::Control& root() const { return screen.control(); }
    core::CampaignPlayer& campaign() const { return campaign_of(session); }
    const ScreenTable& table() const { return screen.screen_table(); }
    gui::ScreenSystem& system() const { return screen.get_screen_system(); }

    // Starts the effect at the button's centre: a button at x 100 with width 60 gets it at x 130.
    // The overlay lies at 0,0 with the root's size, so positions of the root's children serve as
    // particle coordinates unchanged. The button must already have its place and size from the
    // skin.
    void start_effect_over(const ostra::lark::Control& button) {
        const ostra::lark::Point p = button.get_position();
        const ostra::lark::Size s = button.get_dimensions();
        particles.start_effect_at(kForSaleEffect, p.x + s.width / 2, p.y + s.height / 2);
        ++effect_requests;
    }

    // The offers' effects stop emitting and fade out with their last particles. Every emitter of
    // the screen's system is an offer's; the system frees an emitter as soon as it dies (an empty
    // effect from a missing definition file dies at its first step), so none is kept by address.
    void clear_offers() {
        // The buttons vanish at once while the particles fade, and the counter returns to zero
        // without waiting for them, so it describes the coming rebuild alone.
        expedition.reset();
        shop_buttons.clear();
        for (int i = 0; i < particles.emitter_count(); ++i)
            particles.emitter(i)->stop(false);
        effect_requests = 0;
    }

    void update_money() { detail::set_fitted_text(money, detail::decimal(campaign().money())); }

    // Checks the campaign against the descriptors in both directions before making a button: there
    // must be a shop at all, and each shop id the campaign knows needs a descriptor. The loop
    // below walks the descriptors, so without the second check a shop lacking one would be passed
    // over silently.
    void create_shop_buttons() {
        // A map without shops leaves the player nothing to do: the campaign ends with the reason.
        if (session.shops_count() == 0)
            session.throw_missing_shop(OSTRA_HERE, "No shop descriptor for the campaign map", "");
        // A shop of the campaign without its descriptor would vanish from the map.
        for (const std::string& id : campaign().shop_ids())
            if (!session.has_shop_descriptor(id))
                session.throw_missing_shop(OSTRA_HERE,
                                           "Attempt to take non-existent descriptor: the shop " + id, id);
        for (unsigned i = 0; i < session.shops_count(); ++i) {
            const std::string id = session.shop_descriptor_at(i).descriptor_id();
            const ShopOffer offer = shop_offer(campaign().get_shop_state(id));
            // A shop that is not on offer gets no button, so the button count can be lower than
            // the number of shops and an index into shop_buttons is not a descriptor index.
            if (offer == ShopOffer::none)
                continue;
            auto button = std::make_unique<ostra::lark::ImagePushButton>(
                &root(), campaign_at("/shop-buttons/" + id), ostra::lark::kLangPropertyManagerId);
            // The id is captured by value because the loop's string ends with this pass, while the
            // handler lives as long as the button.
            button->set_on_click([this, id] { on_shop_button(id); });
            create_tooltip(*button, detail::skin_text(campaign_at("/" + id)));
            if (offer == ShopOffer::button_with_effect)
                start_effect_over(*button);
            shop_buttons.push_back(std::move(button));
        }
    }

    // Makes the overlay anew so that it becomes the root's last child and its particles are
    // painted over the buttons made before it. Call it again after adding a button, or that button
    // covers the particles. The old overlay is destroyed before the new one is made, so two never
    // draw the same particles.
    void replace_overlay() {
        overlay.reset();
        overlay = std::make_unique<ostra::lark::FakeDrawingControl>(&root());
        overlay->set_draw_handler([this](Lark::Graphics* g) { particles.draw(*g); });
        overlay->set_position(ostra::lark::Point{0, 0});
        overlay->set_dimensions(root().get_dimensions());
    }

    // Ends in one of three ways: the campaign has just been finished and the greeting opens, it
    // was finished earlier and the map shows only the shops, or the expedition button is made and
    // perhaps its dialog opened. The offers are cleared first, since the shop buttons and effects
    // are added to what is there.
    void refresh() {
        clear_offers();
        core::CampaignPlayer& player = campaign();
        day_value->set_text(detail::decimal(player.day()));
        update_money();
        create_shop_buttons();
        // The particles of the offers are drawn by an overlay above the buttons; every rebuild
        // makes one, so that a screen opened after the campaign ended draws them too.
        replace_overlay();

        const int levelset = player.levelset();
        levelset_shown = levelset;
        // Each level set's expedition is the one at its place: with one missing, the map would
        // offer another in its place.
        require_expeditions(session);
        // The level set is a zero-based index here: level set 0 takes the first expedition.
        const core::ExpeditionDescriptor& descriptor =
            session.expedition_descriptor_at(static_cast<unsigned>(levelset));
        expedition_id = descriptor.descriptor_id();
        // With the zero-based index, 1 means that the first level set lies behind the player.
        if (levelset == 1)
            session.tutorial_manager().add_action("first-expedition-complete");
        // True for the last expedition once it is completed: with 5 expeditions, level set 4 gives
        // 4 + 1 == 5. The last condition lets the greeting appear once, because the flag is set
        // just below and later rebuilds leave at the next check instead.
        if (static_cast<unsigned>(levelset) + 1 == session.expeditions_count() &&
            player.expedition_state(expedition_id) == core::LevelState::completed && !player.is_game_over()) {
            player.set_game_over();
            // Saved at once: otherwise a run that ends before the next save shows the greeting again.
            session.profiles().save();
            push_modal_screen(context.host->screen_stack(),
                              table().greeting(system(), "root/game-over", [this] { context.close_top(); }));
            return;
        }
        if (player.is_game_over())
            return;
        expedition = std::make_unique<ostra::lark::ImagePushButton>(
            &root(), campaign_at("/expedition-buttons/" + expedition_id),
            ostra::lark::kLangPropertyManagerId);
        // The handler keeps its own copy of the id, since the member is overwritten by the next
        // refresh.
        const std::string id = expedition_id;
        expedition->set_on_click([this, id] { on_expedition_button(id, false); });
        start_effect_over(*expedition);
        // The overlay stays the topmost child.
        replace_overlay();
        // With the expedition already equipped, the dialog opens without a click. This comes last
        // because it puts another screen over the map, which must be complete by then.
        if (player.is_expedition_equipped(id))
            on_expedition_button(id, true);
    }

    // Reads the shop's state at the moment of the click, not the offer found at the last rebuild.
    // A shop for sale leads to its information with a buy handler; in any other state the shop
    // opens directly.
    void on_shop_button(const std::string& id) {
        if (campaign().get_shop_state(id) == core::ShopState::for_sale) {
            push_modal_screen(context.host->screen_stack(), table().shop_information(
                                                                system(), id, [this, id] { on_buy_shop(id); },
                                                                [this] { context.close_top(); }));
            return;
        }
        // The shop screen is made without an id, so the session must name the current shop before
        // the screen is created.
        session.set_current_shop(id);
        push_screen(context.host->screen_stack(), table().shop(system()));
    }

    // Reached from the shop information, which is still on top. It has to be closed before the
    // shop is pushed, because close_top acts on whatever is uppermost and would otherwise close
    // the new shop.
    void on_buy_shop(const std::string& id) {
        buy_shop(session, id);
        context.close_top();
        session.set_current_shop(id);
        push_screen(context.host->screen_stack(), table().shop(system()));
    }

    // Serves both the click and the opening by refresh. An equipped expedition gets the
    // confirmation dialog; one not yet equipped sends a clicking player to the active items, and
    // an automatic call then does nothing.
    void on_expedition_button(const std::string& id, bool automatic) {
        if (campaign().is_expedition_equipped(id)) {
            // A dialog that could not be made is not offered again by itself: the error notice's
            // OK comes back to this map. The expedition's button still opens it.
            if (automatic && context.failed_expedition_dialogs.count(id) != 0)
                return;
            // If the dialog cannot be made, this call records the expedition in
            // failed_expedition_dialogs and throws on, which is what the check above relies on at
            // the next rebuild.
            push_confirm_expedition(
                context, session.expedition_descriptor(id), [this] { on_expedition_confirmed(); },
                [this] { context.close_top(); });
        } else if (!automatic) {
            push_screen(context.host->screen_stack(), table().active_items(system()));
        }
    }

    // Closes the confirmation first, so that the expedition lies directly over the map and its own
    // closing callback returns there.
    void on_expedition_confirmed() {
        context.close_top();
        push_screen(context.host->screen_stack(),
                    table().expedition(system(), [this] { context.close_top(); }));
    }

    // Reads the spots from the skin as spot-0 up to spot-(n_spots - 1); without n_spots there are
    // none. A spot whose image is missing is still kept, only without an animation.
    void create_animation_spots() {
        const int n = detail::skin_int(campaign_at("/animation-spots"), "n_spots", 0);
        for (int i = 0; i < n; ++i) {
            const std::string path = campaign_at("/animation-spots/spot-" + std::to_string(i));
            auto spot = std::make_unique<ostra::lark::AnimationSpot>();
            const int rows = detail::skin_int(path, "n_rows", 1);
            if (auto image = detail::skin_image(path, true)) {
                // The frames are stacked in one column, one per row. A zero or negative count from
                // the skin is taken as a single frame.
                image->mNumRows = rows > 0 ? rows : 1;
                image->mNumCols = 1;
                spot->set_animation(image);
            }
            spot->set_loop(detail::skin_bool(path, "loop", false));
            const float fps = detail::skin_float(path, "fps", 0.0f);
            // Turns frames per second into the length of one pass: 12 rows at 8 fps play for 1.5
            // seconds. A missing or zero fps leaves the spot's own play time and avoids a division
            // by zero.
            if (fps > 0.0f)
                spot->set_play_time(static_cast<float>(rows) / fps);
            spot->seek(detail::skin_float(path, "start_time", 0.0f));
            // A spot that does not loop stays visible after its pass, so the decoration does not
            // disappear from the map while it waits to be played again.
            spot->set_hide_when_stopped(false);
            spot->play();
            const ostra::lark::Point p = detail::skin_position(path, true);
            spot->set_exact_position(static_cast<float>(p.x), static_cast<float>(p.y));
            spots.push_back(std::move(spot));
        }
    }

    // True when a spot shows another frame.
    bool update_animation_spots(float dt) {
        // The views are built anew on each call and point at the spots themselves. The list of
        // spots is filled only in the constructor, so these pointers hold throughout the update.
        std::vector<DecorativeAnimationQueue::Spot> views;
        views.reserve(spots.size());
        for (const auto& spot : spots) {
            ostra::lark::AnimationSpot* s = spot.get();
            views.push_back({s->is_looped(), [s] { return s->is_playing(); },
                             [s] {
                                 s->seek(0.0f);
                                 s->play();
                             }});
        }
        // The queue runs before the spots are advanced, so a spot it restarts already moves in
        // this same step.
        queue.update(dt, views);
        bool changed = false;
        // The update stands left of the || on purpose: the other way round, the first changed spot
        // would keep the rest from being advanced.
        for (const auto& spot : spots)
            changed = spot->update(dt) || changed;
        return changed;
    }
};

// Makes no offers: shop buttons, expedition and overlay first appear with on_show. The tutorial
// viewer is installed here, before on_show adds the map's tutorial actions.
CampaignScreen::CampaignScreen(GameScreensContext& context)
    : gui::BasicScreen(context.host->game_screens(), kCampaignRoot),
      impl_(std::make_unique<Impl>(*this, context)) {
    Impl& d = *impl_;
    d.menu = std::make_unique<ostra::lark::ImagePushButton>(&control(), campaign_at("/menu"),
                                                            ostra::lark::kLangPropertyManagerId);
    d.day_caption = std::make_unique<ostra::lark::StaticString>(&control(), campaign_at("/day-string"));
    d.day_value = std::make_unique<ostra::lark::StaticString>(&control(), campaign_at("/day-value"));
    d.menu->set_on_click([this] { impl_->context.close_top(); });
    create_tooltip(*d.menu, detail::skin_text(campaign_at("/back")));
    d.day_caption->set_text(detail::skin_text(campaign_at("/day")));
    d.day_caption->set_centered();
    d.day_value->set_centered();
    detail::style_string_spot(d.money, campaign_at("/money"));
    d.money.set_centered();
    context.host->install_tutorial_viewer(*context.session);
    d.create_animation_spots();
}

// Removes the buttons and the overlay while the rest of Impl still exists, as their handlers refer
// to it and the overlay draws from its particle system.
CampaignScreen::~CampaignScreen() {
    impl_->clear_offers();
    impl_->overlay.reset();
}

std::shared_ptr<ostra::lark::GrmLoadingScreen> CampaignScreen::make_loading_screen() {
    return nullptr;
}

// The current shop is reset before the rebuild, so coming back from a shop leaves none selected.
// The refresh is last because it can itself open the greeting or the confirmation over the map.
void CampaignScreen::on_show() {
    gui::BasicScreen::on_show();
    for (const char* action : {"campaign-activated", "campaign-players-money", "campaign-players-respect",
                               "expedition-available", "campaign-first-shop"})
        impl_->session.tutorial_manager().add_action(action);
    impl_->session.reset_current_shop();
    impl_->refresh();
}

void CampaignScreen::calculate() {
    gui::BasicScreen::calculate();
    const float dt = impl_->context.step_seconds();
    bool changed = impl_->particles.update(dt);
    impl_->respect.update(dt);
    // The call comes before the || so that the spots advance even when the particles have already
    // asked for a redraw.
    changed = impl_->update_animation_spots(dt) || changed;
    // The lanterns and the particles are drawn by the screen itself.
    if (changed)
        control().mark_dirty();
    // Asks the host for an update in time for each spot's next frame; a negative time means there
    // is none to wait for.
    for (const auto& spot : impl_->spots)
        if (const int ms = spot->ms_to_next_change(); ms >= 0)
            Lark::GetWidgetHost()->UpdateWithin(ms);
}

void CampaignScreen::on_escape() {
    impl_->session.reset_tutorial_view();
    impl_->context.close_top();
}

// Paints only the spots, which are not controls; the buttons, day texts and particle overlay are
// children of the root. Animation spots are drawn in skin order, so a later one covers an earlier
// one where they overlap.
void CampaignScreen::on_draw(Lark::Graphics& g) {
    impl_->respect.draw(&g);
    impl_->money.draw(&g);
    ostra::lark::note_counter(&g, impl_->money, "money");
    for (const auto& spot : impl_->spots)
        spot->draw(&g);
}

// Works on the id alone and does not require that the shop has a button on the map.
void CampaignScreen::click_shop(const std::string& shop_id) {
    impl_->on_shop_button(shop_id);
}
// Does nothing while there is no expedition button, as after the campaign has ended or before the
// map was first shown.
void CampaignScreen::click_expedition() {
    if (impl_->expedition)
        impl_->on_expedition_button(impl_->expedition_id, false);
}
unsigned CampaignScreen::shop_button_count() const {
    return static_cast<unsigned>(impl_->shop_buttons.size());
}
// Includes the expedition's effect: two shops with an effect and an expedition button give 3.
unsigned CampaignScreen::running_effect_count() const {
    return impl_->effect_requests;
}
bool CampaignScreen::has_expedition_button() const {
    return impl_->expedition != nullptr;
}
bool CampaignScreen::has_particle_overlay() const {
    return impl_->overlay != nullptr;
}

std::shared_ptr<CampaignScreen> create_campaign_screen(GameScreensContext& context) {
    return std::make_shared<CampaignScreen>(context);
}

}  // namespace ostra::varnwick::gui
