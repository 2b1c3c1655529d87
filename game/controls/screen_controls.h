// Small controls the game's screens put on themselves: CursorControl draws a particle trail that
// follows the mouse (menu and best-results screens), CheatsControl turns Ctrl+F10 and Ctrl+F11
// into money and respect for the current player (the shop screen, only with the developer keys
// on), DummyAnyKeyScreenControl swallows clicks and asks to continue on a release or the space
// bar (pause screen) and DummyBonusControl shows a fixed picture with a row of respect stars
// (bonuses screen).
//
//     CheatsControl cheats(&root, session);       // Ctrl+F10 money, Ctrl+F11 respect
//     cheats.set_money_handler([&] { refresh_money(); });
//
// Main thread only; none of them reports errors.
#pragma once

#include <functional>
#include <memory>

#include "framework/gui/statics.h"

namespace Lark {
class Graphics;
}
namespace ostra::lark {
class ParticleSystem;
}
namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::gui {

class RespectSpot;

class CursorControl : public ostra::lark::BasicStatic {
public:
    // Starts "root/particles/cursor" at the position the common skin gives for it.
    CursorControl();
    ~CursorControl() override;

    // Position events only; the emitter follows, the event stays unhandled.
    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override;
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override;
    void on_draw(Lark::Graphics* g) override;

    // Advances the particles and asks for a redraw while they play. The trail is emitted while
    // the pointer moves and a moment after its last move, so a resting pointer's sparkles die out.
    void update(float dt);
    // Moves the cursor's emitter (its live particles stay) while the system still holds it; a
    // move to another point starts the trail again.
    void set_position(const ostra::lark::Point& p);
    ostra::lark::ParticleSystem& particles();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class CheatsControl : public ostra::lark::BasicStatic {
public:
    CheatsControl(ostra::lark::Control* parent, core::Session& session);
    ~CheatsControl() override;

    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override;
    // Ctrl+F10: +1000 money, then the money handler; Ctrl+F11: +1 respect (kept within the
    // campaign's floor and 7). Both handled; other keys, keys another control handled and every
    // key while the cheats are off are left alone.
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override;
    void set_money_handler(std::function<void()> handler);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class DummyAnyKeyScreenControl : public ostra::lark::Control {
public:
    explicit DummyAnyKeyScreenControl(ostra::lark::Control* parent);
    ~DummyAnyKeyScreenControl() override;

    // Select presses and releases and keyboard events.
    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override;
    // A press is swallowed; a release or Space continues.
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override;
    void set_continue_handler(std::function<void()> handler);

private:
    std::function<void()> continue_;
};

class DummyBonusControl : public ostra::lark::Control {
public:
    // The picture "root/dummy-bonus/image" and the stars "root/dummy-bonus/respect-spot" of the
    // common skin.
    DummyBonusControl(ostra::lark::Control* parent, core::Session& session);
    ~DummyBonusControl() override;

    void on_draw(Lark::Graphics* g) override;
    // Centres the star row, moved by the skin's "root/dummy-bonus/respect" offset.
    void on_resized() override;
    // The stars' row goes back to its own skin position.
    void set_respect(float respect);
    const RespectSpot& stars() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
