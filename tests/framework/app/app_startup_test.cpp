// The maker's application object on the headless platform: first-run files, the configuration
// files, the hooks it fills and clears, and the screen system it drives.
#include <gtest/gtest.h>

#include "base/properties/config_registry.h"
#include "base/properties/config_value.h"
#include "base/resources/group_resource_manager.h"
#include "engine/media/resource_sound.h"
#include "engine/media/sounds.h"
#include "engine/resources/ResourceHooks.h"
#include "framework/app/App.h"
#include "framework/app/paths.h"
#include "framework/app/utils.h"
#include "framework/gui/property_wnd.h"
#include "framework/gui/resource_manager.h"
#include "framework/gui/visual_holders.h"
#include "platform/headless.h"
#include "platform/time.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

namespace {

struct ScreenCalls {
    int calculate = 0;
    int messages = 0;
    int recreated = 0;
    int cleared = 0;
};

class FakeScreens : public ostra::lark::ScreenSystemHook {
public:
    explicit FakeScreens(ScreenCalls* calls) : calls_(calls) {}
    void calculate() override { ++calls_->calculate; }
    void window_message(UINT, WPARAM, LPARAM) override { ++calls_->messages; }
    void window_recreated() override { ++calls_->recreated; }
    void clear() override { ++calls_->cleared; }

private:
    ScreenCalls* calls_;
};

class TestApp : public ostra::lark::App {
public:
    TestApp(const std::string& program_folder, ScreenCalls* calls) : calls_(calls) {
        mProductName = "Varnwick";
        mTitle = L"VarnwickStartupTest" + std::to_wstring(getpid());
        mNoSound = true;
        mCommandLineParsed = true;  // the test program's switches are not the game's
        mProgramFolder = program_folder;
        std::filesystem::current_path(program_folder);
    }
    std::unique_ptr<ostra::lark::ScreenSystemHook> create_screen_system() override {
        return std::make_unique<FakeScreens>(calls_);
    }

private:
    ScreenCalls* calls_;
};

class AppStartup : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
        // The folders and language an application of an earlier test fixed go.
        ostra::lark::forget_paths();
        folders_ =
            std::make_unique<test_support::PrivateUserFolders>(test_support::user_folders_in(tmp_.root()));
        tmp_.folder("program");
        program_ = tmp_ / "program/";
        old_ = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        platform::headless::reset();
        folders_.reset();
    }
    test_support::TempFolder tmp_;
    std::unique_ptr<test_support::PrivateUserFolders> folders_;
    std::string program_;
    std::filesystem::path old_;
};

