// The campaign screens on the engine's screen stack over a headless widget manager: the screen
// table holds the campaign's real screens, built on the fixture's context, and the game
// program's own screens (message boxes, greeting, level, pause, break, options) as stand-in
// screens that keep their handlers so that a test can answer them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Rect.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/screens/lark_basic_screen.h"
#include "framework/screens/lark_screen_system.h"
#include "game/app/game_basic_screen.h"
#include "game/app/game_screen_system.h"
#include "game/app/game_screens_context.h"
#include "game/app/screen_table.h"
#include "game/controls/order_balloons.h"
#include "game/screens/program_screen_table.h"

#include "base/properties/property_manager_selecter.h"
#include "engine/graphics/Font.h"
#include "engine/resources/ResourceManager.h"
#include "framework/gui/lark_property_holder.h"
#include "framework/gui/skin.h"
#include "platform/headless.h"
#include "tests/game/campaign/screens_fixture.h"
#include "tests/support/temp_folder.h"

namespace screens_test {

// Both skins and the language texts from the bodies of their "root" elements, in a folder of
// their own, for the owner's life; the property managers start empty. The font "plain" is the
// one font, also as the dialogs' button style "root/text-buttons/menu/font".
class Skins {
public:
    Skins(const std::string& common, const std::string& language, const std::string& texts) {
        fresh_property_managers_();
        folder_.write("common.xml", "<root>" + common + "</root>");
        folder_.write("lang.xml", "<root>" + language + "</root>");
        folder_.write("texts.xml", "<root>" + texts + "</root>");
        ostra::lark::Skin::set_common_skin_file(folder_.path("common.xml").c_str());
        ostra::lark::Skin::set_language_skin_file(folder_.path("lang.xml").c_str());
        ostra::lark::Skin::set_texts_file(folder_.path("texts.xml").c_str());
        ostra::lark::Skin::set_resources_file(folder_.path("resources.xml").c_str());
        ostra::lark::Skin::create_common_skin(&resources_);
        ostra::lark::Skin::create_language_skin(&resources_);
    }
    ~Skins() {
        ostra::lark::Skin::destroy_common_skin();
        ostra::lark::Skin::destroy_language_skin();
        ostra::lark::set_property_manager_selecter(nullptr);
    }

private:
    void fresh_property_managers_() {
        ostra::lark::set_property_manager_selecter(nullptr);
        ostra::lark::set_property_manager_selecter(boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(
            new ostra::lark::PropertyManagerSelecter()));
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kCommonPropertyManagerId, folder_.path("properties.xml"));
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kLangPropertyManagerId, folder_.path("properties_en.xml"));
    }
    test_support::TempFolder folder_{"varnwick-skins"};
    // Holds the fonts: every character 8 pixels wide.
    class Fonts : public Lark::ResourceManager {
    public:
        Fonts() {
            for (const char* id : {"plain", "root/text-buttons/menu/font"}) {
                auto res = std::make_unique<FontRes>();
                res->mId = id;
                res->mFont = boost::make_shared<FixedFont>();
                mFontMap[id] = std::move(res);
            }
        }
    };
    class FixedFont : public Lark::Font {
    public:
        FixedFont() {
            mAscent = 10;
            mHeight = 12;
        }
        int StringWidth(const std::wstring& text) override { return 8 * static_cast<int>(text.size()); }
        void DrawString(Lark::Graphics*, int, int, const std::wstring&, const Lark::Color&,
                        const Lark::Rect&) override {}
        Lark::Font* Duplicate() override { return new FixedFont(*this); }
    };
    Fonts resources_;
};

class StandIn : public ostra::varnwick::gui::BasicScreen {
public:
    StandIn(ostra::varnwick::gui::ScreenSystem& screens, std::string name)
        : ostra::varnwick::gui::BasicScreen(screens, ""), name(std::move(name)) {}
    std::shared_ptr<ostra::lark::GrmLoadingScreen> make_loading_screen() override { return nullptr; }
    std::string name;
    std::wstring text;  // a message box's text given by its creator
    std::function<void(int)> answer;
};

class Flow {
public:
    // Files of the campaign's data named here are left out.
    explicit Flow(const std::vector<std::string>& left_out = {}) : campaign(left_out) {
        platform::headless::reset();
        // The shops' graphics files the bonuses screen reads the shop's front from, without sprites.
        for (const char* shop : {"shop-0", "shop-1"}) {
            const std::filesystem::path file =
                ostra::lark::Skin::data_folder() + "Shops-Xml/" + shop + "-graphics.xml";
            if (file.has_parent_path())
                std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "<?xml version=\"1.0\"?>\n<data/>\n";
        }
        // Every item has a small picture for its button.
        ostra::varnwick::gui::ItemPictureSource pictures;
        pictures.by_path = [](const std::string&) {
            auto picture = boost::make_shared<Lark::MemoryImage>();
            picture->Create(20, 10);
            return boost::shared_ptr<Lark::Image>(picture);
        };
        ostra::varnwick::gui::set_item_picture_source(pictures);
        manager.SetMouseRects(Lark::Rect(0, 0, 800, 600), Lark::Rect(0, 0, 800, 600));
        context.session = campaign.session.get();
        context.host = &host;
    }
    ~Flow() {
        screens.clear();
        game_screens.clear();
        ostra::varnwick::gui::set_item_picture_source({});
        platform::headless::reset();
    }

