// Loading from files: the texture cache, ".a3d" files with their ".snd" lists and sound variants,
// video maps, the animation resource and sprite-sheet frame files.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <thread>

#include "base/resources/resource_manager.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/animation_data.h"
#include "framework/a3d/loader.h"
#include "framework/a3d/resource_a3d.h"
#include "framework/a3d/sound_service.h"
#include "framework/a3d/texture_cache.h"
#include "framework/a3d/writer.h"
#include "platform/headless.h"
#include "tests/framework/a3d/a3d_streams.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::lark::a3d;

// Hands out a new image per request and remembers the paths asked for.
struct CountingLoader : AnimationLoaderBase {
    // Requests are recorded in order, so a test can tell a cache hit, which leaves the list alone,
    // from a real load.
    std::vector<std::string> asked;
    bool answer = true;
    boost::shared_ptr<Lark::Image> load_image(const std::string& path) override {
        asked.push_back(path);
        // The path is already recorded at this point, so a failed request still counts as one that
        // reached the loader.
        if (!answer)
            return nullptr;
        auto image = boost::make_shared<Lark::MemoryImage>();
        image->Create(4, 4);
        return image;
    }
};

// Two spellings of one texture end up under the same key and share an image. The cache does not
// keep that image alive itself: once the callers drop their pointers, the next request loads
// again.
TEST(TextureCache, KeysShareImagesWhileTheyLive) {
    TextureCache::instance().clear();
    // The key is folder plus name in lower case, with forward slashes and without the extension.
    EXPECT_EQ(TextureCache::key_of("Tex\\Wood.PNG", "Data\\Anim"), "data/anim/tex/wood");
    // A slash at the end of the folder is not doubled, and a .jpg name gives the same key as a
    // .png one.
    EXPECT_EQ(TextureCache::key_of("tex/wood.jpg", "data/anim/"), "data/anim/tex/wood");
    // Just the last extension goes, and an empty folder puts no slash in front.
    EXPECT_EQ(TextureCache::key_of("a.b.png", ""), "a.b");
    CountingLoader loader;
    auto first = TextureCache::instance().get("Tex\\Wood.PNG", "Data\\Anim", loader, 2);
    auto second = TextureCache::instance().get("tex/wood.jpg", "data/anim/", loader, 2);
    EXPECT_EQ(first.get(), second.get());
    // One load served both requests, and the loader was handed the key rather than the name as the
    // caller spelled it.
    EXPECT_EQ(loader.asked, std::vector<std::string>{"data/anim/tex/wood"});
    // Both pointers have to go, since either one would keep the image alive and turn the next
    // request into a hit.
    first.reset();
    second.reset();
    TextureCache::instance().get("tex/wood.jpg", "data/anim/", loader, 2);
    EXPECT_EQ(loader.asked.size(), 2u);
    // An empty name gives null without reaching the loader, so the count below stays at 2.
    EXPECT_EQ(TextureCache::instance().get("", "data", loader, 2), nullptr);
    EXPECT_EQ(loader.asked.size(), 2u);
}

// The last argument of get decides how a failure is reported: 1 shows a message box, 0 fails
// silently. Both return null.
TEST(TextureCache, MissingImagesAreReportedByFlags) {
    TextureCache::instance().clear();
    platform::headless::reset();
    CountingLoader loader;
    loader.answer = false;
    EXPECT_EQ(TextureCache::instance().get("Tex\\Wood.PNG", "Data\\Anim", loader, 1), nullptr);
    const auto boxes = platform::headless::shown_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File :data/anim/tex/wood not found!");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(TextureCache::instance().get("Tex\\Wood.PNG", "Data\\Anim", loader, 0), nullptr);
    EXPECT_EQ(loader.asked.size(), 2u);  // nothing stored: asked again
    // Still the one box from the first request; the request with flag 0 added none.
    EXPECT_EQ(platform::headless::shown_message_boxes().size(), 1u);
}

// Counts the sounds loaded by name.
struct NamedSounds : SoundService {
    std::vector<std::string> loaded;
    LoadedSound load(const std::string& name, bool) override {
        loaded.push_back(name);
        // The first member is the running count, so the first sound gets 1, the second gets 2, and
        // no two sounds share a number.
        return {static_cast<int>(loaded.size()), nullptr};
    }
};

