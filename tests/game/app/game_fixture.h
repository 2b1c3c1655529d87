// A program folder for the game in a temporary folder: small skins, texts and a resource
// description of their own (fonts and pictures taken read-only from the sample content), a
// configuration without logo and patch check, and a headless GameApp on the virtual clock that
// runs there. Scripts (run_script) drive its input.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/d3d/CursorDrawer.h"
#include "framework/app/paths.h"
#include "game/app/application_screens.h"
#include "game/app/game_app.h"
#include "game/app/game_screen_system.h"
#include "game/app/script_runner.h"
#include "platform/headless.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace game_test {

inline const char* kResources = R"(<?xml version="1.0" encoding="utf-8"?>
<ResourceManifest>
  <Resources id="Common">
    <Font id="root/text-buttons/menu/font" path="data/fonts/button.txt"/>
    <Font id="root/caption/font" path="data/fonts/caption.txt"/>
    <Font id="root/main/title/font" path="data/fonts/caption.txt"/>
    <Font id="message-box-font" path="data/fonts/body.txt"/>
    <Font id="root/new-player/edit/font" path="data/fonts/body.txt"/>
    <Font id="root/select-player/list-box/font" path="data/fonts/body.txt"/>
    <Font id="root/best-results/name/font" path="data/fonts/body.txt"/>
    <Image id="root/options/music/thumb" path="data/images/ui/slider_thumb" cols="2"/>
    <Image id="root/options/music/track" path="data/images/ui/slider_track"/>
    <Image id="root/options/sound/thumb" path="data/images/ui/slider_thumb" cols="2"/>
    <Image id="root/options/sound/track" path="data/images/ui/slider_track"/>
  </Resources>
</ResourceManifest>
)";

// Screens fill the logical 800 x 600; dialogs are 400 x 300 centred (their controls at 200, 150
// plus the positions below).
inline const char* kSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <text-buttons><menu font="root/text-buttons/menu/font" normal="255;255;255;255"><font id="root/text-buttons/menu/font"/></menu></text-buttons>
  <caption color="255;255;0;255"><font id="root/caption/font"/></caption>
  <main position="0;0" dimensions="800;600">
    <play position="350;60" dimensions="100;40" button_style="root/text-buttons/menu"/>
    <options position="350;160" dimensions="100;40" button_style="root/text-buttons/menu"/>
    <results position="350;260" dimensions="100;40" button_style="root/text-buttons/menu"/>
    <exit position="350;360" dimensions="100;40" button_style="root/text-buttons/menu"/>
    <logoff position="350;480" dimensions="100;40" button_style="root/text-buttons/menu"/>
    <title position="300;20" color="255;255;255;255"><font id="root/main/title/font"/></title>
  </main>
  <loading position="0;0" dimensions="800;600"/>
  <exit-confirmation dimensions="400;300">
    <caption position="20;8"/>
    <text position="20;40" dimensions="360;100" color="255;255;255;255"/>
    <ok position="40;220" dimensions="100;40"/>
    <cancel position="260;220" dimensions="100;40"/>
    <custom position="150;220" dimensions="100;40"/>
  </exit-confirmation>
  <confirm-remove-player dimensions="400;300">
    <ok position="40;220" dimensions="100;40"/>
    <cancel position="260;220" dimensions="100;40"/>
  </confirm-remove-player>
  <global-error-screen dimensions="400;300"><caption position="20;8"/>
    <ok position="150;220" dimensions="100;40"/></global-error-screen>
  <new-player dimensions="400;300">
    <edit position="50;100" dimensions="300;30" max_chars="12"/>
    <ok position="40;220" dimensions="100;40"/>
    <cancel position="260;220" dimensions="100;40"/>
  </new-player>
  <select-player dimensions="400;300">
    <list-box position="20;20" dimensions="360;150"/>
    <ok position="20;220" dimensions="100;40"/>
    <new-player position="150;220" dimensions="100;40"/>
    <remove-player position="280;220" dimensions="100;40"/>
  </select-player>
  <options dimensions="400;300">
    <ok position="150;240" dimensions="100;40"/>
    <music position="100;40" dimensions="200;20"/>
    <sound position="100;80" dimensions="200;20"/>
    <full-screen position="100;120" dimensions="30;30"/>
    <acceleration position="100;160" dimensions="30;30"/>
    <custom-cursors position="100;200" dimensions="30;30"/>
  </options>
  <best-results position="0;0" dimensions="800;600">
    <row start_y="100" dy="30">
      <entry-number position="100;0"/><name position="300;0"/><n_days position="500;0"/><money position="650;10"/>
    </row>
    <name color="255;255;255;255"><font id="root/best-results/name/font"/></name>
    <menu position="350;500" dimensions="100;40"/>
  </best-results>
  <game-pause dimensions="400;300"><caption position="20;8"/><text position="0;100" dimensions="400;50"/></game-pause>
  <game-break dimensions="400;300">
    <continue position="150;40" dimensions="100;40"/>
    <options position="150;120" dimensions="100;40"/>
    <exit position="150;200" dimensions="100;40"/>
  </game-break>
  <greeting position="0;0" dimensions="800;600">
    <ok position="600;540" dimensions="80;40"/>
    <skip position="700;540" dimensions="80;40"/>
    <balloon tail_offset="10"/>
  </greeting>
  <system-balloons><hint position="400;300" delay="0.5" lifetime="1"/><stay position="400;300"/></system-balloons>
  <cursor>
    <pointer hot-spot="1;2" path="images/cursors/pointer"/>
    <hand hot-spot="10;1" path="images/cursors/hand"/>
    <dragging hot-spot="17;16" path="images/cursors/dragging"/>
  </cursor>
