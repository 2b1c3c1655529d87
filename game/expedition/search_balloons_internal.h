// The expedition's balloons. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "framework/gui/control.h"

namespace ostra::varnwick::gui {
class CampaignScreensHost;
class ScreenSystem;
}  // namespace ostra::varnwick::gui

namespace ostra::varnwick::gui::detail {

// The system balloons the game shows on its screen. A balloon that tells of a state of the game (an
// item's help, the full toolbar) is kept with the test of that state and goes as soon as what it
// tells is no longer true; an item's help replaces the help shown before it.
class SearchBalloons {
public:
    // After each balloon shown, on_top puts the expedition's cursor back over it.
    SearchBalloons(CampaignScreensHost& host, std::function<void()> on_top);
    ~SearchBalloons();
    void show(const std::string& name);
    void show_at(const std::string& name, ostra::lark::Point at, std::function<bool()> cause = {});
    // The item's help, at the point, in place of the help shown before.
    void show_help(const std::string& name, ostra::lark::Point at, std::function<bool()> cause);
    // Takes away every balloon whose cause is gone, and forgets the causes of balloons that went
    // by themselves (closed by the player, or with the screen).
    void close_balloons_without_cause();
    // Every balloon of the screen.
    void clear();
    // A new game: no help shown yet.
    void forget_help();

private:
    ScreenSystem& screens_() const;
    // Takes away the item's help shown before, unless it is the one about to be shown again.
    void close_help_balloon_(const std::string& next);

    CampaignScreensHost& host_;
    std::function<void()> on_top_;
    std::map<std::string, std::function<bool()>> balloon_causes_;
    std::string help_shown_;
};

}  // namespace ostra::varnwick::gui::detail