// The program's folder is only read (an installed one may not be writable): a first run with no
// files there writes nothing into it, keeps the publisher file and the user configuration in the
// per-user folders and takes the application configuration's defaults in memory. The user
// configuration is written once the start is over (BeginRun), not while it may still fail.
TEST_F(AppStartup, FirstRunWritesOnlyPerUserFilesAndFillsItsHooksUntilTeardown) {
    ScreenCalls calls;
    std::string user_config;
    const std::string publisher_file = tmp_ / "home/Ostravel42/publisher/app.xml";
    {
        TestApp app(program_, &calls);
        app.Init();
        ASSERT_TRUE(app.IsInitialised());

        // First-run files: the publisher file and the user configuration, per user.
        std::string publisher = test_support::read_file(publisher_file);
        EXPECT_NE(publisher.find("language=\"en\""), std::string::npos) << publisher;
        user_config = app.user_config_path();
        EXPECT_EQ(user_config, tmp_ / "home/Ostravel42/Varnwick/ostravel42/config/config_user.cfg.xml");
        EXPECT_FALSE(std::filesystem::exists(user_config)) << "written once the start is over";
        app.BeginRun();
        EXPECT_TRUE(std::filesystem::exists(user_config));

        // Hooks: the group resource manager is the shared registry; demo values have a store.
        ASSERT_NE(ostra::lark::group_resource_manager(), nullptr);
        EXPECT_EQ(Lark::GetSharedResourceManager(), app.GetResourceRegistry());
        EXPECT_NE(ostra::lark::demo_value_store(), nullptr);
        EXPECT_EQ(ostra::lark::LarkVisualHoldersManager::instance(), nullptr);  // off by default

        // The screen system: made after the first window, told of the next one, handed every
        // message, calculated once per update step.
        EXPECT_EQ(calls.recreated, 0);
        app.MakeWindow();
        EXPECT_EQ(calls.recreated, 1);
        SendMessageW(app.GetWindow(), WM_KEYDOWN, 'X', 0);
        EXPECT_GE(calls.messages, 1);
        for (int i = 0; i < 50; ++i) {
            platform::headless::advance_virtual_clock(10);
            app.UpdateAppStep();
        }
        EXPECT_GT(app.GetUpdateCount(), 0);
        EXPECT_EQ(calls.calculate, app.GetUpdateCount());
        ASSERT_TRUE(ostra::lark::system_font("sys(DejaVu Sans, 14)"));
    }
    EXPECT_EQ(calls.cleared, 1);
    EXPECT_TRUE(ostra::lark::system_font_cache().empty()) << "the system fonts go with the application";
    EXPECT_EQ(Lark::GetSharedResourceManager(), nullptr);
    EXPECT_EQ(ostra::lark::demo_value_store(), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(program_)) << "nothing is written beside the program";

    // A second start with the program's own files: an application configuration and a whole
    // publisher file are left alone; the user file is written again, in the folder the program
    // names for it.
    const std::string app_config = tmp_.write(
        "program/config/config.cfg.xml", "<?xml version=\"1.0\"?>\n<root>\n<app dt=\"0.02\"/>\n</root>\n");
    const std::string own_publisher = tmp_.write(
        "program/publisher/app.xml", "<?xml version=\"1.0\"?>\n<app language=\"en\" publisher=\"acme\"/>\n");
    for (const std::string& file : {app_config, own_publisher})
        std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const std::string app_text = test_support::read_file(app_config);
    const std::string publisher_text = test_support::read_file(own_publisher);
    {
        ScreenCalls again;
        TestApp app(program_, &again);
        app.set_user_config_folder(tmp_ / "config-home/shop/");
        app.Init();
        ASSERT_TRUE(app.IsInitialised());
        EXPECT_EQ(app.publisher(), "acme");
        EXPECT_EQ(app.user_config_path(), tmp_ / "config-home/shop/config_user.cfg.xml");
        app.BeginRun();
    }
    EXPECT_EQ(test_support::read_file(app_config), app_text);
    EXPECT_EQ(test_support::read_file(own_publisher), publisher_text);
    EXPECT_TRUE(std::filesystem::exists(tmp_ / "config-home/shop/config_user.cfg.xml"));
}

// The regular files of a user's data and configuration folders under `root`, by their path inside
// it, with their bytes and times.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> user_files(
    const std::string& root) {
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const char* folder : {"home", "config-home"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/" + folder, error))
            if (entry.is_regular_file())
                files[std::filesystem::relative(entry.path(), root).string()] = {
                    test_support::read_file(entry.path()), entry.last_write_time()};
    }
    return files;
}

