// One shop level set up from the game data and played by the automatic player, without a
// window: what the level screen would build for a fresh profile.
#pragma once

#include <memory>
#include <string>

namespace ostra::varnwick::logic {
class AutoPlayer;
class Game;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::tools {

struct HeadlessLevelOptions {
    std::string data = "content/data";  // the folder with levels-xml, shops-xml, ...
    std::string shop = "shop-0";
    std::string level = "level_001";
    unsigned seed = 1;
};

class HeadlessLevel {
public:
    // Loads the data, seeds the random generator, stocks the shop and starts the level. Bad
    // data or unknown ids fail with a runtime error naming them.
    explicit HeadlessLevel(const HeadlessLevelOptions& options);
    ~HeadlessLevel();
    HeadlessLevel(const HeadlessLevel&) = delete;
    HeadlessLevel& operator=(const HeadlessLevel&) = delete;

    logic::Game& game();
    logic::AutoPlayer& player();
    float level_time() const;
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
