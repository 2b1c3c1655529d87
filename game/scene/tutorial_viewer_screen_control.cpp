#include "game/scene/tutorial_viewer_screen_control.h"

#include <climits>

#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Graphics.h"
#include "framework/app/positions_path.h"
#include "framework/gui/events.h"
#include "framework/gui/particles.h"
#include "framework/gui/skin.h"
#include "framework/screens/lark_basic_screen.h"
#include "game/core/session.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/order.h"
#include "game/logic/waves.h"
#include "game/scene/item_visual.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

const std::string kBorderEffect = "root/particles/tutorial-input-area";
constexpr float kBorderSpeed = 500.0f;
constexpr int kBeingServed = 2;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
// How long a step shows before a click in its area may end it. A click the player planned before
// the balloon came up (the next place at the counter, say) still reaches the level, but it does
// not take away a hint that was never read.
constexpr float kReadingTime = 1.0f;
// The updates after a step is set up whose time is not reading time: the one it was set up in
// (its time went by before the step came up: the frame before, a screen's loading) and the next
// (its time went on drawing the step's first frame). On a slow machine either may take a second.
constexpr int kUnshownUpdates = 2;

// The first customer being served whose order still wants an item, and the first shop item
// that one of its open requests accepts.
std::shared_ptr<logic::Item> wanted_item(const core::Session& session, logic::Game& game) {
    const std::shared_ptr<logic::ItemSystem> items = logic::level_items(session);
    if (!items || items->empty())
        return nullptr;
    std::vector<std::shared_ptr<logic::Customer>> served(game.waves_manager().present_customers().size());
    served.resize(game.waves_manager().customers_in_state(kBeingServed, served.data(),
                                                          static_cast<unsigned>(served.size())));
    for (const std::shared_ptr<logic::Customer>& customer : served) {
        const logic::CustomerOrder order = customer->order();
        bool open = false;
        for (auto r = order.requests_begin(); r != order.requests_end(); ++r)
            open = open || !r->satisfied();
        if (!open)
            continue;
        for (const std::shared_ptr<logic::Item>& item : *items)
            for (auto r = order.requests_begin(); r != order.requests_end(); ++r)
                if (!r->satisfied() && item->matches(r->tags()))
                    return item;
        return nullptr;
    }
    return nullptr;
}

}  // namespace

struct TutorialViewerScreenControl::Impl {
    ostra::lark::BasicScreen* screen = nullptr;
    bool keys = false;
    IntRect rect;
    std::function<void()> callback;
    ostra::lark::ParticleSystem particles;
    ostra::lark::ParticleEmitter* emitter = nullptr;
    ostra::lark::PositionsPath path;
    ostra::lark::PositionsPathFollower follower{&path};
    ostra::math::Point2<float> emitter_position{0.0f, 0.0f};
    bool item_mode = false;
    std::shared_ptr<logic::Item> item;
    // Seconds of application time the step has been on the screen, and the updates since it was
    // set up (counted up to kUnshownUpdates).
    float shown_for = 0.0f;
    int updates = 0;
    // A press inside the area ends the step at its release: the release then still reaches the
    // level below, in the same dispatch, before the screens change (a button there clicks).
    bool ending = false;
    core::Session* session = nullptr;
    logic::Game* game = nullptr;

    void set_transparent(bool on) {
        if (screen)
            screen->set_input_transparent(on);
    }

    void start_border_effect() {
        particles.remove_all();
        path.clear();
        follower.finish();
        emitter = nullptr;
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        if (w <= 0 || h <= 0)
            return;
        std::vector<IntPoint> points;
        points.reserve(2 * static_cast<std::size_t>(w + h));
        for (int i = rect.left; i < rect.right; ++i)
            points.push_back({i, rect.top});
        for (int j = rect.top; j < rect.bottom; ++j)
            points.push_back({rect.right, j});
        for (int i = rect.right; i > rect.left; --i)
            points.push_back({i, rect.bottom});
        for (int j = rect.bottom; j > rect.top; --j)
            points.push_back({rect.left, j});
        path.append(points.data(), points.size());
        follower.start(false);
        follower.set_speed(kBorderSpeed);
        follower.set_looped(true);
        emitter_position = {follower.x(), follower.y()};
        ostra::lark::ParticleEmitterInfo info;
        if (ostra::lark::ParticleSystem::effect_definition(kBorderEffect, info))
            emitter = particles.add_emitter(info, emitter_position.x, emitter_position.y);
    }

    bool inside(IntPoint p) const {
        if (item_mode) {
            const std::shared_ptr<ItemVisualProperty> visual = item->property<ItemVisualProperty>();
            return visual && visual->hit_test(p);
        }
        return rect.left <= p.x && p.x < rect.right && rect.top <= p.y && p.y < rect.bottom;
    }
};

TutorialViewerScreenControl::TutorialViewerScreenControl(const std::string& skin_path,
                                                         ostra::lark::BasicScreen* screen)
    : ScreenControl(skin_path, screen), impl_(std::make_unique<Impl>()) {
    impl_->screen = screen;
}

TutorialViewerScreenControl::~TutorialViewerScreenControl() = default;

void TutorialViewerScreenControl::set_callback(std::function<void()> callback) {
    impl_->callback = std::move(callback);
}

void TutorialViewerScreenControl::set_level(core::Session* session, logic::Game* game) {
    impl_->session = session;
    impl_->game = game;
}