// A start that fails after the application's Init (its window or its game's files missing) ends
// without writing the user's files: on a first start none of them exists afterwards (the user
// configuration, "grm.dat", the registry), and a later one leaves them as they were, bytes and
// times. A run whose start is over writes them at its end.
TEST_F(AppStartup, AStartThatFailsWritesNoneOfTheUsersFiles) {
    tmp_.write("program/publisher/app.xml",
               "<?xml version=\"1.0\"?>\n<app language=\"en\" publisher=\"acme\"/>\n");
    for (const bool earlier : {false, true}) {
        for (const bool begun : {false, true}) {
            SCOPED_TRACE(std::string(earlier ? "a later start" : "the first start") +
                         (begun ? ", which is over" : ", which fails"));
            ostra::lark::forget_paths();
            const std::string root =
                tmp_ / (std::string("user-") + (earlier ? "a" : "b") + (begun ? "1" : "0"));
            const test_support::PrivateUserFolders folders(test_support::user_folders_in(root));
            if (earlier) {
                ScreenCalls calls;
                TestApp app(program_, &calls);
                app.Init();
                app.BeginRun();
            }
            const auto before = user_files(root);
            ASSERT_EQ(before.empty(), !earlier);
            {
                ScreenCalls calls;
                TestApp app(program_, &calls);
                app.Init();
                ASSERT_TRUE(app.IsInitialised());
                if (begun)
                    app.BeginRun();
            }
            const auto after = user_files(root);
            if (!begun) {
                EXPECT_TRUE(after == before) << after.size() << " files, " << before.size() << " before";
                continue;
            }
            for (const char* file :
                 {"home/Ostravel42/Varnwick/acme/config/config_user.cfg.xml",
                  "home/Ostravel42/Varnwick/acme/grm.dat",
                  "config-home/varnwick/registry/HKEY_CURRENT_USER/SOFTWARE/Ostravel42/Varnwick/.values"})
                EXPECT_TRUE(after.count(file)) << file << " not written";
        }
    }
}

// A user configuration that does not read whole is kept aside as "<file>.damaged", its bytes as
// they were, named with the reason on the standard error; the settings start from their defaults
// (none of the damaged file's is read), and the file written once the start is over reads whole.
// The same for one an earlier version kept in the per-user data folder.
TEST_F(AppStartup, ADamagedUserConfigurationIsKeptAsideAndNamed) {
    const std::string damaged = "<?xml version=\"1.0\"?>\r\n<root>\r\n<test_startup kept=\"1\"/>\r\n<b x=\"";
    for (const bool earlier_version : {false, true}) {
        SCOPED_TRACE(earlier_version ? "kept by an earlier version" : "in the user's configuration folder");
        ostra::lark::forget_paths();
        const std::string root = tmp_ / (earlier_version ? "earlier" : "own");
        const test_support::PrivateUserFolders folders(test_support::user_folders_in(root));
        const std::string file = tmp_.write(
            earlier_version ? "earlier/home/Ostravel42/Varnwick/ostravel42/config/Varnwick_user.cfg.xml"
                            : "own/config-home/varnwick/Varnwick_user.cfg.xml",
            damaged);
        ScreenCalls calls;
        TestApp app(program_, &calls);
        app.set_config_name("Varnwick");
        app.set_user_config_folder(root + "/config-home/varnwick/");
        ::testing::internal::CaptureStderr();
        app.Init();
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(app.IsInitialised());
        EXPECT_EQ(test_support::read_file(file + ".damaged"), damaged);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_NE(said.find("Varnwick: The user configuration file " + file +
                            " is damaged (Unexpected End of File at "
                            "line 4): it is kept as " +
                            file +
                            ".damaged, and the settings start from "
                            "their defaults.\n"),
                  std::string::npos)
            << said;
        EXPECT_FALSE(ostra::lark::ConfigRegistry::user().has("test_startup/@kept"));
        app.BeginRun();
        ostra::lark::ConfigRegistry reread;
        ASSERT_TRUE(reread.load(app.user_config_path().c_str()));
        EXPECT_EQ(reread.load_problem(), "");
    }
}

// An application configuration cut short is named with its reason on the standard error, as it
// lies on disk; what it held before the cut is used, and nothing of it is written or moved.
TEST_F(AppStartup, ADamagedApplicationConfigurationIsNamed) {
    const std::string cut = "<?xml version=\"1.0\"?>\r\n<root>\r\n<app dt=\"0.02\"/>\r\n<b x=\"";
    const std::string file = tmp_.write("program/config/Config.cfg.xml", cut);
    ScreenCalls calls;
    TestApp app(program_, &calls);
    ::testing::internal::CaptureStderr();
    app.Init();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(app.IsInitialised());
    EXPECT_NE(said.find("The application configuration file " + file +
                        " is damaged (Unexpected End of File at line 4)"),
              std::string::npos)
        << said;
    EXPECT_DOUBLE_EQ(app.GetFrameTime(), 0.02);
    EXPECT_EQ(test_support::read_file(file), cut);
}

