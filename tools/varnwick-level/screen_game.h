// The game program itself, headless on the virtual clock, for working days played at human
// speed: a program folder over a content folder (links to its data, copies of the files the game
// writes back, its configuration and publisher file) in a temporary folder, the game started in
// it with a new player, and days played on the game's own level screen by a HumanPlayer whose
// clicks are mouse events sent to the game's window, as a person's are. Between days the caller
// works the campaign through the session (campaign_run.h). One per process at a time: it sets
// the process's working folder, per-user folders and headless clock.
//
//     ScreenGame game({"content"});
//     DayFigures day = game.play_day("shop-0", human_profile("novice"), 1);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/varnwick-level/human_player.h"

namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::tools {

struct ScreenGameOptions {
    // The folder holding data/, config/ and publisher/ (the sample's content/).
    std::string content = "content";
    // Every n-th update step of a day's play is drawn (1: every one, as the game's window does);
    // the game's start, and each day from its end on, draw every step, so that the loading
    // screen and the day's closing message move on as they do in the window. The scene's
    // floating messages and coins move on in the drawing, so 0 is taken as 1.
    unsigned draw_every = 1;
};

// What one working day came to.
struct DayFigures {
    std::string level;
    std::string shop;
    int served = 0;        // left with every request met
    int lost = 0;          // left with requests open: their patience ran out
    int pleased = 0;       // left with the satisfied face, as the day's respect counts them
    int angry = 0;         // left with the dissatisfied face
    int money = 0;         // the day's earnings
    float respect = 0.0f;  // the day's respect change as the day's closing message gives it
    float seconds = 0.0f;  // game seconds from the level's first frame to the mission's end
    // Game seconds from the mission's end to the day-over box, which comes once the day's closing
    // message (its respect) has gone.
    float closing_seconds = 0.0f;
    HumanPlayerCounts counts;
    std::vector<HumanGesture> gestures;  // what the player did, in order
    int strays = 0;                      // other screens a stray click opened over the day, closed again
    bool completed = false;              // the mission-complete message came
    std::string error;                   // what stopped the day otherwise
};

class ScreenGame {
public:
    // Makes the program folder, starts the game headless and enters a new player's name. A
    // content folder without data/ is a runtime error naming it.
    explicit ScreenGame(const ScreenGameOptions& options);
    ~ScreenGame();
    ScreenGame(const ScreenGame&) = delete;
    ScreenGame& operator=(const ScreenGame&) = delete;

    // The game's session, with the new player logged in.
    core::Session& session();

    // Plays one working day in the shop (bought before) with the player of the profile, seeded
    // with the seed, on the level the campaign has reached or, when named, on that level; the
    // campaign moves on a day as the game's own day does. An unknown shop or level is a runtime
    // error naming it; a day that fails in the game is answered with its error.
    DayFigures play_day(const std::string& shop, const HumanProfile& profile, unsigned seed,
                        const std::string& level = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::tools
