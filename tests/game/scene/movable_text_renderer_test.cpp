// Floating messages: the spring glide per update, the viewing time in game seconds, halved
// viewing time for queued messages, smiles, messages by skin path, refused motion constants.
#include "game/scene/movable_text_renderer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/gui/control.h"
#include "framework/gui/statics.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using ostra::varnwick::gui::MovableTextRenderer;

struct MessagesTest : scene_test::SceneFixture {
    void messages_skin(const std::string& inertia = "0.5") {
        add_plain_font();
        load_skins(
            "<game><messages inertia_k=\"" + inertia +
                "\" accel_k=\"0.2\" viewing_time=\"2\">"
                "<default color=\"255;255;255\"><font id=\"plain\"/></default>"
                "<smile n_smiles=\"3\" color=\"255;255;0\"><font id=\"plain\"/></smile>"
                "<praise color=\"0;255;0\"><start position=\"10;100\"/><end position=\"10;20\"/></praise>"
                "</messages></game>",
            "", "<game><messages><praise>Well done</praise></messages></game>");
    }
};

TEST_F(MessagesTest, GlidesToItsTargetThenStaysForTheViewingTime) {
    messages_skin();
    MovableTextRenderer r(nullptr);
    EXPECT_EQ(r.layer(), 40000);
    EXPECT_FALSE(r.visible_when_paused());
    EXPECT_TRUE(r.is_idle());
    r.show_text(L"Combo!", {100, 200}, {100, 100});
    EXPECT_FALSE(r.is_idle());
    // The glide is per call: with dt 0 (paused) the message still arrives, but stays.
    for (int i = 0; i < 200; ++i)
        r.update(0.0f);
    ASSERT_EQ(r.messages().size(), 1u);
    EXPECT_NEAR(r.messages()[0].y, 100.0f, 1.0f);
    EXPECT_FLOAT_EQ(r.messages()[0].viewing_time_left, 2.0f);
    r.update(1.5f);
    EXPECT_FALSE(r.is_idle());
    r.update(0.5f);
    EXPECT_TRUE(r.is_idle());
}

TEST_F(MessagesTest, AMessageThatStartsAtItsEndOnlyWaits) {
    messages_skin();
    MovableTextRenderer r(nullptr);
    r.show_text(L"Here", {50, 50}, {50, 50});
    r.update(1.0f);
    ASSERT_EQ(r.messages().size(), 1u);
    EXPECT_FLOAT_EQ(r.messages()[0].x, 50.0f);
    EXPECT_FLOAT_EQ(r.messages()[0].y, 50.0f);
    r.update(1.0f);
    EXPECT_TRUE(r.is_idle());
}

TEST_F(MessagesTest, QueuedMessagesGetHalfTheViewingTime) {
    messages_skin();
    MovableTextRenderer r(nullptr);
    r.show_text(L"one", {0, 0}, {0, 0});
    r.show_text(L"two", {0, 0}, {0, 0});
    r.show_text(L"three", {0, 0}, {0, 0});
    const auto m = r.messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_FLOAT_EQ(m[0].viewing_time_left, 2.0f);
    EXPECT_FLOAT_EQ(m[1].viewing_time_left, 1.0f);
    EXPECT_FLOAT_EQ(m[2].viewing_time_left, 1.0f);
    r.update(1.0f);
    ASSERT_EQ(r.messages().size(), 1u);
    EXPECT_EQ(r.messages()[0].text, L"one");
}

TEST_F(MessagesTest, SmilesAndMessagesByPath) {
    messages_skin();
    MovableTextRenderer r(nullptr);
    for (int i = 0; i < 20; ++i)
        r.show_smile(L":", {0, 0}, {0, 0});
    for (const auto& m : r.messages()) {
        ASSERT_EQ(m.text.size(), 2u);
        EXPECT_TRUE(m.text[1] >= L'0' && m.text[1] <= L'2') << m.text;
    }
    MovableTextRenderer by_path(nullptr);
    by_path.show_message("root/game/messages/praise");
    ASSERT_EQ(by_path.messages().size(), 1u);
    EXPECT_EQ(by_path.messages()[0].text, L"Well done");
    EXPECT_FLOAT_EQ(by_path.messages()[0].y, 100.0f);
}