TEST_F(AppStartup, FramePeriodAndStepDisciplineComeFromTheConfiguration) {
    tmp_.write("program/config/config.cfg.xml",
               "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n"
               "<app dt=\"0.0004\" dt_fixed=\"1\" allow_sleep=\"0\"/>\r\n</root>\r\n");
    ScreenCalls calls;
    TestApp app(program_, &calls);
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    EXPECT_DOUBLE_EQ(app.GetFrameTime(), 0.001);
    EXPECT_FALSE(app.mVariableStep);
    EXPECT_FALSE(app.mAllowSleep);
    EXPECT_EQ(app.step_time_ms(), 1);
}

}  // namespace

namespace {

class ClosingApp : public TestApp {
public:
    using TestApp::TestApp;
    bool check_close() override { return allow_close; }
    bool allow_close = false;
};

TEST_F(AppStartup, CloseRequestsAreAskedAndDeveloperKeysAct) {
    ScreenCalls calls;
    ClosingApp app(program_, &calls);
    app.Init();
    ASSERT_TRUE(app.IsInitialised());

    // A refused close never reaches the engine; an allowed one is queued for the update pass.
    app.ProcessDeferredMessages(false);
    SendMessageW(app.GetWindow(), WM_CLOSE, 0, 0);
    for (const Lark::DeferredMessage& m : app.DeferredQueue())
        EXPECT_NE(m.message, WM_CLOSE);
    app.allow_close = true;
    SendMessageW(app.GetWindow(), WM_CLOSE, 0, 0);
    ASSERT_FALSE(app.DeferredQueue().empty());
    EXPECT_EQ(app.DeferredQueue().back().message, WM_CLOSE);

    struct Key {
        int key;
        bool ctrl;
        bool handled;
        double speed;
    };
    const Key keys[] = {{VK_ADD, true, true, 2.0},      {VK_ADD, true, true, 4.0},
                        {VK_SUBTRACT, true, true, 2.0}, {VK_ADD, false, false, 2.0},
                        {'Q', true, false, 2.0},        {'G', true, true, 2.0},
                        {'M', true, true, 2.0},         {'R', true, true, 2.0}};
    for (const Key& k : keys) {
        EXPECT_EQ(app.developer_key(k.key, k.ctrl), k.handled) << k.key;
        EXPECT_DOUBLE_EQ(app.mSpeed, k.speed) << k.key;
    }
}

// F9 opens the developer property window, leaving full screen first; Ctrl+P writes the profiler
// report into the working folder; Ctrl+H shows and hides the published property-holders overlay
// and does nothing without one.
TEST_F(AppStartup, F9CtrlPAndCtrlH) {
    ScreenCalls calls;
    TestApp app(program_, &calls);
    app.Init();
    ASSERT_TRUE(app.IsInitialised());

    app.mWindowedRequested = false;  // as if full screen
    app.mIsWindowed = false;
    EXPECT_TRUE(app.developer_key(VK_F9, false));
    EXPECT_TRUE(app.mWindowedRequested);
    EXPECT_TRUE(app.IsWindowed());
    EXPECT_NE(app.GetWindow(), nullptr);
    if (ostra::lark::PropertyWnd::instance()->is_shown()) {  // only where the window's library exists
        EXPECT_TRUE(app.developer_key(VK_F9, false));
    }
    EXPECT_FALSE(ostra::lark::PropertyWnd::instance()->is_shown());
    EXPECT_FALSE(app.developer_key(VK_F9, true));  // Ctrl+F9 is no developer key

    std::filesystem::remove(program_ + "profile.log");
    EXPECT_TRUE(app.developer_key('P', true));
    EXPECT_TRUE(std::filesystem::exists(program_ + "profile.log"));
    EXPECT_FALSE(app.developer_key('P', false));

    ostra::lark::LarkVisualHoldersManager* published = ostra::lark::LarkVisualHoldersManager::instance();
    ostra::lark::LarkVisualHoldersManager::set_instance(nullptr);
    EXPECT_TRUE(app.developer_key('H', true));  // nothing to toggle
    ostra::lark::LarkVisualHoldersManager holders;
    ostra::lark::LarkVisualHoldersManager::set_instance(&holders);
    for (bool shown : {true, false, true}) {
        EXPECT_TRUE(app.developer_key('H', true));
        EXPECT_EQ(holders.is_shown(), shown);
    }
    ostra::lark::LarkVisualHoldersManager::set_instance(published);
}

TEST_F(AppStartup, TheMakersResourceManagerTakesTheLanguagesSounds) {
    for (const char* file : {"data/sounds/a.ogg", "data/en/sounds/a.ogg", "data/sounds/b.ogg"})
        tmp_.file(std::string("program/") + file, "x");
    tmp_.write("program/resources.xml",
               "<ResourceManifest><Resources id=\"Sounds\">"
               "<Sound id=\"A\" path=\"data/sounds/a\"/><Sound id=\"B\" path=\"data/sounds/b\"/>"
               "</Resources></ResourceManifest>");
    ScreenCalls calls;
    TestApp app(program_, &calls);
    ostra::lark::ResourceManager* resources = app.resource_manager();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(app.GetResourceManager(), resources);  // installed as the engine's manager
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    ASSERT_EQ(app.language(), "en");
    ASSERT_TRUE(resources->ParseResourcesFile("resources.xml")) << resources->GetErrorText();
    resources->start_loading("Sounds");
    EXPECT_EQ(resources->total_count(), 2);
    while (resources->loaded_count() < resources->total_count())
        resources->load_next();
    EXPECT_TRUE(resources->GroupIsLoaded("Sounds"));
    const struct {
        const char* id;
        const char* path;
    } cases[] = {{"A", "data/en/sounds/a"}, {"B", "data/sounds/b"}};
    for (const auto& c : cases) {
        const Lark::ResourceManager::SoundRes* sound = resources->GetSoundRes(c.id);
        ASSERT_NE(sound, nullptr) << c.id;
        EXPECT_EQ(sound->mPath, c.path) << c.id;
        EXPECT_GE(sound->mSoundId, 0) << c.id;  // an id of the application's sound manager
    }
}

// Sounds by name come through the application's resource registry, the group manager, which
// shares one sound resource among all who ask for the same name.
TEST_F(AppStartup, SoundsByNameAreSharedThroughTheApplicationsRegistry) {
    tmp_.file("program/data/sounds/bell.ogg", "x");
    ScreenCalls calls;
    TestApp app(program_, &calls);
    app.Init();
    ASSERT_TRUE(app.IsInitialised());
    ASSERT_EQ(ostra::lark::sound_host(), &app);
    EXPECT_EQ(app.resource_registry(), app.GetResourceRegistry());
    const std::shared_ptr<ostra::lark::Sound> first = ostra::lark::get_sound("data/sounds/bell", false);
    ASSERT_NE(first, nullptr) << "no registry to ask";
    EXPECT_GE(first->id, 0);
    EXPECT_EQ(ostra::lark::get_sound("data/sounds/bell", false), first);
}

}  // namespace

namespace {

// An inactive application runs at full speed for its first five seconds of inactivity and then
// gives up 10 ms a pass; activation stops the count, and the next deactivation starts it from 0.
// Each pass comes a second late, so the loop itself never waits and only that sleep takes time.
TEST_F(AppStartup, AnInactiveApplicationSleepsAfterFiveSeconds) {
    ScreenCalls calls;
    TestApp app(program_, &calls);
    app.mVariableStep = false;
    const auto pass = [&](bool active) {
        app.mActive = active;
        platform::headless::advance_virtual_clock(1000);
        const DWORD before = GetTickCount();
        app.UpdateApp();
        return static_cast<int>(GetTickCount() - before);
    };
    struct Case {
        bool active;
        int slept;
    } cases[] = {
        {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 10}, {false, 10},
        {true, 0},  {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0},  {false, 10},
    };
    pass(true);  // takes the loop's time base
    int index = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(pass(c.active), c.slept) << "pass " << index;
        ++index;
    }
}

}  // namespace
