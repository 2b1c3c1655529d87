// One shop level set up through the game's session and played by the automatic player, without
// a window: the session loads the game data, a fresh profile logs in with the new campaign's
// defaults in a scratch per-user folder, the shop is made current and the level is built by the
// game's own level set-up (SimpleGameCreator) with the desktop's order generator.
#pragma once

#include <memory>
#include <string>

namespace ostra::varnwick::logic {
class AutoPlayer;
class Game;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::tools {

struct HeadlessLevelOptions {
    std::string data = "content/data";  // the folder with levels-xml, shops-xml, ...
    std::string shop = "shop-0";
    std::string level = "level_001";
    unsigned seed = 1;
    // The per-user folder (profiles, results); empty: a fresh temporary folder removed when the
    // level goes.
    std::string profiles_dir;
    // The property file with the level screen's customer values ("root/game/customers/
    // waiting-time" and "root/game/customers/mood"), which the game data folder does not hold;
    // empty: the one beside the tool's sources.
    std::string properties;
    // When positive, every customer kind waits this many seconds before leaving unserved,
    // whatever the property file says.
    float customer_waiting_time = 0.0f;
};

class HeadlessLevel {
public:
    // Loads the data through a new session, logs a fresh profile in, seeds the random generator,
    // makes the shop current and starts the level. Bad data or unknown ids fail with a runtime
    // error naming them. The process's per-user folder and data-folder configuration are set
    // for the run.
    explicit HeadlessLevel(const HeadlessLevelOptions& options);
    ~HeadlessLevel();
    HeadlessLevel(const HeadlessLevel&) = delete;
    HeadlessLevel& operator=(const HeadlessLevel&) = delete;

    logic::Game& game();
    logic::AutoPlayer& player();
    core::Session& session();
    float level_time() const;
    const std::string& profiles_dir() const;
    // Plays to the mission's end (or a generous limit after the level time); true when the
    // mission ended.
    bool play();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The id of the level with the longest level time in the data folder.
std::string longest_level(const std::string& data);

}  // namespace ostra::varnwick::tools
