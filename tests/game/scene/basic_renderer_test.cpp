// The layer pass over the renderer list and the timed list.
#include "game/scene/basic_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

namespace {

using ostra::varnwick::gui::BasicRenderer;
using ostra::varnwick::gui::RendererList;
using ostra::varnwick::gui::TimedRendererList;

// Writes what is done to it into a shared log: "u:name:dt", "d:name", "l:name".
struct Recorder : BasicRenderer {
    Recorder(std::vector<std::string>& log, std::string name, int layer, bool when_paused = true)
        : BasicRenderer(layer), log_(log), name_(std::move(name)), when_paused_(when_paused) {}
    // A negative limit means never finished; 0 means finished before the first update.
    bool is_finished() override { return finished_after_updates >= 0 && updates >= finished_after_updates; }
    void draw(Lark::Graphics&) override { log_.push_back("d:" + name_); }
    void draw_underlay(Lark::Graphics&) override { log_.push_back("l:" + name_); }
    void update(float dt) override {
        ++updates;
        // Tenths of a second cut to a whole number, so 0.5 is logged as 5.
        log_.push_back("u:" + name_ + ":" + std::to_string(static_cast<int>(dt * 10)));
    }
    bool visible_when_paused() override { return when_paused_; }

    std::vector<std::string>& log_;
    std::string name_;
    bool when_paused_;
    int updates = 0;
    int finished_after_updates = -1;
};

struct LayerPass : ::testing::Test {
    Lark::MemoryImage image;
    std::vector<std::string> log;
    RendererList list;

    // Hands back the shared pointer so that a test can set the finishing limit after the renderer
    // is in the list.
    std::shared_ptr<Recorder> add(const std::string& name, int layer, bool when_paused = true) {
        auto r = std::make_shared<Recorder>(log, name, layer, when_paused);
        list.add(r);
        return r;
    }
    void run(float dt, bool paused) {
        image.Create(4, 4);
        Lark::Graphics g(&image);
        list.advance_and_draw(g, dt, paused);
    }
};

TEST_F(LayerPass, DrawsByStableLayerOrderWithUnderlaysFirst) {
    add("b", 30);
    add("a", 20);
    add("c", 30);
    add("hidden", -1);
    run(0.5f, false);
    // Updates run in the order of adding and include the negative layer, which is never drawn.
    // Drawing goes by layer, 20 before 30, and within layer 30 both underlays come before both
    // pictures, with "b" ahead of "c" because it was added first.
    EXPECT_EQ(log, (std::vector<std::string>{"u:b:5", "u:a:5", "u:c:5", "u:hidden:5", "l:a", "d:a", "l:b",
                                             "l:c", "d:b", "d:c"}));
    EXPECT_EQ(list.renderers().size(), 4u);
}

TEST_F(LayerPass, FinishedRenderersLeaveBeforeOrAfterTheirUpdate) {
    auto before = add("before", 1);
    before->finished_after_updates = 0;  // finished already: never updated
    auto after = add("after", 1);
    after->finished_after_updates = 1;  // its update finishes it: not drawn
    auto invisible = add("invisible", -1);
    invisible->finished_after_updates = 2;
    run(0.1f, false);
    EXPECT_EQ(log, (std::vector<std::string>{"u:after:1", "u:invisible:1"}));
    // Only "invisible" is left: it needs two updates and has had one.
    ASSERT_EQ(list.renderers().size(), 1u);
    log.clear();
    run(0.1f, false);
    EXPECT_EQ(log, (std::vector<std::string>{"u:invisible:1"}));
    EXPECT_TRUE(list.renderers().empty());
}

TEST_F(LayerPass, PausedSkipsOnlyWhatHidesWhenPaused) {
    add("text", 40000, false);
    add("item", 20, true);
    run(0.0f, true);
    // Pausing does not stop the update calls; "text" still gets one, with a step of 0, and is left
    // out of the drawing, underlay included.
    EXPECT_EQ(log, (std::vector<std::string>{"u:text:0", "u:item:0", "l:item", "d:item"}));
}

TEST(FinishCondition, EmptyNeverMetAndReplaceable) {
    std::vector<std::string> log;
    Recorder r(log, "r", 0);
    EXPECT_FALSE(r.finish_condition_met());
    bool flag = true;
    // The flag is captured by reference, so the checks below show that the condition is asked anew
    // at each call and its result is not kept.
    r.set_finish_condition([&] { return flag; });
    EXPECT_TRUE(r.finish_condition_met());
    flag = false;
    EXPECT_FALSE(r.finish_condition_met());
    // A null function takes the condition away, and the renderer is back to never meeting it.
    r.set_finish_condition(nullptr);
    EXPECT_FALSE(r.finish_condition_met());
}

TEST(TimedList, StartsEntriesByItsClockAndDropsFinishedOnes) {
    std::vector<std::string> log;
    TimedRendererList list;
    auto now = std::make_shared<Recorder>(log, "now", 0);
    now->finished_after_updates = 2;
    list.add(0.0f, now);
    // Due at 0.25: the first update brings the list's clock to 0.2, too early, and the second to
    // 0.3.
    list.add(0.25f, std::make_shared<Recorder>(log, "later", 0));
    Lark::MemoryImage image;
    image.Create(1, 1);
    Lark::Graphics g(&image);
    list.update(0.2f);
    list.draw(g);
    EXPECT_EQ(log, (std::vector<std::string>{"u:now:2", "d:now"}));
    log.clear();
    list.update(0.1f);
    list.draw(g);
    // "now" finishes with its second update and is dropped before drawing. "later" receives the
    // whole step of 0.1, not the 0.05 since its start.
    EXPECT_EQ(log, (std::vector<std::string>{"u:now:1", "u:later:1", "d:later"}));
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