</root>
)";

inline const char* kCommonSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <best-results><defaults>
    <row-0 money="500" n_days="3"/><row-1 money="300" n_days="5"/><row-2 money="-5" n_days="0"/>
  </defaults></best-results>
  <greeting>
    <screen-0><background path="images/ui/panel"/>
      <messages><message-0 position="100;100" text_width="200"/><message-1 position="300;300" flip_vertical="true"/></messages>
    </screen-0>
    <screen-1><background path="images/ui/dialog"/></screen-1>
  </greeting>
</root>
)";

inline const char* kTexts = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <application-title>Varnwick</application-title>
  <main><play label="Play"/><options label="Options"/><results label="Best results"/><exit label="Exit"/>
    <logoff label="Not %name%?"/></main>
  <new-player><caption label="New player"/><ok label="OK"/><cancel label="Cancel"/></new-player>
  <exit-confirmation><text>Leave the shop?</text><ok label="Yes"/><cancel label="No"/>
    <caption label="Exit"/></exit-confirmation>
  <global-error-screen><text>Something went wrong.</text><ok label="OK"/></global-error-screen>
  <game-pause><caption label="Pause"/></game-pause>
  <confirm-remove-player><text>Remove %name% and all progress?</text></confirm-remove-player>
  <best-results><defaults><row-0 name="Ann"/><row-1 name="Bob"/><row-2 name="Cy"/></defaults><name heading="Player"/></best-results>
  <system-balloons><hint>A hint</hint><stay>Stays</stay></system-balloons>
  <greeting><screen-0><messages><message-0 label="Hello"/><message-1 label="Welcome"/></messages></screen-0></greeting>
</root>
)";

// The application configuration of the fixture; the keys given replace the defaults.
inline std::string app_config(const std::string& extra = "  <app dt=\"0.02\"/>\n") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n  <game check_updates=\"false\"/>\n"
           "  <screen show_logo=\"false\"/>\n  <best-results max_results=\"3\"/>\n" +
           extra + "</config>\n";
}

// The game made in the program folder with the application's screens (the campaign's entries
// empty unless the table given has them); headless, on the virtual clock.
class TestGameApp : public ostra::varnwick::GameApp {
public:
    explicit TestGameApp(
        const std::string& program_folder,
        ostra::varnwick::gui::ScreenTable screens = ostra::varnwick::gui::application_screen_table())
        : GameApp(std::move(screens)) {
        mTitle = L"VarnwickGameTest" + std::to_wstring(getpid());
        mNoSound = true;
        mCommandLineParsed = true;
        mProgramFolder = program_folder;
    }
    // The picture drawer of a kind of cursor the game handed over, if any.
    const Lark::CursorImageDrawer* cursor_picture(int kind) const {
        return dynamic_cast<const Lark::CursorImageDrawer*>(mCursorDrawers[kind].get());
    }
};

