// The loading screen of resource groups: a skin-built screen (lark_basic_screen.h), pushed by a
// screen whose groups are not loaded yet (lark::BasicScreen::make_loading_screen). It asks the
// application's resource-group manager to load them on its worker threads, shows a bar that moves
// smoothly although the real progress comes in jumps (a thin white bar for the shown progress
// over a red one for the real), closes itself once the bar is through and every group is loaded,
// and then runs its completion callback once. While it is attached the application is in its
// loading pause; every calculation gives the loading threads 10 ms. Main thread only.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "framework/screens/lark_basic_screen.h"

namespace ostra::lark {

class GrmLoadingScreen : public lark::BasicScreen {
public:
    GrmLoadingScreen();
    ~GrmLoadingScreen() override;

    void load() override;
    void on_attached() override;
    void on_detached() override;
    void calculate() override;
    void on_draw(Lark::Graphics& g) override;

    // Called when loading begins with the expected seconds and the manager's job count, and on
    // each calculation with the shown progress.
    virtual void on_loading_started(float seconds, int count) {
        (void)seconds;
        (void)count;
    }
    virtual void on_progress(float shown) { (void)shown; }

    void set_groups(const std::set<std::string>& groups);
    void set_completion(const std::function<void()>& completion);
    float shown_progress() const noexcept { return shown_; }
    // Seconds the bar takes to cross the whole width at its current pace.
    float duration() const noexcept { return duration_; }

private:
    float real_progress_() const;
    void finish_();

    std::function<void()> completion_;
    std::set<std::string> groups_;
    float duration_ = 3.0f;
    float shown_ = 0.0f;
    bool finished_ = false;
};

}  // namespace ostra::lark
