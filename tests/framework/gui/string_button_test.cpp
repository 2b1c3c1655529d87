// String buttons: fonts and colours from the style by state, the cache of the pressed look, the
// alignment defaults and the mask of the back image.
#include "framework/gui/string_button.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "controls_fixture.h"
#include "framework/gui/spots.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::lark;

// Hands out fonts by name from a table.
class TableLoader : public StringButtonFontLoader {
public:
    // The base keeps the button that the load methods set fonts on, so the button must outlive the
    // loader.
    TableLoader(StringButton* button, std::map<std::string, boost::shared_ptr<Lark::Font>> fonts)
        : StringButtonFontLoader(button), fonts_(std::move(fonts)) {}
    void load_normal_font(const std::string& name) override { button()->set_font(font_(name)); }
    void load_active_font(const std::string& name) override { button()->set_active_font(font_(name)); }
    void load_disabled_font(const std::string& name) override { button()->set_disabled_font(font_(name)); }

private:
    // An unknown name gives an empty pointer, which the load methods pass on to the button.
    boost::shared_ptr<Lark::Font> font_(const std::string& name) {
        auto it = fonts_.find(name);
        return it == fonts_.end() ? boost::shared_ptr<Lark::Font>() : it->second;
    }
    std::map<std::string, boost::shared_ptr<Lark::Font>> fonts_;
};

// Each test gets its own folder and property managers, with a plain style that names a normal
// font, a red active colour and a blue normal colour. Tests store further properties before making
// a button and then send events straight to it, without a widget manager.
struct StringButtonTest : ::testing::Test {
    test_support::TempFolder folder{"varnwick-string-button"};
    boost::shared_ptr<controls_test::FixedFont> font = controls_test::make_font();
    Input input;

    void SetUp() override {
        // The managers are registered under relative file names, so the working folder must be
        // changed first.
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        set_property_manager_selecter(
            boost::shared_ptr<PropertyManagerSelecter>(new PropertyManagerSelecter()));
        property_manager_selecter()->register_property_manager(kCommonPropertyManagerId, "properties.xml");
        property_manager_selecter()->register_property_manager(kLangPropertyManagerId, "properties_en.xml");
        store("root/styles/plain", "normal_font", "body");
        store("root/styles/plain", "active_color", "200; 0; 0; 255");
        store("root/styles/plain", "normal_color", "0; 0; 200; 255");
    }
    void TearDown() override {
        // The selecter goes while its folder is still current. Leaving the folder comes next,
        // because the folder member is destroyed only after TearDown.
        set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }
    static void store(const std::string& path, const std::string& name, const std::string& value) {
        ostra::properties::PropertyHolder holder(lang_property_manager(), path);
        holder.add_property(name, value);
    }
    // The empty loader pointer leaves the button with its default loader, so tests that need a
    // font set one themselves.
    std::unique_ptr<StringButton> make(const std::string& path) {
        auto button = std::make_unique<StringButton>(nullptr, path, "root/styles/plain",
                                                     boost::shared_ptr<StringButtonFontLoader>());
        return button;
    }
    // The position is stored in the shared input as well as sent, so a later press event, which
    // carries only the input, happens at the same place.
    void hover(BasicButton& b, int x, int y) {
        input.set_position({x, y});
        PositionEvent move(&input, Point{0, 0});
        b.handle_event(move);
    }
    template <class E>
    void send(BasicButton& b) {
        E event(&input);
        b.handle_event(event);
    }
};

TEST_F(StringButtonTest, EveryStateUsesTheNormalFontAndHoverAndPressTheActiveColour) {
    auto button = std::make_unique<StringButton>(nullptr, "root/b", "root/styles/plain",
                                                 boost::shared_ptr<StringButtonFontLoader>());
    // The default loader finds no "body" font without a skin: load it through a table instead.
    TableLoader loader(button.get(), {{"body", font}});
    // Only the normal font is loaded. The hovered and pressed steps still draw with it, as its
    // record of drawn text shows.
    loader.load_normal_font("body");
    button->set_label(L"Go");
    // At scale 1 the pressed look needs no cached picture, so the font records the text in the
    // pressed step too.
    button->set_select_scale(1.0f);
    EXPECT_EQ(button->get_dimensions().width, 50) << "the default dimensions";
    const struct {
        const char* what;
        std::function<void()> act;
        int red, blue;
    } steps[] = {
        {"normal", [] {}, 0, 200},
        {"hovered", [&] { hover(*button, 5, 5); }, 200, 0},
        {"pressed", [&] { send<SelectPressEvent>(*button); }, 200, 0},
    };
    // The steps build on each other: the press is sent while the cursor is still over the button
    // from the step before.
    for (const auto& step : steps) {
        step.act();
        // The record is emptied before each draw, so the check for one entry covers this step
        // alone.
        font->drawn.clear();
        Lark::MemoryImage target;
        target.Create(60, 60);
        Lark::Graphics g(&target);
        button->on_draw(&g);
        ASSERT_EQ(font->drawn.size(), 1u) << step.what;
        EXPECT_EQ(font->drawn[0].text, L"Go");
        EXPECT_EQ(font->drawn[0].color.mRed, step.red) << step.what;
        EXPECT_EQ(font->drawn[0].color.mBlue, step.blue) << step.what;
        EXPECT_EQ(button->text_cache(), nullptr) << "scale 1 and no angle draw directly";
    }
}

TEST_F(StringButtonTest, APressedButtonDrawsFromACacheRenderedAtPressTime) {
    auto button = make("root/c");
    button->set_font(font);
    button->set_label(L"Go");
    EXPECT_FLOAT_EQ(button->select_scale(), 0.95f);
    hover(*button, 5, 5);
    send<SelectPressEvent>(*button);
    Lark::MemoryImage target;
    target.Create(60, 60);
    Lark::Graphics g(&target);
    button->on_draw(&g);
    ASSERT_NE(button->text_cache(), nullptr);
    // 500 lies far outside the button, so the cursor leaves it while it is pressed.
    hover(*button, 500, 5);
    EXPECT_EQ(button->text_cache(), nullptr) << "a state change drops the cache";
    // No second press is sent: coming back over the button and drawing is enough to have the cache
    // again.
    hover(*button, 5, 5);
    button->on_draw(&g);
    EXPECT_NE(button->text_cache(), nullptr);
}

TEST_F(StringButtonTest, AutoResizeDefaultsToFalseExactlyForCentredButtons) {
    store("root/centred", "align", "center");
    store("root/left", "align", "left");
    auto centred = make("root/centred");
    auto left = make("root/left");
    // Neither button stores a value for auto resize, so what is read here is the default taken
    // from the alignment.
    EXPECT_FALSE(centred->auto_resize());
    EXPECT_EQ(centred->text_spot().align(), 1);
    EXPECT_TRUE(left->auto_resize());
}

TEST_F(StringButtonTest, TheMaskOfASmallerBackImageLeavesTheRestOutside) {
    store("root/masked", "use_by_mask", "true");
    auto button = make("root/masked");
    auto back = controls_test::filled_image(20, 10, 0xFF000000u);
    // Makes the top left pixel fully transparent, the one hole in an otherwise opaque mask. The
    // bits are written directly, so BitsChanged has to tell the image about it.
    back->GetBits()[0] = 0;
    back->BitsChanged();
    button->set_back_image(back);
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {{5, 5, true}, {0, 0, false}, {25, 5, false}, {5, 15, false}, {50, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(button->hit_test({c.x, c.y}), c.hit) << c.x << "," << c.y;
}

}  // namespace