void TutorialViewerScreenControl::setup_input_area(const std::string& action_path) {
    Impl& d = *impl_;
    ostra::lark::Skin& skin = language_skin();
    d.item_mode = false;
    d.item.reset();
    const std::string box = action_path + "/input-box";
    const ostra::lark::Point p = skin.position(box);
    const ostra::lark::Size s = skin.dimensions(box);
    d.rect = s.width > 0 && s.height > 0 ? IntRect{p.x, p.y, p.x + s.width, p.y + s.height} : IntRect{};
    if (skin.boolean(box, "item_from_shop", false) && d.session && d.game) {
        // Without an item the order wants, the step keeps its skin rectangle.
        if (std::shared_ptr<logic::Item> item = wanted_item(*d.session, *d.game)) {
            if (const std::shared_ptr<ItemVisualProperty> visual = item->property<ItemVisualProperty>()) {
                const logic::Point2f at = item->position();
                const int left = static_cast<int>(at.x), top = static_cast<int>(at.y);
                const int w = visual->picture() ? visual->picture()->GetWidth() : 0;
                const int h = visual->picture() ? visual->picture()->GetHeight() : 0;
                d.rect = {left, top, left + w, top + h};
                d.item = std::move(item);
                d.item_mode = true;
            }
        }
    }
    const ostra::lark::Point close = skin.position(action_path + "/close-button");
    d.keys = close.x != 0 || close.y != 0;
    d.shown_for = 0.0f;
    d.updates = 0;
    d.ending = false;
    d.set_transparent(false);
    d.start_border_effect();
}

void TutorialViewerScreenControl::update_effects(float dt) {
    Impl& d = *impl_;
    if (d.updates < kUnshownUpdates)
        ++d.updates;
    else
        d.shown_for += dt;
    d.particles.update(dt);
    d.follower.update(dt);
    // An effect with a lifetime dies and is freed by its system; its address is not touched then.
    if (d.emitter && d.particles.find_emitter(d.emitter) < 0)
        d.emitter = nullptr;
    if (d.emitter && !d.follower.is_finished()) {
        d.emitter_position = {d.follower.x(), d.follower.y()};
        d.emitter->set_position(d.emitter_position.x, d.emitter_position.y, false);
    }
}

ostra::lark::EventInterest TutorialViewerScreenControl::wants_event(const ostra::lark::events::Event&) {
    return true;
}

ostra::lark::EventHandled TutorialViewerScreenControl::handle_event(const ostra::lark::events::Event& event) {
    Impl& d = *impl_;
    IntPoint point{INT_MIN, INT_MIN};
    bool press = false, release = false;
    if (const auto* move = dynamic_cast<const ostra::lark::PositionEvent*>(&event)) {
        point = {move->position().x, move->position().y};
    } else if (const auto* down = dynamic_cast<const ostra::lark::SelectPressEvent*>(&event)) {
        point = {down->position().x, down->position().y};
        press = true;
    } else if (const auto* up = dynamic_cast<const ostra::lark::SelectReleaseEvent*>(&event)) {
        point = {up->position().x, up->position().y};
        release = true;
    } else if (const auto* key = dynamic_cast<const ostra::lark::KeyPressEvent*>(&event)) {
        // The key advances the tutorial and then takes the outside path: it never reaches the
        // level.
        if (d.keys && (key->key_code() == kEnter || key->key_code() == kEscape) && d.callback)
            d.callback();
    }
    // The step a press ended is left at its release, wherever that comes.
    const bool end_step = release && d.ending;
    if (release)
        d.ending = false;
    const bool inside = point.x != INT_MIN && d.inside(point);
    d.set_transparent(inside);
    if (press)
        d.ending = inside && d.shown_for >= kReadingTime;
    if (end_step && d.callback)
        d.callback();
    // Outside the area nothing reaches the level.
    return !inside;
}

void TutorialViewerScreenControl::on_draw(Lark::Graphics* g) {
    if (!g)
        return;
    const IntRect& r = impl_->rect;
    if (Lark::DrawRecord::Enabled() && r.right > r.left && r.bottom > r.top) {
        // The screen check finds a balloon over the place its hint asks the player to click.
        Lark::DrawRecordEntry entry;
        entry.mKind = "hint-area";
        entry.mInk = entry.mBox =
            Lark::Rect(r.left + static_cast<int>(g->GetTransX()), r.top + static_cast<int>(g->GetTransY()),
                       r.right - r.left, r.bottom - r.top);
        entry.mClip = g->GetClipRect();
        entry.mDetail = impl_->item_mode ? "goods" : "rectangle";
        Lark::DrawRecord::Add(g, std::move(entry));
    }
    impl_->particles.draw(*g);
}

IntRect TutorialViewerScreenControl::input_rect() const {
    return impl_->rect;
}

bool TutorialViewerScreenControl::accepts_keys() const {
    return impl_->keys;
}

bool TutorialViewerScreenControl::item_mode() const {
    return impl_->item_mode;
}

const std::shared_ptr<logic::Item>& TutorialViewerScreenControl::target_item() const {
    return impl_->item;
}

std::vector<ostra::math::Point2<int>> TutorialViewerScreenControl::border_points() const {
    return impl_->path.points();
}

ostra::lark::ParticleSystem& TutorialViewerScreenControl::particles() {
    return impl_->particles;
}

bool TutorialViewerScreenControl::has_border_emitter() const {
    return impl_->emitter != nullptr;
}

ostra::math::Point2<float> TutorialViewerScreenControl::border_emitter_position() const {
    return impl_->emitter_position;
}

}  // namespace ostra::varnwick::gui
