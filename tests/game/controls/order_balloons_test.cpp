// The order and carried-items balloons: pictures fitted to 40 pixels, crossed when unreachable,
// highlighted for the hovered item and centred in the narrowest balloon; text and counted lines;
// the rebuild failures; a customer that has gone; the carried-items stack; and a golden picture.
#include "game/controls/order_balloons.h"

#include <gtest/gtest.h>

#include "engine/graphics/Graphics.h"
#include "framework/gui/spots.h"
#include "framework/gui/statics.h"
#include "framework/gui/tooltip.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "game/scene/item_visual.h"
#include "game/scene/scene_spots.h"
#include "game/scene/subject_renderer.h"
#include "tests/game/controls/controls_fixture.h"
#include "tests/support/golden_png.h"

namespace {

using namespace ostra::varnwick;
using gui::CustomerOrderTooltipControl;
using gui::SubjectItemsTooltipControl;

// Runs the action and hands back its exception message as a string, so a test can compare failures
// with one EXPECT_EQ. An action that throws nothing gives "no failure"; something thrown that is
// not a std::exception passes through.
std::string balloon_failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// A picture with a dark 1-pixel frame, so scaling and crossing show.
boost::shared_ptr<Lark::MemoryImage> framed(int w, int h, std::uint32_t fill) {
    // The width is widened to size_t through the first operand, so the product is computed in that
    // type. The fill goes everywhere first and the frame loop then overwrites the border.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, fill);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                pixels[static_cast<std::size_t>(y) * w + x] = 0xFF202020;
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->SetBits(pixels.data(), w, h);
    return image;
}

// The cast is to a reference, so a spot of another type throws std::bad_cast instead of giving a
// null pointer. The raw pointer returned serves for identity checks: an equal pointer means the
// catalogue picture itself is shown, not a scaled copy.
const Lark::Image* image_of(const ostra::lark::BasicSpot& spot) {
    return dynamic_cast<const ostra::lark::ImageSpot&>(spot).image().get();
}
std::wstring text_of(const ostra::lark::BasicSpot& spot) {
    return dynamic_cast<const ostra::lark::StringSpot&>(spot).text();
}

// The tests fill the customer's order with order() and then call balloon(), which builds from what
// the order holds at that moment. The customer is a shared_ptr so that a test can drop it while a
// balloon still refers to it.
struct BalloonTest : game_controls_test::ControlsFixture {
    std::shared_ptr<logic::Customer> customer = std::make_shared<logic::Customer>(logic::kCustomerBoy);
    // Counts the calls of the resize handler. The handlers capture the fixture, and the controls
    // are locals of the test bodies, so they are gone before this counter is.
    int resized = 0;

    void SetUp() override {
        ControlsFixture::SetUp();
        // Wider than the picture rows and stacks used below, so centring always leaves a visible
        // shift.
        config("game/@assistant_items_min_balloon_lx", "100");
        config("game/@assistant_items_max_image_ly", "20");
        fonts.add("fixed", boost::make_shared<game_controls_test::FixedFont>());
        // The heights surround the 40-pixel limit: ta is exactly at it, tb is one pixel over and
        // tc is well below.
        images["data/Gui/Items/ta"] = framed(20, 40, 0xFFC08040);
        images["data/Gui/Items/tb"] = framed(30, 41, 0xFF4080C0);
        images["data/Gui/Items/tc"] = framed(16, 16, 0xFF40C040);
        images["data/cross.png"] = scene_test::solid(6, 2, 0xFFFF00FF);
        // All three request styles share one font, so they differ in colour and, for the
        // unreachable one, in the cross.
        const std::string style = "<font id=\"fixed\"/>";
        load_skins("",
                   "<game><customer-order-balloon>"
                   "<request-string color=\"255;255;255\">" +
                       style +
                       "</request-string>"
                       "<active-request-string color=\"255;255;0\">" +
                       style +
                       "</active-request-string>"
                       "<unreachable-request-string color=\"255;0;0\">" +
                       style +
                       "<cross-image path=\"cross.png\" offset=\"2;3\"/></unreachable-request-string>"
                       "</customer-order-balloon></game>",
                   "<pack-requests><pack-0><request-3 text=\"a lamp\"/></pack-0></pack-requests>"
                   "<game><customer-order-balloon order_by_count_format=\"%request% x%number%\"/></game>");
    }

