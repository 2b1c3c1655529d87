// A player of human speed for a level on its screen. It looks at what the level shows (the
// waiting customers, the free places, the open-order buttons, the order balloons, the items on
// the floor, the coins), decides one thing to do at a time and does it with the pointer as a
// person does: for a player new to the level a look over it first, then a reaction time; a new
// order read (a fixed time and a time per word or
// picture); for an order in words, unless the player knows the item at sight, the floor items
// hovered one by one, nearest first, until the one it asks for is under the pointer; the
// pointer's travel to a visible point of the target by Fitts's law; a press and, a moment later,
// a release. A share of the clicks land beside the target, on nothing, and are made again after
// a shorter second look. The clicks reach the level through the pointer device the caller gives
// (real mouse events for the game's window), so they go where a person's clicks go.
//
// What it does, most pressing first: collects shown coins, opens the order of a customer who
// reached the desk, seats the chosen waiting customer at the free place nearest the pointer,
// serves the worst-tempered customer whose order is open (one request at a time: the item, then
// the balloon), and empties an assistant's useless hands at the recycle bin. A click that had no
// effect is simply made again at the next look, as a person would.
//
// A hint that comes up over the level is read in full before the next move (its words counted).
// The player sees it at once while it is still deciding (before the pointer moves), and a
// reaction time after it appears while the pointer is on its way (a press due before then is
// made where it was aimed, as a person's planned click is); the pointer stops and the player
// reads the hint, then goes on with what it was doing, or with what the level now asks. With
// nothing of its own to do it does what the hint asks: it clicks the hint's button, or else the
// place the hint marks.
//
// Everything is timed on the seconds the caller passes (the run's virtual clock) and drawn from
// the player's own generator, so one seed gives the same play. Main thread only.
//
//     HumanPlayer player(desktop, pointer, human_profile("casual"), seed);
//     player.act(seconds);            // before every update step
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/scene/geometry.h"
#include "tools/varnwick-level/human_timing.h"

namespace ostra::varnwick::gui {
class GameDesktop;
}
namespace ostra::varnwick::logic {
class Item;
}

namespace ostra::varnwick::tools {

// Where the player's pointer goes: screen coordinates of the level's window.
class PointerDevice {
public:
    virtual ~PointerDevice();
    virtual void move(gui::IntPoint point) = 0;
    virtual void press(gui::IntPoint point) = 0;
    virtual void release(gui::IntPoint point) = 0;
};

// A hint shown over the level: its text, its balloon on the screen, the button that takes it
// away (none when the hint goes only by a click where it points) and the place of the level it
// points at, marked on the screen: a rectangle, or the shop item a customer asks for. The number
// tells one hint from the next.
struct ShownHint {
    unsigned number = 0;
    std::wstring text;
    gui::IntRect balloon;
    std::optional<gui::IntRect> button;
    std::optional<gui::IntRect> area;
    std::shared_ptr<logic::Item> item;
};

// Where the player sees the hints that cover the level.
class HintSource {
public:
    virtual ~HintSource();
    // The hint on show now; none while no hint shows.
    virtual std::optional<ShownHint> shown_hint() = 0;
};

// What the player did, for the run's summary.
struct HumanPlayerCounts {
    unsigned clicks = 0;       // presses made, misses included
    unsigned misses = 0;       // clicks beside their target
    unsigned searches = 0;     // searches for goods an order names in words, not known at sight
    unsigned hovers = 0;       // items looked at while searching (the one sought is clicked)
    unsigned orders_read = 0;  // orders read
    unsigned in_words = 0;     // of them, those naming the goods in words (not by picture)
    unsigned hints_read = 0;   // hints read
    unsigned looks = 0;        // looks over the level before a new thing to do
};

// One thing the player did, in the order done: a press (where, what it was aimed at, whether it
// landed beside), a hover over an item while searching, the reading of an order or a hint (how
// many words, and the seconds the reading takes from then on), or a look over the level before
// a new thing to do (the seconds it takes from then on).
struct HumanGesture {
    enum Kind { press, hover, read, look } kind = press;
    float at = 0.0f;  // seconds of the caller's clock
    gui::IntPoint point{0, 0};
    gui::IntRect aimed{0, 0, 0, 0};
    bool missed = false;
    unsigned words = 0;
    float reading = 0.0f;  // the reading's or the look's seconds
};

class HumanPlayer {
public:
    // The desktop, the pointer and the hints (none: no hint is ever shown) outlive the player; the
    // pointer starts at the screen's centre.
    HumanPlayer(gui::GameDesktop& desktop, PointerDevice& pointer, HumanProfile profile, unsigned seed,
                HintSource* hints = nullptr);
    ~HumanPlayer();
    HumanPlayer(const HumanPlayer&) = delete;
    HumanPlayer& operator=(const HumanPlayer&) = delete;

    // Carries the player's work on to the given time (seconds, never going back), moving and
    // clicking the pointer as it comes due. Nothing while the level is not prepared, or paused
    // without a hint on show.
    void act(float now);

    const HumanProfile& profile() const;
    const HumanPlayerCounts& counts() const;
    const std::vector<HumanGesture>& gestures() const;
    gui::IntPoint pointer() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::tools
