// The search game's balloons and the causes that keep them up.
#include "game/expedition/search_balloons_internal.h"

#include "game/app/game_screen_system.h"
#include "game/app/game_screens_context.h"

namespace ostra::varnwick::gui::detail {

SearchBalloons::SearchBalloons(CampaignScreensHost& host, std::function<void()> on_top)
    : host_(host), on_top_(std::move(on_top)) {}

SearchBalloons::~SearchBalloons() = default;

ScreenSystem& SearchBalloons::screens_() const {
    return host_.game_screens();
}

// Stores no cause, so a balloon shown just this way is not closed by
// close_balloons_without_cause().
void SearchBalloons::show(const std::string& name) {
    screens_().show_system_balloon(name);
    on_top_();
}

// A new cause under the same name replaces the old one.
void SearchBalloons::show_at(const std::string& name, lark::Point at, std::function<bool()> cause) {
    screens_().show_system_balloon_at(name, at);
    if (cause)
        balloon_causes_[name] = std::move(cause);
    on_top_();
}

void SearchBalloons::show_help(const std::string& name, lark::Point at, std::function<bool()> cause) {
    // Must come before help_shown_ changes, as it closes the balloon named there. The same name
    // again is not closed, just shown at the new point.
    close_help_balloon_(name);
    show_at(name, at, std::move(cause));
    help_shown_ = name;
}

// The cause is asked only while its balloon is shown. A balloon already gone loses its entry
// without a close call.
void SearchBalloons::close_balloons_without_cause() {
    for (auto it = balloon_causes_.begin(); it != balloon_causes_.end();) {
        const bool shown = screens_().system_balloon(it->first) != nullptr;
        if (shown && it->second()) {
            ++it;
            continue;
        }
        if (shown)
            screens_().close_system_balloon(it->first);
        it = balloon_causes_.erase(it);
    }
}

// The causes stay in the map; the next close_balloons_without_cause() finds their balloons gone
// and drops them.
void SearchBalloons::clear() {
    screens_().clear_system_balloons();
}

void SearchBalloons::forget_help() {
    help_shown_.clear();
}

void SearchBalloons::close_help_balloon_(const std::string& next) {
    if (help_shown_.empty() || help_shown_ == next)
        return;
    if (screens_().system_balloon(help_shown_))
        screens_().close_system_balloon(help_shown_);
    // Done even when the player has closed the balloon, so its old cause does not linger.
    balloon_causes_.erase(help_shown_);
    help_shown_.clear();
}

}  // namespace ostra::varnwick::gui::detail