// Fixture that puts a recording sound service in place and starts from an empty texture cache.
// Services and cache are shared by the whole process, so state left by one test would reach the
// next.
class Loading : public ::testing::Test {
protected:
    void SetUp() override {
        sounds = std::make_shared<NamedSounds>();
        set_sound_service(sounds);
        TextureCache::instance().clear();
    }
    void TearDown() override {
        // All three hooks are taken out, even if the test set just one. The video opener matters
        // most: its lambda holds references to locals of a test body that has ended by now.
        set_sound_service(nullptr);
        set_video_opener(nullptr);
        set_image_source(nullptr);
    }

    // An animation of one object whose first map names the texture.
    static void with_map(Animation& animation, const std::string& texture) {
        auto object = std::make_shared<Object>();
        object->material.alpha = 1;
        object->material.map.name = texture;
        animation.objects.push_back(object);
    }

    test_support::TempFolder folder{"varnwick-a3d"};
    std::shared_ptr<NamedSounds> sounds;
};

// Variants are probed as name_0, name_1 and so on. With files 0, 1 and 3 for "step", the search
// ends at the missing 2, so step_3.wav is not loaded. A sound without numbered files is loaded
// once under its plain name.
TEST_F(Loading, SoundVariantsStopAtTheFirstMissingNumber) {
    Animation animation;
    with_map(animation, "");
    for (const char* name : {"step", "Rain_Loop", "bell"}) {
        auto info = std::make_shared<Animation::SoundInfo>();
        info->name = name;
        animation.sounds.push_back(info);
    }
    const std::string path = folder.path("anim/walk.a3d");
    // The folder has to exist before the two files are saved into it.
    std::filesystem::create_directories(folder.path("anim"));
    ASSERT_TRUE(save_animation(path, animation));
    ASSERT_TRUE(save_sound_list(folder.path("anim/walk.snd"), animation));
    // The content is a dummy: NamedSounds notes names and does not open files, so just the
    // presence of the file counts. Both .wav and .ogg are found as variants.
    for (const char* file : {"anim/step_0.wav", "anim/step_1.ogg", "anim/step_3.wav"})
        folder.write(file, "RIFF");
    CountingLoader loader;
    auto loaded = load_animation(path, 2, loader);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->sounds.size(), 3u);
    EXPECT_EQ(loaded->sounds[0]->variants.size(), 2u);
    // All three sounds were saved with the same default fields, so it is the name "Rain_Loop" that
    // switches on looping and fade-in, while "bell" stays without.
    EXPECT_TRUE(loaded->sounds[1]->loop);
    EXPECT_TRUE(loaded->sounds[1]->fade_in);
    EXPECT_FALSE(loaded->sounds[2]->loop);
    const std::string anim = folder.path("anim");
    // Sounds are requested without extension and, unlike texture keys, keep their upper-case
    // letters.
    EXPECT_EQ(sounds->loaded, (std::vector<std::string>{anim + "/step_0", anim + "/step_1",
                                                        anim + "/Rain_Loop", anim + "/bell"}));
    EXPECT_FALSE(load_animation(folder.path("anim/none.a3d"), 2, loader));
}

TEST_F(Loading, MapsLoadTexturesFramesAndVideos) {
    struct Case {
        const char* texture;
        std::vector<const char*> files;
        bool frames;
        const char* video;
        bool looping;
    };
    for (const Case& c :
         {Case{"wood.png", {}, false, "", false}, Case{"wood.png", {"wood.ivf"}, false, "wood.ivf", false},
          Case{"wood.png", {"wood.ivf", "wood.ogv"}, false, "wood.ogv", false},
          Case{"Sea_LOOP.png", {"Sea_LOOP.ogv"}, false, "Sea_LOOP.ogv", true},
          Case{"wood.png", {"wood.ogv"}, true, "wood.ogv", false}}) {
        // A new folder per case, so the videos of one case cannot be found by the next.
        test_support::TempFolder here("varnwick-a3d-map");
        for (const char* file : c.files)
            here.write(file, "video");
        std::vector<std::pair<std::string, bool>> opened;
        // The opener writes to a vector that lives for one pass of the loop. The next pass
        // installs its own opener before loading, and TearDown removes the last one.
        set_video_opener([&](const std::string& path, bool looping, bool) {
            struct Clip : MapVideo {
                void set_time(float) override {}
                float duration() const override { return 4.0f; }
            };
            opened.emplace_back(path, looping);
            auto image = boost::make_shared<Lark::MemoryImage>();
            return OpenedVideo{image, std::make_shared<Clip>()};
        });
        Map map;
        map.name = c.texture;
        if (c.frames)
            map.frames.push_back({"atlas.png"});
        CountingLoader loader;
        map.load(loader, here.path("") + "/", 2);
        // The file name is recorded without its folder, and also for the map with frames, whose
        // video is found but not opened.
        EXPECT_EQ(map.video_file, c.video) << c.texture;
        EXPECT_TRUE(map.image) << c.texture;
        if (c.frames) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(map.frame_images.size(), 1u);
        } else if (*c.video) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].second, c.looping);
            // The clip is driven by a single controller. Its range ends at the 4 seconds the clip
            // reports, and its mode is 1 for a looping clip and 0 otherwise.
            ASSERT_EQ(map.controllers().size(), 1u);
            EXPECT_EQ(map.controllers().front()->range_end, 4.0f);
            EXPECT_EQ(map.controllers().front()->mode, c.looping ? 1 : 0);
        }
    }
}

