/*
 * Covers when the inert flash widget reports its end to its listener: at the first manager update
 * that finds its pause count at zero. The tests register a local widget with the fixture's
 * manager, drive UpdateFrame and read the count and id that the listener kept. They remove the
 * widget again before it goes out of scope.
 */
#include "engine/widgets/FlashWidget.h"

#include <gtest/gtest.h>

#include "tests/engine/widgets/widget_fixture.h"

namespace {

using Lark::FlashWidget;
using widget_test::ManagerTest;

class Ended : public Lark::FlashListener {
public:
    void AnimationEnded(int id) override {
        ++count;
        lastId = id;
    }
    int count = 0;
    int lastId = -1;
};

TEST_F(ManagerTest, TheInertFlashWidgetEndsAtItsFirstUnpausedUpdate) {
    struct Case {
        const char* name;
        int pauses, resumes;
        int ended;
    } cases[] = {
        {"unpaused", 0, 0, 1}, {"two pauses, one resume", 2, 1, 0}, {"two pauses, two resumes", 2, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ended listener;
        FlashWidget flash(9, &listener);
        // The start is refused, yet the widget still reports an end once it is updated unpaused.
        EXPECT_FALSE(flash.StartAnimation(L"logo.swf"));
        manager.AddWidget(&flash);
        for (int i = 0; i < c.pauses; ++i)
            flash.PauseAnimation();
        for (int i = 0; i < c.resumes; ++i)
            flash.ResumeAnimation();
        manager.UpdateFrame();
        // The second update shows that the end is reported once, not once per frame.
        manager.UpdateFrame();
        EXPECT_EQ(listener.count, c.ended);
        EXPECT_EQ(flash.mState, c.ended ? FlashWidget::STATE_STOPPED : FlashWidget::STATE_IDLE);
        manager.RemoveWidget(&flash);
    }
}

TEST_F(ManagerTest, TheFlashWidgetWaitsWhileTheApplicationIsInactive) {
    Ended listener;
    host.active = false;
    // The host is installed just around the constructor, which finds it inactive and so begins
    // with one pause.
    Lark::SetWidgetHost(&host);
    FlashWidget flash(9, &listener);
    Lark::SetWidgetHost(nullptr);
    EXPECT_EQ(flash.mPauseCount, 1);
    manager.AddWidget(&flash);
    manager.UpdateFrame();
    EXPECT_EQ(listener.count, 0);
    host.active = true;
    manager.UpdateFrame();
    EXPECT_EQ(flash.mPauseCount, 0);
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(listener.lastId, 9);
    // Deactivation after the end pauses and resumes without touching the ended state.
    host.active = false;
    manager.UpdateFrame();
    host.active = true;
    manager.UpdateFrame();
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(flash.mPauseCount, 0);
    manager.RemoveWidget(&flash);
}

}  // namespace
