// How long a person takes to work a level with the mouse, as the human-speed player counts it:
// before each action a reaction time; the pointer's travel to a target by Fitts's law
// (a + b * log2(1 + distance / width), with the target's size on the screen as its width);
// reading an order or a hint (a fixed time and a time per word, a picture counting as a word in
// an order); looking at the name of each item hovered while searching for the one an order in
// words asks for; the share of clicks that land beside their target and are made again; and,
// for a player new to the game, a look at the level before each new thing it sets out to do.
// Four kinds of player: the first-time player, the novice, the casual player and the expert.
//
//     const HumanProfile novice = human_profile("novice");
//     float t = novice.reaction + pointer_travel_seconds(novice, 240.0f, 40.0f);
#pragma once

#include <string>
#include <vector>

namespace ostra::varnwick::tools {

struct HumanProfile {
    std::string name;
    // Seconds from seeing what to do next to starting the move; every reaction is drawn
    // evenly from reaction * (1 - reaction_spread) to reaction * (1 + reaction_spread).
    float reaction = 0.8f;
    float reaction_spread = 0.25f;
    // Seconds spent looking over the level and deciding before each new thing the player sets
    // out to do (seating a customer, opening an order, serving it, collecting coins, doing what a
    // hint asks), before that thing's reaction; every look is drawn evenly from
    // look * (1 - look_spread) to look * (1 + look_spread). 0: none, the player knows the level at
    // a glance.
    float look = 0.0f;
    float look_spread = 0.0f;
    // Pointer travel: fitts_a + fitts_b * log2(1 + distance / width) seconds.
    float fitts_a = 0.2f;
    float fitts_b = 0.15f;
    // Reading an order: read_fixed seconds and read_per_word for each word or picture.
    float read_fixed = 0.6f;
    float read_per_word = 0.3f;
    // Seconds spent looking at one hovered item (its name in the interface, the balloon's
    // highlight) while searching for the item an order in words asks for.
    float hover = 0.5f;
    // The share of orders in words whose item the player knows at sight, without hovering.
    float recognise = 0.5f;
    // The share of clicks that land beside their target.
    float miss = 0.05f;
};

// "first-time" (the novice's reactions and a look of 6 to 8 s before each new thing it does),
// "novice" (reactions about 1.5 s), "casual" (about 0.8 s) or "expert" (about 0.3 s); any other
// name is a runtime error naming it and the known ones.
HumanProfile human_profile(const std::string& name);
// The names human_profile knows, slowest first.
const std::vector<std::string>& human_profile_names();

// Fitts's law: the seconds the pointer takes to reach a target of the given width (its smaller
// side, pixels) at the given distance (pixels). A width below one pixel counts as one; a
// distance below 0 as 0, which still costs the constant part.
float pointer_travel_seconds(const HumanProfile& profile, float distance, float width);
// The seconds reading an order or a hint of the given number of words (or pictures) takes.
float reading_seconds(const HumanProfile& profile, unsigned words);
// The words of a text as a reader counts them: the runs of characters between white space.
unsigned word_count(const std::wstring& text);

}  // namespace ostra::varnwick::tools