// Attached, the messages' control part covers the parent as its last child, and every new
// message brings it in front again: the widget tree draws the messages over the parent's other
// children (the interface) and while the layer pass skips them (paused).
TEST_F(MessagesTest, AttachedMessagesCoverTheParentInFrontOfItsOtherChildren) {
    messages_skin();
    ostra::lark::Control parent;
    parent.set_dimensions({800, 600});
    MovableTextRenderer r(&parent);
    EXPECT_EQ(r.control()->parent(), nullptr) << "not attached until asked";
    r.attach_to_parent();
    ASSERT_EQ(r.control()->parent(), &parent);
    EXPECT_EQ(r.control()->get_dimensions().width, 800);
    EXPECT_EQ(r.control()->get_dimensions().height, 600);
    ostra::lark::Control later;
    parent.add_child(&later);
    const auto last_child = [&] { return parent.widget()->mWidgets.back(); };
    ASSERT_EQ(last_child(), later.widget());
    r.show_text(L"Combo!", {0, 0}, {0, 0});
    EXPECT_EQ(last_child(), r.control()->widget());
    later.detach();
}

// Messages keep clear of what a player reads on the scene (balloons, a tooltip, badges): each
// case sends a message from (100, 300) up to (100, 100) past a balloon, updates it until it
// would have arrived, and says where its text must end up.
TEST_F(MessagesTest, MessagesKeepClearOfWhatThePlayerReads) {
    using ostra::varnwick::gui::IntRect;
    messages_skin();
    struct Case {
        const char* what;
        IntRect balloon;              // shown from the start
        int balloon_after = -1;       // shown only from this update on (-1: from the start)
        bool ended;                   // the message has gone before its viewing time ran out
        int lowest_top, highest_top;  // where its text's top may then be
    };
    const Case cases[] = {
        // The glide stops just below the balloon in its way, and the message stays there.
        {"a balloon in its way", {0, 150, 200, 200}, -1, false, 200, 240},
        // Started over the balloon, it starts just above it and rises as far as it was to go.
        {"a balloon where it starts", {0, 280, 200, 340}, -1, false, 100 - 60, 100 - 20},
        // A balloon beside its way does not stop it.
        {"a balloon beside its way", {300, 0, 400, 400}, -1, false, 99, 101},
        // A balloon that comes over the resting message (the next customer's order): it goes.
        {"a balloon coming over it", {0, 90, 200, 130}, 150, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovableTextRenderer r(nullptr);
        bool shown = c.balloon_after < 0;
        r.set_keep_clear([&] { return shown ? std::vector<IntRect>{c.balloon} : std::vector<IntRect>{}; });
        r.show_text(L"Thank you!", {100, 300}, {100, 100});
        bool met = false;
        for (int i = 0; i < 200 && !r.is_idle(); ++i) {
            shown = shown || i == c.balloon_after;
            r.update(0.0f);
            for (const auto& m : r.messages()) {
                const IntRect& at = m.drawn;
                met = met || (shown && at.left < c.balloon.right && c.balloon.left < at.right &&
                              at.top < c.balloon.bottom && c.balloon.top < at.bottom);
            }
        }
        EXPECT_FALSE(met) << "the message met the balloon";
        ASSERT_EQ(r.is_idle(), c.ended);
        if (c.ended)
            continue;
        const auto m = r.messages().front();
        EXPECT_GE(m.drawn.top, c.lowest_top);
        EXPECT_LE(m.drawn.top, c.highest_top);
        EXPECT_FLOAT_EQ(m.viewing_time_left, 2.0f) << "it stays its whole viewing time";
    }
}

// The same message from the same place twice (goods clicked twice): the second goes above the
// first, and both rise and stay their viewing time without ever being drawn over each other.
TEST_F(MessagesTest, MessagesKeepClearOfEachOther) {
    using ostra::varnwick::gui::IntRect;
    messages_skin();
    MovableTextRenderer r(nullptr);
    r.show_text(L"Not in any order", {200, 400}, {200, 330});
    r.update(0.0f);
    r.show_text(L"Not in any order", {200, 400}, {200, 330});
    for (int i = 0; i < 200; ++i) {
        r.update(0.0f);
        const auto m = r.messages();
        ASSERT_EQ(m.size(), 2u) << "at update " << i;
        const IntRect &a = m[0].drawn, &b = m[1].drawn;
        ASSERT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
            << "drawn over each other at update " << i;
    }
    EXPECT_LT(r.messages()[1].drawn.bottom, r.messages()[0].drawn.bottom) << "the second above the first";
}

TEST_F(MessagesTest, AnInertiaThatNeverSettlesIsRefusedNamingTheKey) {
    for (const char* inertia : {"1", "1.5"}) {
        messages_skin(inertia);
        try {
            MovableTextRenderer r(nullptr);
            ADD_FAILURE() << inertia << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("'inertia_k' on a path 'root/game/messages'"),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
