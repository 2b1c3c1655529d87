/*
 * Small controls that lie over whole screens: a particle trail behind the cursor, keyboard cheats,
 * a screen that waits for a click or Space, and a bonus picture with respect stars. The first
 * three name the events they want in wants_event and act on them in handle_event, where the return
 * value says whether the event was used up. The cursor control also depends on time: position
 * events start its emission, and update stops it once the pointer rests.
 */
#include "game/controls/screen_controls.h"

#include <boost/make_shared.hpp>

#include "framework/gui/particles.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/core/session.h"
#include "game/scene/scene_spots.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

constexpr int kKeyControl = 17;
constexpr int kKeyF10 = 121;
constexpr int kKeyF11 = 122;
const std::string kCursorEffect = "root/particles/cursor";
// Seconds the cursor's trail goes on emitting after the pointer's last move: longer than the
// pause between two motion reports of a pointer moved slowly, so that its trail stays whole.
constexpr float kTrailLinger = 0.1f;
const std::string kDummyBonusPath = "root/dummy-bonus";

// Null when the event is of another type; an event derived from T matches too.
template <class T>
const T* event_as(const ostra::lark::events::Event& event) {
    return dynamic_cast<const T*>(&event);
}

}  // namespace

// ---- CursorControl -----------------------------------------------------------------------------

struct CursorControl::Impl {
    ostra::lark::ParticleSystem particles{0.0f};
    // Points into the particle system, which owns the emitter. Use it through live_emitter, as the
    // system may have dropped it; null when the effect started no emitter.
    ostra::lark::ParticleEmitter* emitter = nullptr;
    ostra::lark::Point at{};
    // Seconds since the pointer last moved; the trail emits while it is below kTrailLinger.
    float still = kTrailLinger;

    // The system drops emitters that have died; a dropped one is not touched again.
    ostra::lark::ParticleEmitter* live_emitter() {
        return emitter && particles.find_emitter(emitter) >= 0 ? emitter : nullptr;
    }
};

CursorControl::CursorControl() : impl_(new Impl) {
    set_cursor_transparent(true);
    ostra::lark::ParticleSystem& particles = impl_->particles;
    // The count shows whether start_effect added an emitter at all. If it did, the last one is
    // taken as the trail; if not, the pointer stays null and set_position does nothing.
    const int before = particles.emitter_count();
    particles.start_effect(kCursorEffect);
    if (particles.emitter_count() > before) {
        impl_->emitter = particles.emitter(particles.emitter_count() - 1);
        // The trail waits for the pointer to move.
        impl_->emitter->hold_emission(true);
    }
}

CursorControl::~CursorControl() = default;

ostra::lark::EventInterest CursorControl::wants_event(const ostra::lark::events::Event& event) {
    return event_as<ostra::lark::PositionEvent>(event) != nullptr;
}

// Follows the pointer but returns false even for position events, so they are not reported as
// handled.
ostra::lark::EventHandled CursorControl::handle_event(const ostra::lark::events::Event& event) {
    if (auto* position = event_as<ostra::lark::PositionEvent>(event))
        set_position(position->position());
    return false;
}

void CursorControl::on_draw(Lark::Graphics* g) {
    impl_->particles.draw(*g);
}

void CursorControl::update(float dt) {
    if (impl_->particles.update(dt))
        mark_dirty();
    // A pointer that rests leaves no trail: once its last sparkles are gone nothing changes,
    // and a screen that stands still is not drawn again.
    impl_->still += dt;
    // With steps of 0.04 seconds after the last move, the time grows to 0.04, 0.08 and 0.12, so
    // emission is held at the third update. Sparkles already in flight go on, as the system is
    // still updated.
    if (ostra::lark::ParticleEmitter* emitter = impl_->live_emitter();
        emitter && impl_->still >= kTrailLinger)
        emitter->hold_emission(true);
}

void CursorControl::set_position(const ostra::lark::Point& p) {
    ostra::lark::ParticleEmitter* emitter = impl_->live_emitter();
    if (!emitter)
        return;
    // The emitter is moved before its emission is released, so new sparkles start at the new
    // place.
    emitter->set_position(static_cast<float>(p.x), static_cast<float>(p.y), false);
    // A report of the same position does not restart the linger time; otherwise repeated events
    // from a resting pointer would keep the trail going.
    if (p.x != impl_->at.x || p.y != impl_->at.y) {
        impl_->at = p;
        impl_->still = 0;
        emitter->hold_emission(false);
    }
}

ostra::lark::ParticleSystem& CursorControl::particles() {
    return impl_->particles;
}

// ---- CheatsControl -----------------------------------------------------------------------------

struct CheatsControl::Impl {
    core::Session* session;
    std::function<void()> money;
};

// The session is kept by pointer and must outlive the control. The parent may be null, and the
// control is then attached to nothing.
CheatsControl::CheatsControl(ostra::lark::Control* parent, core::Session& session)
    : impl_(new Impl{&session, {}}) {
    set_cursor_transparent(true);
    if (parent)
        parent->add_child(this);
}