    // The campaign's screens on the fixture's context, the program's own as stand-ins.
    ostra::varnwick::gui::ScreenTable table() {
        namespace gui = ostra::varnwick::gui;
        using Handler = std::function<void()>;
        ostra::varnwick::gui::ScreenTable table;
        ostra::varnwick::gui::add_campaign_screens(
            table,
            [this](gui::ScreenSystem&) -> ostra::varnwick::gui::GameScreensContext& { return context; });
        // The expedition's dialog, or a file of it that does not load where a test says so.
        table.confirm_expedition = [this, made = table.confirm_expedition](
                                       gui::ScreenSystem& screens,
                                       const ostra::varnwick::core::ExpeditionDescriptor& e,
                                       Handler on_confirm, Handler on_cancel) {
            if (confirm_expedition_fails)
                throw std::runtime_error("The picture of root/confirm-expedition/image does not load");
            return made(screens, e, std::move(on_confirm), std::move(on_cancel));
        };
        table.message_box = [](gui::ScreenSystem& screens, const std::string& root, unsigned buttons,
                               const std::wstring& text, std::function<void(int)> on_answer) {
            auto box = std::make_shared<StandIn>(screens, root + " " + std::to_string(buttons));
            box->text = text;
            box->answer = std::move(on_answer);
            return box;
        };
        table.greeting = [this](gui::ScreenSystem& screens, const std::string& root, Handler on_close) {
            ++greetings;
            auto greeting = std::make_shared<StandIn>(screens, root);
            greeting->answer = [on_close](int) { on_close(); };
            return greeting;
        };
        table.level = [](gui::ScreenSystem& screens) { return std::make_shared<StandIn>(screens, "level"); };
        table.pause = [](gui::ScreenSystem& screens, Handler on_resume) {
            auto pause = std::make_shared<StandIn>(screens, "pause");
            pause->answer = [on_resume](int) { on_resume(); };
            return pause;
        };
        table.game_break = [](gui::ScreenSystem& screens, std::function<void(gui::BreakButton)> on_close) {
            auto menu = std::make_shared<StandIn>(screens, "break");
            menu->answer = [on_close](int button) { on_close(static_cast<gui::BreakButton>(button)); };
            return menu;
        };
        return table;
    }

    // Runs the queued commands and one calculation of every visible screen.
    void step() { screens.calculate(); }
    std::shared_ptr<ostra::screens::Screen> top() const { return screens.top_screen(); }
    template <class T>
    T* top_as() const {
        return dynamic_cast<T*>(top().get());
    }
    std::string top_name() const {
        const auto* stand_in = top_as<StandIn>();
        return stand_in ? stand_in->name : std::string();
    }
    // Answers the stand-in on top.
    void answer(int value) {
        auto* stand_in = top_as<StandIn>();
        ASSERT_TRUE(stand_in && stand_in->answer);
        stand_in->answer(value);
    }

    // Empty skins unless a test makes its own: the respect stars read the language skin.
    std::unique_ptr<Skins> skins = std::make_unique<Skins>("", "", "");
    Campaign campaign;
    Lark::WidgetManager manager;
    ostra::lark::ScreenSystem screens{&manager, nullptr};
    // What the game's screens are built for; never calculated, so its own session never starts
    // (the screens are pushed on the plain stack above).
    ostra::varnwick::gui::ScreenSystem game_screens{&manager, nullptr, nullptr, table()};
    // The campaign's screens run on the plain stack, built for the game's screen system, in steps
    // of 32 ms with the focus app_active; the system balloons they ask for are kept in
    // system_balloons, they play no music, and hand the session the tutorial viewer only where a
    // test sets install_tutorial_viewer.
    class Host final : public ostra::varnwick::gui::CampaignScreensHost {
    public:
        explicit Host(Flow& flow) : f_(flow) {}
        ostra::varnwick::gui::ScreenSystem& game_screens() noexcept override { return f_.game_screens; }
        ostra::screens::ScreenSystem& screen_stack() noexcept override { return f_.screens; }
        std::uint64_t get_step_time_ms() const override { return 32; }
        bool is_app_active() const noexcept override { return f_.app_active; }
        void show_system_balloon(const std::string& name) override { f_.system_balloons.push_back(name); }
        void start_music() override {}
        void stop_music() override {}
        void install_tutorial_viewer(ostra::varnwick::core::Session&) override {
            if (f_.install_tutorial_viewer)
                f_.install_tutorial_viewer();
        }

    private:
        Flow& f_;
    };
    Host host{*this};
    ostra::varnwick::gui::GameScreensContext context;
    bool app_active = true;
    std::function<void()> install_tutorial_viewer;
    std::vector<std::string> system_balloons;
    int greetings = 0;
    bool confirm_expedition_fails = false;
};

}  // namespace screens_test