TEST_F(Loading, TheResourceReloadsOnceAndKeepsItsAnimationWhenTheNewFileIsBroken) {
    const std::string path = folder.path("logo.a3d");
    Animation first;
    with_map(first, "a.png");
    first.objects[0]->name = "first";
    ASSERT_TRUE(save_animation(path, first));
    ostra::lark::ResourceA3d resource(path, "");
    ASSERT_FALSE(resource.is_empty());
    auto shared = resource.animation();
    EXPECT_TRUE(resource.is_in_use());
    EXPECT_GT(resource.memory_size(), 272u);

    Animation second;
    with_map(second, "b.png");
    second.objects[0]->name = "second";
    // The same object is listed twice, so the new file holds two objects and differs from the
    // first in count as well as in name.
    second.objects.push_back(second.objects[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(save_animation(path, second));
    // The write time is pushed 5 seconds ahead so that the change shows even where the file system
    // keeps coarse times.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    // The reload fills the existing animation in place; a pointer taken earlier sees the new
    // content without asking the resource again.
    resource.reload_if_changed();
    EXPECT_EQ(shared->objects.size(), 2u);  // the shared animation holds the new content
    EXPECT_EQ(shared->objects[0]->name, "second");
    resource.reload_if_changed();  // nothing changed since

    // A half-written file: the instances keep the animation they play.
    const std::string whole = test_support::read_file(path);
    test_support::write_file(path, whole.substr(0, whole.size() / 2));
    // Writing the file set its time back to now, while the last stamp lay 5 seconds ahead. Adding
    // 10 puts the new stamp clearly past it.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    resource.reload_if_changed();
    EXPECT_EQ(shared->objects.size(), 2u);
    EXPECT_EQ(shared->objects[0]->name, "second");

    ostra::lark::ResourceA3d missing(folder.path("none.a3d"), "");
    EXPECT_TRUE(missing.is_empty());
    missing.reload_if_changed();
    EXPECT_TRUE(missing.is_empty());
}

// The callers of an animation that did not load show nothing in its place, so the log is where a
// player or a maintainer learns which file was missing.
TEST_F(Loading, AnAnimationThatDidNotLoadIsLoggedWithItsName) {
    const std::string present = folder.path("sign.a3d");
    Animation animation;
    with_map(animation, "a.png");
    ASSERT_TRUE(save_animation(present, animation));
    ostra::resources::ResourceManager manager;
    manager.register_loader(ostra::resources::kAnimationKind,
                            std::make_shared<ostra::lark::ResourceA3dLoader>());
    // The manager is a local passed by address, so it has to be uninstalled at the end of the
    // test, before it is destroyed.
    ostra::lark::set_a3d_resource_manager(&manager);
    // One file that exists, one missing from an existing folder, and one whose folder is missing
    // too.
    const struct {
        std::string path;
        bool loads;
    } cases[] = {{present, true}, {folder.path("gone.a3d"), false}, {folder.path("sub/none.a3d"), false}};
    for (const auto& c : cases) {
        test_support::CapturedLog log(folder.path("run.log"));
        EXPECT_EQ(ostra::lark::get_a3d_animation(c.path) != nullptr, c.loads) << c.path;
        const std::string text = log.text();
        const bool named = text.find(c.path + ": animation file not found") != std::string::npos;
        EXPECT_EQ(named, !c.loads) << c.path << " logged: " << text;
        EXPECT_EQ(text.find("error: ") != std::string::npos, !c.loads) << text;
    }
    ostra::lark::set_a3d_resource_manager(nullptr);
}

TEST_F(Loading, GetA3dAnimationAsksTheInstalledManager) {
    const std::string path = folder.path("logo.a3d");
    Animation animation;
    with_map(animation, "a.png");
    ASSERT_TRUE(save_animation(path, animation));
    EXPECT_EQ(ostra::lark::get_a3d_animation(path), nullptr);  // no manager
    ostra::resources::ResourceManager manager;
    manager.register_loader(ostra::resources::kAnimationKind,
                            std::make_shared<ostra::lark::ResourceA3dLoader>());
    ostra::lark::set_a3d_resource_manager(&manager);
    EXPECT_NE(ostra::lark::get_a3d_animation(path), nullptr);
    // A loader of another class under the kind: not an animation resource.
    struct Other : ostra::resources::ResourceLoader {
        // Returns a real resource, so the null expected below comes from its class and not from a
        // failed load.
        std::shared_ptr<ostra::resources::Resource> load(const std::string& p,
                                                         const std::string& d) override {
            return std::make_shared<ostra::resources::Resource>(p, d);
        }
    };
    // Registering the kind again replaces the loader; the path that gave an animation a moment ago
    // now gives null.
    manager.register_loader(ostra::resources::kAnimationKind, std::make_shared<Other>());
    EXPECT_EQ(ostra::lark::get_a3d_animation(path), nullptr);
    ostra::lark::set_a3d_resource_manager(nullptr);
}

// Frames are numbered down each column first. A 256 by 128 sheet of 4 columns and 2 rows has cells
// of 64 by 64, so frame 1 lies below frame 0 and frame 2 starts the second column.
TEST(SpriteFrames, RegularGrids) {
    ostra::lark::AnimationRegularData sheet(256, 128, 4, 2);
    EXPECT_EQ(sheet.frame_count(), 8);
    EXPECT_EQ(sheet.frame_size(), std::make_pair(64, 64));
    const auto& f1 = sheet.frame(1);
    EXPECT_EQ(std::tie(f1.left, f1.top, f1.right, f1.bottom), std::make_tuple(0, 64, 64, 128));
    const auto& f2 = sheet.frame(2);
    EXPECT_EQ(std::tie(f2.left, f2.top, f2.right, f2.bottom), std::make_tuple(64, 0, 128, 64));
    // An index past the end or below zero gives an empty rectangle instead of reading outside the
    // table.
    EXPECT_EQ(sheet.frame(8).right, 0);
    EXPECT_EQ(sheet.frame(-1).right, 0);
    ostra::lark::AnimationRegularData narrow(100, 30, 3, 1);
    // Whole-number division: 100 / 3 gives 33.
    EXPECT_EQ(narrow.frame_size().first, 33);
    ostra::lark::AnimationRegularData none(64, 64, 0, 0);  // no division by zero cells
    EXPECT_EQ(none.frame_count(), 1);
    EXPECT_EQ(none.frame_size(), std::make_pair(64, 64));
}

TEST(SpriteFrames, FrameFiles) {
    test_support::TempFolder folder("varnwick-anim-dat");
    // The count written and the number of frames written are separate, so a file can promise more
    // frames than it holds.
    auto file = [&](const std::string& name, std::uint32_t count, bool escape, int frames) {
        const std::string bytes = a3d_test::write_bytes([&](ostra::io::OStream& out) {
            ostra::io::write_byte(out, 0);
            if (escape)
                out.write_int32(0xFFFFFFFEu);
            out.write_int32(count);
            for (int i = 0; i < frames; ++i) {
                ostra::io::write_byte(out, 0);
                // Frame 1 becomes 1, 2, 4, 4, 5, 6: the first value is its left edge and the fifth
                // its offset_x.
                const std::int32_t values[6] = {i, 2, 3 + i, 4, 5, 6};
                out.write_raw(values, sizeof values);
            }
            out.write_int32(40);
            out.write_int32(30);
        });
        return folder.write(name, bytes);
    };
    ostra::lark::AnimationOptimizedData table;
    EXPECT_TRUE(table.load(file("coin_anim.dat", 2, true, 2)));
    EXPECT_EQ(table.frame_count(), 2);
    EXPECT_EQ(table.frame(1).left, 1);
    EXPECT_EQ(table.frame(1).offset_x, 5);
    EXPECT_EQ(table.frame_size(), std::make_pair(40, 30));
    // Nine frames are promised, but after the two real ones just the 8 bytes of the frame size
    // remain, so the load fails.
    EXPECT_FALSE(table.load(file("short_anim.dat", 9, false, 2)));
    EXPECT_EQ(table.frame_count(), 2);  // kept as it was
    EXPECT_FALSE(table.load(folder.path("none_anim.dat")));
}

}  // namespace