CheatsControl::~CheatsControl() = default;

ostra::lark::EventInterest CheatsControl::wants_event(const ostra::lark::events::Event& event) {
    return event_as<ostra::lark::KeyboardEvent>(event) != nullptr;
}

// Acts only on a key press that nobody has handled yet, with Control held and a profile logged in.
// Every other event is returned as not handled.
ostra::lark::EventHandled CheatsControl::handle_event(const ostra::lark::events::Event& event) {
    auto* press = event_as<ostra::lark::KeyPressEvent>(event);
    if (!press || event.handled_by() || !press->is_key_down(kKeyControl))
        return false;
    if (!impl_->session->is_logged_in())
        return false;
    switch (press->key_code()) {
        case kKeyF10:
            impl_->session->cheat_add_money();
            // Called after the money was added, so the handler can read the new sum. The respect
            // cheat has no such handler.
            if (impl_->money)
                impl_->money();
            return true;
        case kKeyF11:
            impl_->session->cheat_add_respect();
            return true;
        default:
            return false;
    }
}

void CheatsControl::set_money_handler(std::function<void()> handler) {
    impl_->money = std::move(handler);
}

// ---- DummyAnyKeyScreenControl ------------------------------------------------------------------

DummyAnyKeyScreenControl::DummyAnyKeyScreenControl(ostra::lark::Control* parent) {
    if (parent)
        parent->add_child(this);
}

DummyAnyKeyScreenControl::~DummyAnyKeyScreenControl() = default;

// Asks for all keyboard events, though handle_event uses only the press of Space.
ostra::lark::EventInterest DummyAnyKeyScreenControl::wants_event(const ostra::lark::events::Event& event) {
    return event_as<ostra::lark::SelectPressEvent>(event) ||
           event_as<ostra::lark::SelectReleaseEvent>(event) || event_as<ostra::lark::KeyboardEvent>(event);
}

// The press of a click is used up without continuing; its release continues. One click therefore
// runs the handler once, and the release is not left over for whatever screen comes next.
ostra::lark::EventHandled DummyAnyKeyScreenControl::handle_event(const ostra::lark::events::Event& event) {
    if (event_as<ostra::lark::SelectPressEvent>(event))
        return true;
    const auto* key = event_as<ostra::lark::KeyPressEvent>(event);
    if (event_as<ostra::lark::SelectReleaseEvent>(event) ||
        (key && key->key_code() == ostra::lark::kKeySpace)) {
        // Without a handler the event still counts as handled.
        if (continue_)
            continue_();
        return true;
    }
    return false;
}

void DummyAnyKeyScreenControl::set_continue_handler(std::function<void()> handler) {
    continue_ = std::move(handler);
}

// ---- DummyBonusControl -------------------------------------------------------------------------

struct DummyBonusControl::Impl {
    explicit Impl(core::Session& session) : stars(&session, kDummyBonusPath + "/respect-spot") {}
    ostra::lark::ImageSpot picture;
    RespectSpot stars;
};

// The stars are updated before on_resized, which reads their dimensions to centre them. The direct
// call is needed because a virtual call made while the base class is being constructed does not
// reach this override.
DummyBonusControl::DummyBonusControl(ostra::lark::Control* parent, core::Session& session)
    : Control(parent, std::string(), ostra::lark::kLangPropertyManagerId), impl_(new Impl(session)) {
    ostra::lark::Skin& skin = common_skin();
    const std::string key = kDummyBonusPath + "/image";
    impl_->picture.set_image(skin.image_at_path(key));
    impl_->picture.set_dimensions(impl_->picture.get_image_dimensions());
    impl_->picture.set_position(skin.position(key));
    impl_->stars.update(0.0f);
    on_resized();
}

DummyBonusControl::~DummyBonusControl() = default;

void DummyBonusControl::on_draw(Lark::Graphics* g) {
    impl_->picture.draw(g);
    impl_->stars.draw(g);
}

// Centres the stars on the control and then shifts them by the skin's offset. For a control of 800
// x 600, stars of 100 x 20 and an offset of (0, 50), they stand at (400 + 0 - 50, 300 + 50 - 10) =
// (350, 340). The picture keeps its fixed position from the skin.
void DummyBonusControl::on_resized() {
    const ostra::lark::Size size = get_dimensions();
    const ostra::lark::Size stars = impl_->stars.get_dimensions();
    const auto offset = common_skin().offset(kDummyBonusPath + "/respect");
    impl_->stars.set_position(
        {size.width / 2 + offset.x - stars.width / 2, size.height / 2 + offset.y - stars.height / 2});
}

void DummyBonusControl::set_respect(float respect) {
    impl_->stars.set_respect(respect);
}

const RespectSpot& DummyBonusControl::stars() const {
    return impl_->stars;
}

}  // namespace ostra::varnwick::gui