class GameFolder {
public:
    explicit GameFolder(const std::string& config = app_config()) : folder_("varnwick-game") {
        const std::string content = std::string(VARNWICK_SOURCE_DIR) + "/content/data/";
        folder_.write("program/data/resources.xml", kResources);
        folder_.write("program/data/skin_en.xml", kSkin);
        // The controls' rectangles are properties of the language property manager first.
        folder_.write("program/data/properties_en.xml", kSkin);
        folder_.write("program/data/common_skin.xml", kCommonSkin);
        folder_.write("program/data/en.xml", kTexts);
        // The files every start needs besides the screens' own: the common property file, the
        // respect levels and the customer bonus table; and the publisher file the game's files hold.
        folder_.write(
            "program/publisher/app.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<app language=\"en\" publisher=\"ostravel42\"/>\n");
        folder_.write("program/data/properties.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root/>\n");
        folder_.write(
            "program/data/levels-xml/respects.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data><respects><respect-0 item-price-k=\"1\"/>"
            "</respects></data>\n");
        folder_.write(
            "program/data/levels-xml/customerbonuses.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data><businessman satisfied=\"24\"/></data>\n");
        folder_.write("program/config/Varnwick.cfg.xml", config);
        // An empty playlist: a game without music (a missing one is an error in the log).
        folder_.write("program/data/Music/playlist.txt", "");
        std::filesystem::create_directory_symlink(content + "fonts", folder_ / "program/data/fonts");
        std::filesystem::create_directory_symlink(content + "images", folder_ / "program/data/images");
        // The buttons' sounds every button plays (a missing one is an error in the log).
        std::filesystem::create_directory_symlink(content + "sounds", folder_ / "program/data/sounds");
    }
    std::string program() const { return folder_ / "program/"; }
    test_support::TempFolder& folder() { return folder_; }

private:
    test_support::TempFolder folder_;
};

// A headless game running in a fixture folder: the platform reset, per-user folders inside the
// temporary folder (restored when the game goes), the working folder the program's.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override { start(app_config()); }
    void TearDown() override { stop(); }

    // Starts the game of that configuration with the screens of `table`; `prepare` changes the
    // program folder's files first.
    void start(const std::string& config,
               ostra::varnwick::gui::ScreenTable table = ostra::varnwick::gui::application_screen_table(),
               const std::function<void(GameFolder&)>& prepare = nullptr) {
        stop();
        game_ = std::make_unique<GameFolder>(config);
        if (prepare)
            prepare(*game_);
        old_folder_ = std::filesystem::current_path();
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
        folders_ = std::make_unique<test_support::PrivateUserFolders>(
            test_support::user_folders_in(game_->folder().root()));
        std::filesystem::current_path(game_->program());
        app_ = std::make_unique<TestGameApp>(game_->program(), std::move(table));
        app_->Init();
        app_->MakeWindow();
    }
    void stop() {
        app_.reset();
        // The per-user folders are fixed once per process; the next game finds its own.
        ostra::lark::forget_paths();
        if (game_) {
            std::filesystem::current_path(old_folder_);
            folders_.reset();
            game_.reset();
            platform::headless::reset();
        }
    }
    // Runs script lines; answers what the script wrote.
    std::string run(const std::string& lines, int* result = nullptr) {
        std::istringstream script(lines);
        std::ostringstream out;
        const int code = ostra::varnwick::run_script(*app_, script, out);
        if (result)
            *result = code;
        return out.str();
    }
    ostra::varnwick::gui::ScreenSystem& screens() { return *app_->game_screens(); }
    std::string top() { return run("top\n"); }

    std::unique_ptr<GameFolder> game_;
    std::unique_ptr<test_support::PrivateUserFolders> folders_;  // inside game_'s folder
    std::unique_ptr<TestGameApp> app_;
    std::filesystem::path old_folder_;
};

}  // namespace game_test