    // Replaces the customer's whole order, satisfied marks included. Each pair gives tags
    // separated by single spaces and the request number that selects the language text: {"ta tb",
    // 1} becomes one request with the two tags ta and tb.
    void order(int kind, std::initializer_list<std::pair<const char*, int>> requests) {
        logic::CustomerOrder o(kind);
        for (auto [tags, number] : requests) {
            logic::Tags t;
            std::string tag;
            // The loop has no end condition because the terminating zero must still be handled: it
            // closes the last tag. A doubled space would add an empty tag.
            for (const char* c = tags;; ++c) {
                if (*c == ' ' || *c == 0) {
                    t.add(tag);
                    tag.clear();
                    // The one way out of the loop; it has to come before the pointer steps past
                    // the terminator.
                    if (!*c)
                        break;
                } else {
                    tag += *c;
                }
            }
            o.add_request(logic::CustomerRequest("pack-0", number, t));
        }
        customer->order() = o;
    }
    // The handler is attached after set_customer, so the counter starts with what happens after
    // the first build. A failure in set_customer leaves through here, and the unique_ptr frees the
    // control.
    std::unique_ptr<CustomerOrderTooltipControl> balloon() {
        auto b = std::make_unique<CustomerOrderTooltipControl>("root/game/customer-order-balloon");
        b->set_customer(customer);
        b->set_resize_handler([this] { ++resized; });
        return b;
    }
    // Without a picture the item still gets its visual property, just a default-constructed one.
    // The text-order test can therefore use items that have no picture.
    static std::shared_ptr<logic::Item> item(const char* id, const char* tag,
                                             boost::shared_ptr<Lark::Image> picture = {}) {
        auto i = std::make_shared<logic::Item>(id, 1, 2, logic::Tags{tag});
        i->set_property(picture ? std::make_shared<gui::ItemVisualProperty>(picture)
                                : std::make_shared<gui::ItemVisualProperty>());
        return i;
    }
};

TEST_F(BalloonTest, PicturesAreFittedAndCentred) {
    // ta 20 x 40 stays; tb 30 x 41 becomes 40 high and trunc(30 * 40 / 41) = 29 wide; a satisfied
    // request is left out.
    order(logic::kOrderByItemImage, {{"ta", 0}, {"tb", 1}, {"tc", 2}, {"ta", 3}});
    (customer->order().requests_begin() + 3)->set_satisfied();
    auto b = balloon();
    ASSERT_EQ(b->spots_count(), 3u);
    EXPECT_EQ(image_of(b->spot(0)), images["data/Gui/Items/ta"].get()) << "40 high: used as it is";
    EXPECT_EQ(b->spot(1).get_dimensions(), (ostra::lark::Size{29, 40}));
    EXPECT_EQ(b->spot(2).get_dimensions(), (ostra::lark::Size{16, 16}));
    // 20 + 29 + 16 = 65 pixels centred in 100: every picture moves right by 17.
    EXPECT_EQ(b->spot(0).position(), (ostra::lark::Point{17, 0}));
    // The pictures stand edge to edge after the shift: 17 + 20 = 37 for the second and 37 + 29 =
    // 66 for the third.
    EXPECT_EQ(b->spot(1).position(), (ostra::lark::Point{37, 0}));
    EXPECT_EQ(b->spot(2).position(), (ostra::lark::Point{66, 0}));
    // The width is the 100-pixel minimum, since the row needs just 65; the height is that of the
    // tallest fitted picture.
    EXPECT_EQ(b->get_dimensions(), (ostra::lark::Size{100, 40}));
    EXPECT_EQ(resized, 0) << "set_customer makes no resize call";
}

TEST_F(BalloonTest, AnUnreachablePictureIsCrossedCornerToCorner) {
    const auto crossed = gui::crossed_picture(*images["data/Gui/Items/tc"]);
    ASSERT_EQ(crossed->GetWidth(), 16);
    const std::uint32_t* px = crossed->GetBits();
    // Red, within the software blender's rounding of an opaque colour (254 for 255).
    for (int i : {0, 15, 7 * 16 + 7, 8 * 16 + 7, 15 * 16, 15 * 16 + 15}) {
        // The indices are row * 16 + column: the four corners, then (7, 7) on the falling diagonal
        // and (7, 8) on the rising one.
        EXPECT_GE(px[i] >> 16 & 0xFF, 250u) << "cross pixel " << i;
        EXPECT_EQ(px[i] & 0xFFFF, 0u) << "cross pixel " << i;
    }
    // Column 8 of row 4 lies between the diagonals, which pass that row at columns 4 and 11, and
    // inside the frame, so the plain fill must remain.
    EXPECT_EQ(px[4 * 16 + 8], 0xFF40C040u) << "off the cross";
    EXPECT_EQ(images["data/Gui/Items/tc"]->GetWidth(), 16);
    // Pixel 0 is a corner that the cross covers in the copy, so drawing into the source would show
    // here.
    EXPECT_EQ(dynamic_cast<Lark::MemoryImage&>(*images["data/Gui/Items/tc"]).GetBits()[0], 0xFF202020u)
        << "the catalogue picture is not touched";
}

TEST_F(BalloonTest, TheHoveredItemHighlightsItsRequestUntilItLeaves) {
    order(logic::kOrderByItemImage, {{"ta", 0}, {"tb", 1}});
    auto b = balloon();
    auto lamp = item("lamp", "ta", images["data/Gui/Items/ta"]);
    b->set_active_item(lamp);
    EXPECT_EQ(resized, 1);
    // The picture with its glow, 28 x 48, fitted to 40 pixels.
    EXPECT_EQ(b->spot(0).get_dimensions(), (ostra::lark::Size{23, 40}));
    // The request that does not match keeps its plain fitted size, so the glow belongs to the
    // first picture alone.
    EXPECT_EQ(b->spot(1).get_dimensions(), (ostra::lark::Size{29, 40}));
    b->clear_active_item();
    EXPECT_EQ(resized, 2);
    EXPECT_EQ(image_of(b->spot(0)), images["data/Gui/Items/ta"].get());
    // An item whose id is the single tag matches too.
    b->set_active_item(item("tb", "other", images["data/Gui/Items/tb"]));
    // The match is by id, as the item's tag "other" fits no request. The glow adds 4 pixels on
    // each side of 30 x 41, and trunc(38 * 40 / 49) = 31.
    EXPECT_EQ(b->spot(1).get_dimensions(), (ostra::lark::Size{31, 40})) << "38 x 49 fitted";
}

TEST_F(BalloonTest, TextLinesAndTheCountedLine) {
    struct Case {
        int kind;
        int satisfied;  // how many requests from the front are satisfied
        std::vector<std::wstring> lines;
        ostra::lark::Size size;
    };
    // A line is 10 pixels per character plus 20 wide and 12 high: "ta x2" gives 5 * 10 + 20 = 70.
    // The widest line sets the width, and the 100-pixel minimum is not applied to text. The
    // counted line shows the requests still open and drops the number once none are; it reads "ta"
    // even when the open one is request 3, whose own text is "a lamp".
    const Case cases[] = {
        // Unknown request texts fall back to the tags; request 3 has a language text.
        {logic::kOrderByTag, 0, {L"ta", L"a lamp"}, {80, 24}},
        {logic::kOrderByRequest, 1, {L"a lamp"}, {80, 12}},
        {logic::kOrderByCount, 0, {L"ta x2"}, {70, 12}},
        {logic::kOrderByCount, 1, {L"ta x1"}, {70, 12}},
        {logic::kOrderByCount, 2, {L"ta"}, {40, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.satisfied);
        // A fresh order for each case clears the marks of the previous one; the iterator is taken
        // after it because the assignment replaces the requests.
        order(c.kind, {{"ta", 0}, {"ta", 3}});
        auto it = customer->order().requests_begin();
        for (int i = 0; i < c.satisfied; ++i)
            (it + i)->set_satisfied();
        auto b = balloon();
        // An assertion rather than an expectation, because the loop below indexes the spots by the
        // expected lines.
        ASSERT_EQ(b->spots_count(), c.lines.size());
        for (unsigned i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(text_of(b->spot(i)), c.lines[i]);
            EXPECT_EQ(b->spot(i).position().y, static_cast<int>(i) * 12);
        }
        EXPECT_EQ(b->get_dimensions(), c.size);
    }
}

TEST_F(BalloonTest, RequestLinesTakeTheirStyleFromStateAndHover) {
    // Number 3 has a language text and number 9 has none, so the second request shows its tags
    // joined with ", ".
    const logic::CustomerRequest lamp("pack-0", 3, logic::Tags{"ta"});
    const logic::CustomerRequest plain("pack-0", 9, logic::Tags{"tb", "tc"});
    struct Case {
        const logic::CustomerRequest* request;
        int state;
        bool hovered;
        bool crossed;
        std::uint32_t color;  // 0xRRGGBB
        const wchar_t* text;
    } cases[] = {
        {&lamp, gui::kRequestOpen, false, false, 0xFFFFFF, L"a lamp"},
        {&lamp, gui::kRequestOpen, true, false, 0xFFFF00, L"a lamp"},
        {&lamp, gui::kRequestUnreachable, false, true, 0xFF0000, L"a lamp"},
        {&plain, gui::kRequestUnreachable, false, true, 0xFF0000, L"tb, tc"},
        {&lamp, gui::kRequestUnreachable, true, false, 0xFFFF00, L"a lamp"},  // the hover wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.hovered);
        const auto spot =
            gui::request_text_spot("root/game/customer-order-balloon", *c.request, c.state, c.hovered);
        // The cross is recognised by the spot's type: the cast gives null for a line without one.
        const auto* crossed = dynamic_cast<gui::CrossedStringSpot*>(spot.get());
        EXPECT_EQ(crossed != nullptr, c.crossed);
        EXPECT_EQ(spot->text(), c.text);
        const Lark::Color color = spot->color();
        EXPECT_EQ(static_cast<std::uint32_t>(color.mRed << 16 | color.mGreen << 8 | color.mBlue), c.color);
        EXPECT_EQ(spot->position(), (ostra::lark::Point{0, 0}));
        // The cross adds nothing to the size: both texts have 6 characters, so each line is 80 x
        // 12, crossed or not.
        EXPECT_EQ(spot->get_dimensions(),
                  (ostra::lark::Size{10 * static_cast<int>(spot->text().size()) + 20, 12}));
    }
}

TEST_F(BalloonTest, AnUnreachableLineIsDrawnWithTheCrossOverIt) {
    order(logic::kOrderByTag, {{"ta", 3}, {"tb", 4}});
    // No request can be marked unreachable through the order itself: the line is made as the
    // balloon makes the second one, at the second line's place.
    const auto spot =
        gui::request_text_spot("root/game/customer-order-balloon", *(customer->order().requests_begin() + 1),
                               gui::kRequestUnreachable, false);
    // Moving the line must carry the cross along: the skin's offset 2;3 added to (0, 12) gives (2,
    // 15).
    spot->set_position({0, 12});
    auto* crossed = dynamic_cast<gui::CrossedStringSpot*>(spot.get());
    ASSERT_NE(crossed, nullptr);
    EXPECT_EQ(crossed->cross().position(), (ostra::lark::Point{2, 15})) << "the cross follows the line";

    Lark::MemoryImage target;
    target.Create(40, 30);
    {
        Lark::Graphics g(&target);
        spot->draw(&g);
    }
    // Reads the target's pixels row by row; the 40 is the target's width and must change with it.
    const auto at = [&](int x, int y) { return target.GetBits()[y * 40 + x]; };
    // The 6 x 2 cross at (2, 15) covers columns 2 to 7 of rows 15 and 16. The first two checks are
    // its opposite corners, the last two the pixels just right of it and just above it, which must
    // stay transparent.
    EXPECT_GE(at(2, 15) >> 16 & 0xFF, 250u);
    EXPECT_GE(at(7, 16) & 0xFF, 250u);
    EXPECT_EQ(at(8, 16) >> 24, 0u);
    EXPECT_EQ(at(2, 14) >> 24, 0u);
}

TEST_F(BalloonTest, UpdatesRebuildOnOrderChangesAndStopWithTheCustomer) {
    order(logic::kOrderByTag, {{"ta", 0}, {"tb", 1}});
    auto b = balloon();
    b->update(0.1f);
    EXPECT_EQ(resized, 1) << "the first check counts the open requests";
    b->update(0.1f);
    EXPECT_EQ(resized, 1) << "nothing changed";
    // The mark is set on the order directly and the balloon is not told; the next update finds the
    // change by itself.
    customer->order().requests_begin()->set_satisfied();
    b->update(0.1f);
    EXPECT_EQ(resized, 2);
    EXPECT_EQ(b->spots_count(), 1u);
    // The test gives up its customer here, and from then on the balloon has to cope with none. The
    // item that follows carries tb, the tag of the request still open, so it would otherwise
    // highlight a line.
    customer.reset();
    b->update(0.1f);
    b->set_active_item(item("lamp", "tb"));
    EXPECT_EQ(resized, 2) << "a customer that has gone changes nothing";
    Lark::MemoryImage target;
    target.Create(100, 30);
    Lark::Graphics g(&target);
    // Nothing is compared: drawing after the customer has gone just has to get through without a
    // failure.
    b->on_draw(&g);
}

TEST_F(BalloonTest, RebuildFailuresNameTheProblem) {
    order(logic::kOrderByTag, {});
    EXPECT_EQ(balloon_failure_of([&] { balloon(); }),
              "Attempt to create customer's order with empty requests");
    order(logic::kOrderByItemImage, {{"ta", 0}, {"ta tb", 1}, {"tc", 2}});
    // This control is made without balloon(), because a control made there is destroyed when
    // set_customer throws and its spots could not be looked at afterwards.
    CustomerOrderTooltipControl b("root/game/customer-order-balloon");
    EXPECT_EQ(balloon_failure_of([&] { b.set_customer(customer); }),
              "Invalid request tags for order by image");
    EXPECT_EQ(b.spots_count(), 1u) << "the pictures made before the faulty request stay";
    // No picture is registered for zz, so this order passes the single-tag check and fails at
    // loading.
    order(logic::kOrderByItemImage, {{"zz", 0}});
    EXPECT_EQ(
        balloon_failure_of([&] { balloon(); }),
        "The picture of the item zz (data/Gui/Items/zz.{tga,jpg,gif,png,webp,wep,j2k,jp2}) does not load");
}

TEST_F(BalloonTest, CarriedItemsStackScaledAndCentred) {
    // Declared before the list that is built on it, so it outlives the list.
    logic::Subject seller;
    seller.items().add(item("a", "ta", framed(10, 10, 0xFFFF0000)));
    SubjectItemsTooltipControl list(seller, "");
    list.set_resize_handler([this] { ++resized; });
    ASSERT_EQ(list.spots_count(), 1u) << "what is carried already shows at once";
    // Nothing was added since the list was built, so this update must not report a new size.
    list.update(0.1f);
    EXPECT_EQ(resized, 0);
    // 40 x 30 is over the 20-pixel limit: 40 / (30 / 20) = 26 wide, 20 high.
    seller.items().add(item("b", "tb", framed(40, 30, 0xFF00FF00)));
    list.update(0.1f);
    EXPECT_EQ(resized, 1);
    ASSERT_EQ(list.spots_count(), 2u);
    EXPECT_EQ(list.spot(1).get_dimensions(), (ostra::lark::Size{26, 20}));
    // The widest (26) is centred in 100: shifts of 37.
    EXPECT_EQ(list.spot(0).position(), (ostra::lark::Point{37, 0}));
    // Both pictures get the shift of the widest, (100 - 26) / 2 = 37, so the 10-pixel one lines up
    // with its left edge instead of being centred by itself. The second starts below the 10 rows
    // of the first.
    EXPECT_EQ(list.spot(1).position(), (ostra::lark::Point{37, 10}));
    EXPECT_EQ(list.get_dimensions(), (ostra::lark::Size{100, 30}));
}

// Looked at: a by-image order with the first request highlighted (green glow) and the second
// scaled from 41 to 40 pixels, centred in 100 pixels; below it a carried stack of a red square over
// a scaled green frame, centred in 100 pixels, and a crossed picture at the right.
TEST_F(BalloonTest, GoldenPicture) {
    order(logic::kOrderByItemImage, {{"ta", 0}, {"tb", 1}});
    auto b = balloon();
    b->set_active_item(item("lamp", "ta", images["data/Gui/Items/ta"]));
    logic::Subject seller;
    seller.items().add(item("a", "ta", framed(10, 10, 0xFFFF0000)));
    seller.items().add(item("b", "tb", framed(40, 30, 0xFF00FF00)));
    SubjectItemsTooltipControl list(seller, "");
    const auto crossed = gui::crossed_picture(*images["data/Gui/Items/tc"]);

    Lark::MemoryImage target;
    target.Create(120, 90);
    {
        Lark::Graphics g(&target);
        // An opaque background gives the half-transparent glow a fixed colour to blend with.
        g.SetColor(Lark::Color(40, 48, 64));
        g.FillRect(0, 0, 120, 90);
        // The parts do not overlap: the order takes rows 0 to 39, the stack rows 55 to 84, and the
        // crossed picture starts at column 100, right of both balloons.
        b->draw_to(&g, 0, 0);
        list.draw_to(&g, 0, 55);
        g.DrawImage(crossed.get(), 100, 60);
    }
    // The comparison is with a stored picture, so a change to the fixture's pictures, the limits
    // or the layout above also changes what the golden file must hold.
    test_support::expect_golden(std::string(VARNWICK_SOURCE_DIR) + "/tests/game/controls/golden/balloons.png",
                                target.GetBits(), 120, 90);
}

// The scene's characters show what they carry through these balloons.
struct FakeAnimation : gui::SubjectAnimationActionController {
    void update(float) override {}
    void draw(Lark::Graphics&) override {}
    // A constant rectangle stands in for a real animation's, so the renderer can be updated
    // without loading any pictures.
    gui::IntRect get_rect() const override { return {0, 0, 10, 10}; }
};

TEST_F(BalloonTest, CharactersBalloonsListTheCarriedItems) {
    load_skins("", "<assistant-items-balloon tail_offset=\"12\"/>");
    // Registers the factory that gives characters' balloons their content. It outlasts this test's
    // objects, which is why the last line of the test sets it back to null.
    gui::install_subject_items_balloons();
    logic::Game game;
    auto seller = std::make_shared<logic::Subject>();
    seller->attach(&game);
    ostra::lark::BasicStatic desktop;
    auto renderer =
        std::make_shared<gui::SubjectRenderer>(500, &desktop, seller, std::make_shared<FakeAnimation>());
    renderer->update(0.1f);
    EXPECT_FALSE(renderer->balloon_visible());
    seller->items().add(item("a", "ta", framed(10, 10, 0xFFFF0000)));
    renderer->update(0.1f);
    EXPECT_TRUE(renderer->balloon_visible());
    // The content comes from the installed factory, and the cast checks that it is the
    // carried-items list and not some other control.
    auto* list = dynamic_cast<SubjectItemsTooltipControl*>(renderer->balloon().content());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->spots_count(), 1u);
    seller.reset();
    EXPECT_TRUE(renderer->is_finished()) << "the balloon does not keep its character alive";
    // One more update after the character has gone must pass without touching it.
    renderer->update(0.1f);
    gui::set_subject_balloon_content_factory(nullptr);
}

}  // namespace
