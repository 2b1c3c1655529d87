// The maker's resource manager under the loading manager: the sample content's "Common" group
// loads step by step with a bar that goes from 0 to 1, sounds take their language's file when
// there is one, and a resource that cannot load stops the loading with its name.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "engine/font/FontHost.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/LoadingManager.h"
#include "engine/resources/ResourceHooks.h"
#include "engine/resources/SharedResources.h"
#include "framework/gui/resource_manager.h"
#include "platform/headless.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::ResourceManager;

class RecordingSounds : public Lark::ResourceSoundHost {
public:
    int GetFreeSoundId() override { return next_id++; }
    bool LoadSoundFileAt(int id, const std::string& path) override {
        loaded[id] = path;
        return true;
    }
    void SetBaseVolume(int, double) override {}
    void SetBasePan(int, int) override {}
    void ReleaseSound(int) override {}

    int next_id = 0;
    std::map<int, std::string> loaded;
};

// Image fonts take their layer pictures from the shared images.
class SharedImageFonts : public Lark::FontHost {
public:
    boost::shared_ptr<Lark::MemoryImage> GetImage(const std::string& path) override {
        return Lark::GetSharedImage(path);
    }
    void ShowErrorMessage(const std::string& text) override { ADD_FAILURE() << text; }
};

struct LoadingTest : ::testing::Test {
    std::filesystem::path previous = std::filesystem::current_path();
    void SetUp() override { platform::headless::reset(); }
    void TearDown() override {
        std::filesystem::current_path(previous);
        platform::headless::reset();
    }
};

TEST_F(LoadingTest, CommonGroupOfTheSampleContentFillsTheBar) {
    std::filesystem::current_path(VARNWICK_SOURCE_DIR "/content");
    SharedImageFonts fonts;
    Lark::SetFontHost(&fonts);
    struct Uninstall {
        ~Uninstall() { Lark::SetFontHost(nullptr); }
    } uninstall;
    RecordingSounds sounds;
    ResourceManager resources(&sounds, [](const std::string& path) { return path; });
    ASSERT_TRUE(resources.ParseResourcesFile("data/resources.xml")) << resources.GetErrorText();
    const int total = resources.CountGroupResources("Common");
    ASSERT_GT(total, 20);

    int finished = 0;
    ostra::lark::LoadingManager loading(
        &resources, "Common", [&] { ++finished; }, 5);
    loading.start();
    EXPECT_EQ(resources.total_count(), total);
    EXPECT_FLOAT_EQ(loading.progress(), 0.0f);
    int frames = 0;
    float last = 0.0f;
    while (finished == 0 && frames <= total) {
        loading.update(2);  // a budget of 5 in steps of 2: three resources a frame
        ++frames;
        ASSERT_GE(loading.progress(), last);
        if (resources.loaded_count() < total)
            EXPECT_EQ(resources.loaded_count(), 3 * frames);
        last = loading.progress();
    }
    EXPECT_EQ(finished, 1);
    EXPECT_FLOAT_EQ(last, 1.0f);
    // Done in the frame after the last load unless that frame still had budget left; the
    // completion is reported one frame later.
    const int loading_frames = (total + 2) / 3;
    EXPECT_EQ(frames, loading_frames + (total % 3 == 0 ? 2 : 1));
    EXPECT_TRUE(resources.GroupIsLoaded("Common"));
    EXPECT_TRUE(resources.FindImage("root/common/panel"));
    EXPECT_TRUE(resources.FindFont("root/common/text/font"));
    EXPECT_EQ(sounds.loaded.size(), 8u);
}

TEST_F(LoadingTest, SoundsTakeTheirLanguagesFileWhenThereIsOne) {
    test_support::TempFolder folder{"varnwick-loading"};
    for (const char* file :
         {"data/sounds/a.ogg", "data/en/sounds/a.ogg", "data/sounds/b.ogg", "data/sounds/c.wav",
          "data/en/sounds/c.wav", "data/sounds/d.ogg", "data/en/sounds/d.wav"})
        folder.file(file, "x");
    folder.file("resources.xml",
                "<ResourceManifest><Resources id=\"S\">"
                "<Sound id=\"A\" path=\"data/sounds/a.ogg\"/>"
                "<Sound id=\"B\" path=\"data/sounds/b.ogg\"/>"
                "<Sound id=\"C\" path=\"data/sounds/c\"/>"
                "<Sound id=\"D\" path=\"data/sounds/d.ogg\"/>"
                "<Image id=\"GONE\" path=\"data/gone.png\"/>"
                "</Resources></ResourceManifest>");
    std::filesystem::current_path(folder.root());
    RecordingSounds sounds;
    ResourceManager resources(&sounds, [](const std::string& path) { return "data/en/" + path.substr(5); });
    ASSERT_TRUE(resources.ParseResourcesFile("resources.xml")) << resources.GetErrorText();
    struct Case {
        const char* id;
        const char* file;
    } cases[] = {
        {"A", "data/en/sounds/a.ogg"},  // the language's file
        {"B", "data/sounds/b.ogg"},     // none for the language
        {"C", "data/en/sounds/c"},      // no extension: any file of the name
        {"D", "data/sounds/d.ogg"},     // another extension is another file
    };
    resources.start_loading("S");
    try {
        while (resources.loaded_count() < resources.total_count())
            resources.load_next();
        ADD_FAILURE() << "no error for a missing image";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Can't load resources"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("data/gone.png"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(resources.GroupIsLoaded("S"));
    for (const Case& c : cases) {
        const Lark::ResourceManager::SoundRes* sound = resources.GetSoundRes(c.id);
        ASSERT_TRUE(sound) << c.id;
        ASSERT_GE(sound->mSoundId, 0) << c.id;
        EXPECT_EQ(sounds.loaded[sound->mSoundId], c.file) << c.id;
    }
}

}  // namespace
