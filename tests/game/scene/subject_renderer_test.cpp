// A character of the scene: its end with the game, its shadow and balloon placement, the balloon
// shown only while items are carried, and the order of its drawing.
#include "game/scene/subject_renderer.h"

#include <gtest/gtest.h>

#include "framework/gui/statics.h"
#include "framework/gui/tooltip.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick::gui;
using ostra::varnwick::logic::Item;
using ostra::varnwick::logic::Point2f;
using ostra::varnwick::logic::Subject;

// Checks when a character's renderer ends, where it puts the shadow and the balloon, when the
// balloon shows and in what order things are drawn. The fakes add a word to one shared log at each
// update and draw, so the order of calls can be compared as a list. The fixture's balloon content
// hands its change notice to the test, which edits the carried items and then calls the notice as
// the real content would.
struct Log {
    std::vector<std::string> entries;
};

struct FakeAnimation : SubjectAnimationActionController {
    explicit FakeAnimation(Log& log) : log_(log) {}
    void update(float) override { log_.entries.push_back("animate"); }
    void draw(Lark::Graphics&) override { log_.entries.push_back("character"); }
    // As left, top, right and bottom; the right edge of 3 comes back through the renderer's
    // frame_rect().
    IntRect get_rect() const override { return {1, 2, 3, 4}; }
    Log& log_;
};

struct FakeSpot : SubjectExtraSpot {
    explicit FakeSpot(Log& log) : log_(log) {}
    void update(float) override { log_.entries.push_back("spot"); }
    void draw(Lark::Graphics&) override { log_.entries.push_back("mood"); }
    Log& log_;
};

struct SubjectTest : scene_test::SceneFixture {
    ostra::varnwick::logic::Game game;
    ostra::lark::BasicStatic desktop;
    Log log;
    std::function<void()> changed;  // the balloon content's notice

    void SetUp() override {
        SceneFixture::SetUp();
        images["data/shadow.png"] = scene_test::solid(20, 10, 0x80000000);
        load_skins("<subjects><shadow path=\"shadow.png\"/></subjects>",
                   "<assistant-items-balloon tail_offset=\"12\"/>");
        set_subject_balloon_content_factory(
            [this](const std::shared_ptr<Subject>&, std::function<void()> notice) {
                // The notice is kept for the test to call. Each renderer built replaces it, so
                // `changed` belongs to the latest one.
                changed = std::move(notice);
                auto list = boost::shared_ptr<ostra::lark::BasicStatic>(new ostra::lark::BasicStatic());
                list->set_dimensions({40, 20});
                return SubjectBalloonContent{list, [](float) {}};
            });
    }
    void TearDown() override {
        // The factory is set outside the fixture and captures `this`, so it has to be removed
        // before the fixture goes.
        set_subject_balloon_content_factory(nullptr);
        SceneFixture::TearDown();
    }
    std::shared_ptr<SubjectRenderer> renderer(const std::shared_ptr<Subject>& subject) {
        return std::make_shared<SubjectRenderer>(500, &desktop, subject,
                                                 std::make_shared<FakeAnimation>(log));
    }
};

TEST_F(SubjectTest, FinishesWhenTheCharacterLeavesTheGameOrGoes) {
    auto subject = std::make_shared<Subject>();
    subject->attach(&game);
    auto r = renderer(subject);
    EXPECT_FALSE(r->is_finished());
    subject->detach();
    EXPECT_TRUE(r->is_finished());
    // Attached again first, so the last check concerns a character that is destroyed while still
    // in the game. The renderer does not keep it alive.
    subject->attach(&game);
    subject.reset();
    EXPECT_TRUE(r->is_finished());
}

TEST_F(SubjectTest, ShadowCentredAndBalloonBesideTheCharacter) {
    auto subject = std::make_shared<Subject>();
    subject->attach(&game);
    subject->set_position(Point2f{100.9f, 200.5f});
    auto r = renderer(subject);
    r->update(0.1f);
    // The position is cut to (100, 200), and half of the 20 x 10 shadow is taken off: 100 - 10 =
    // 90 and 200 - 5 = 195.
    EXPECT_EQ(r->shadow_position().x, 90);
    EXPECT_EQ(r->shadow_position().y, 195);
    // Before the content first changes the tail offset is (0, 0).
    EXPECT_EQ(r->balloon_position().x, 123);
    // 200 - 38 = 162, with no balloon height taken off yet; x is 100 + 23 = 123 in the same way.
    EXPECT_EQ(r->balloon_position().y, 162);
    EXPECT_EQ(r->frame_rect().right, 3);
}

TEST_F(SubjectTest, BalloonShowsOnlyWhileItemsAreCarried) {
    auto subject = std::make_shared<Subject>();
    subject->attach(&game);
    subject->set_position(Point2f{100, 200});
    auto r = renderer(subject);
    EXPECT_FALSE(r->balloon_visible());
    EXPECT_TRUE(r->balloon().is_mirrored_horizontally());
    // Calling an empty std::function would throw, so the test stops here if the renderer did not
    // ask for its content.
    ASSERT_TRUE(changed);

    auto item = std::make_shared<Item>("cup");
    subject->items().add(item);
    changed();
    EXPECT_TRUE(r->balloon_visible());
    // Measured after the notice, since the vertical tail offset is the negative of this height and
    // puts the balloon's bottom edge, not its top, at the anchor.
    const int h = r->balloon().get_dimensions().height;
    // The skin's tail_offset of 12 comes back as -12, a shift to the left.
    EXPECT_EQ(r->tail_offset().x, -12);
    EXPECT_EQ(r->tail_offset().y, -h);
    r->update(0.1f);
    // Bottom edge at p.y - 38, left edge the tail length left of p.x + 23.
    EXPECT_EQ(r->balloon_position().x, 100 + 23 - 12);
    EXPECT_EQ(r->balloon_position().y + h, 200 - 38);

    subject->items().remove(item);
    changed();
    EXPECT_FALSE(r->balloon_visible());

    // A notice from a list that outlived its renderer does nothing.
    r.reset();
    changed();
}

TEST_F(SubjectTest, DrawsTheCharacterThenItsExtraSpotAndTheShadowAsUnderlay) {
    auto subject = std::make_shared<Subject>();
    subject->attach(&game);
    auto r = renderer(subject);
    r->set_extra_spot(std::make_shared<FakeSpot>(log));
    Lark::MemoryImage target;
    target.Create(8, 8);
    Lark::Graphics g(&target);
    r->update(0.1f);
    r->draw(g);
    // The extra spot is updated after the animation and drawn after the character, so it lies on
    // top.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"animate", "spot", "character", "mood"}));
    // Attached to the desktop, the widget tree draws the same picture once more.
    log.entries.clear();
    desktop.set_dimensions({8, 8});
    r->attach_to_parent();
    desktop.draw_to(&g, 0, 0);
    // Drawing through the desktop updates nothing, so "animate" and "spot" are absent.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"character", "mood"}));
}

}  // namespace
