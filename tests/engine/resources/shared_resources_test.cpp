/*
 * Checks the shared images and fonts, the watching of their files, and the links that cut views
 * out of a larger texture. Requests go through the shared registry that the fixture installs, or
 * straight to a resource object when its own state is of interest. Reload tests rewrite a file,
 * move its write time forward and then ask for a check, since the change is noticed by that time.
 * The link cache is one instance for the whole process, which the fixture clears after each of its
 * tests.
 */
#include "engine/resources/SharedResources.h"

#include <gtest/gtest.h>

#include "engine/font/ImageFont.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageLinkCache.h"
#include "resource_fixture.h"
#include "tests/support/captured_log.h"

namespace {

using resources_test::ResourceTest;

TEST_F(ResourceTest, SharedImageIsLoadedOncePerPathAndAlphaColour) {
    png("a.png", 4, 2, 0xFF102030u);
    // The trailing underscore marks an alpha file. There is no "only.png", so a request for "only"
    // has just this file to work with.
    png("only_.png", 4, 2, 0xFF000080u);
    const auto first = Lark::GetSharedImage(path("a.png"));
    const auto second = Lark::GetSharedImage(path("a.png"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->mWidth, 4);
    EXPECT_EQ(first->GetBits()[0], 0xFF102030u);

    // An image that is only an alpha file: its colour comes with the request.
    const auto white = Lark::GetSharedImage(path("only"));
    // The colour is part of what identifies the image, so the same path with another colour gives
    // a second object. The alpha 0x80 comes from the file's blue channel, and the colour is white
    // unless the request names one.
    const auto red = Lark::GetSharedImage(path("only"), 0xFF0000);
    ASSERT_TRUE(white && red);
    EXPECT_NE(white, red);
    EXPECT_EQ(white->GetBits()[0], 0x80FFFFFFu);
    EXPECT_EQ(red->GetBits()[0], 0x80FF0000u);

    EXPECT_FALSE(Lark::GetSharedImage(path("missing.png")));
}

TEST_F(ResourceTest, ImageResourceAnswers) {
    png("a.png", 4, 2, 0xFF102030u);
    Lark::ResourceImage loaded(path("a.png"), "");
    Lark::ResourceImage missing(path("missing.png"), "");
    EXPECT_FALSE(loaded.is_empty());
    EXPECT_GT(loaded.memory_size(), 0u);
    EXPECT_FALSE(loaded.is_in_use());
    {
        // The pointer held here is what makes the resource count as in use. The inner block ends
        // its life before the other checks.
        const auto held = loaded.image();
        EXPECT_TRUE(loaded.is_in_use());
    }
    EXPECT_TRUE(missing.is_empty());
    EXPECT_TRUE(missing.is_in_use());  // without an image it counts as in use
    EXPECT_EQ(missing.memory_size(), 0u);
    EXPECT_EQ(loaded.image_watch().path(), path("a.png"));
    EXPECT_TRUE(loaded.alpha_watch().path().empty());
}

TEST_F(ResourceTest, ReloadChangesThePixelsOfTheSameImage) {
    // Loaded images are to stay in the registry during this test, as their pixels are read again
    // after reloads. The fixture's destructor turns the setting back on.
    Lark::SetPurgeLoadedImages(false);
    png("pic.png", 3, 3, 0xFF0000FFu);
    const auto image = Lark::GetSharedImage(path("pic.png"));
    ASSERT_TRUE(image);
    // The key must be built from the same type name, path and empty third part that the shared
    // request used, otherwise the lookup finds nothing.
    auto resource = grm_.loaded_resource(
        ostra::resources::GroupResourceDesc::make_key("lark::image", path("pic.png"), ""));
    ASSERT_TRUE(resource);
    int notified = 0;
    // The address of the counter serves as the listener's identity.
    resource->add_listener(&notified, [&] { ++notified; });

    grm_.check_and_reload();
    EXPECT_EQ(notified, 0);  // nothing changed

    // Size and colour both change, so the checks below can tell a full reload from one that merely
    // copies pixels.
    png("pic.png", 5, 2, 0xFF00FF00u);
    touch_later("pic.png", 2);
    grm_.check_and_reload();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(image->mWidth, 5);
    EXPECT_EQ(image->GetBits()[0], 0xFF00FF00u);
    // The reload fills the existing object, so pointers handed out earlier show the new picture,
    // and a new request returns the same one.
    EXPECT_EQ(Lark::GetSharedImage(path("pic.png")), image);

    // A new alpha file is not watched (it did not exist at load), a changed one is.
    png("_pic.png", 5, 2, 0xFF000040u);
    // A separate resource, made after the alpha file appeared, so it watches that file. The shared
    // one was loaded without it.
    Lark::ResourceImage with_alpha(path("pic.png"), "");
    ASSERT_EQ(with_alpha.alpha_watch().path(), path("_pic.png"));
    int alpha_notified = 0;
    const_cast<Lark::ResourceImage&>(with_alpha).add_listener(&alpha_notified, [&] { ++alpha_notified; });
    png("_pic.png", 5, 2, 0xFF000010u);
    touch_later("_pic.png", 3);
    // Just this resource is checked here, which is why the listener of the shared one goes from 1
    // to 2 only after the deletion below.
    const_cast<Lark::ResourceImage&>(with_alpha).reload_if_changed();
    EXPECT_EQ(alpha_notified, 1);
    EXPECT_EQ(with_alpha.image()->GetBits()[0] >> 24, 0x10u);

    // A deleted file leaves a transparent image of the old size (without its alpha file, which
    // alone would make an image).
    std::filesystem::remove(path("pic.png"));
    std::filesystem::remove(path("_pic.png"));
    grm_.check_and_reload();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(image->mWidth, 5);
    EXPECT_EQ(image->GetBits()[0], 0u);
}

TEST_F(ResourceTest, FontResources) {
    folder_.file("fonts/plain.txt", "CreateLayer Main; Define Version 1;\n");
    const auto font = Lark::GetSharedFont(path("fonts/plain.txt"));
    ASSERT_TRUE(font);
    EXPECT_EQ(font, Lark::GetSharedFont(path("fonts/plain.txt")));

    Lark::ResourceFont missing(path("fonts/none.txt"), "");
    EXPECT_TRUE(missing.is_empty());
    EXPECT_FALSE(missing.is_in_use());  // without a font it is not in use
    EXPECT_EQ(missing.memory_size(), 0u);

    Lark::ResourceFont own(path("fonts/plain.txt"), "");
    EXPECT_EQ(own.font()->GetDefineText("version"), L"1");
    // The pointer returned in the line above was a temporary and is gone by now, so nobody outside
    // the resource holds the font.
    EXPECT_FALSE(own.is_in_use());
    EXPECT_GT(own.memory_size(), 0u);
    int notified = 0;
    own.add_listener(&notified, [&] { ++notified; });
    folder_.file("fonts/plain.txt", "CreateLayer Main; Define Version 2;\n");
    touch_later("fonts/plain.txt", 2);
    own.reload_if_changed();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(own.font()->GetDefineText("version"), L"2");
}

TEST(ReloadWatch, WatchesNothingWithoutAPathAndNeedsACallbackOtherwise) {
    test_support::TempFolder folder("varnwick-watch");
    ostra::lark::ReloadWatch idle;
    idle.check();  // no path: nothing happens, no callback needed
    folder.file("a.txt", "1");
    ostra::lark::ReloadWatch watch;
    watch.set_path(folder / "a.txt");
    EXPECT_NE(watch.time(), 0u);
    std::filesystem::last_write_time(
        folder / "a.txt", std::filesystem::last_write_time(folder / "a.txt") + std::chrono::seconds(5));
    // The write time has changed, so the check goes on to call its callback. None was set, and an
    // empty std::function throws when called: set the callback before checking a watch that has a
    // path.
    EXPECT_THROW(watch.check(), std::bad_function_call);
}

// ---- Image links -----------------------------------------------------------------------------

TEST(ImageLinkCache, PathsOfLinkAndTexture) {
    struct Case {
        const char* image;
        const char* texture;
        const char* link_path;
        const char* texture_path;
    };
    // A leading "..\" removes one folder from the image's path: "images/ui/" becomes "images/".
    // Once no folder is left, the remaining "..\" stays in front, as in the third case. Dots
    // further inside the name are left alone, and slashes keep their direction.
    const Case cases[] = {
        {"images/ui/button.png", "..\\atlas\\sheet.png", "images/ui/button.ilnk", "images/atlas\\sheet.png"},
        {"images/ui/button.png", "sheet", "images/ui/button.ilnk", "images/ui/sheet"},
        {"images/ui/button.png", "..\\..\\..\\sheet.png", "images/ui/button.ilnk", "..\\sheet.png"},
        {"button", "a..\\b.png", "button.ilnk", "a..\\b.png"},
        {"ui/button.png", "x/..\\y.png", "ui/button.ilnk", "ui/x/..\\y.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(Lark::ImageLinkCache::LinkPath(c.image), c.link_path);
        EXPECT_EQ(Lark::ImageLinkCache::TexturePath(c.image, c.texture), c.texture_path);
    }
}

TEST(ImageLinkCache, LinkFileLines) {
    struct Case {
        const char* name;
        std::string text;
        Lark::Rect rect;
        const char* texture;
        const char* problem = "";
    };
    // In the case of 1024 bytes, 1012 signs and a line feed use up 1013, so 11 remain and the line
    // is cut to "texture=lat". A rectangle with three values is ignored and leaves zeros, and one
    // with a number beyond int leaves the earlier rectangle standing and reports a problem.
    const Case cases[] = {
        {"carriage returns", "texture=sheet.png\r\nrect=0,128,64,32\r\n", {0, 128, 64, 32}, "sheet.png"},
        {"bare line feeds", "texture=sheet.png\nrect=1,2,3,4", {1, 2, 3, 4}, "sheet.png"},
        {"three values", "rect=10,20,30\ntexture=t", {0, 0, 0, 0}, "t"},
        {"signs and blanks", "rect=-5, 6,+7,8\n", {-5, 6, 7, 8}, ""},
        {"later lines win", "rect=1,1,1,1\nrect=2,2,2,2\ntexture=a\ntexture=b\n", {2, 2, 2, 2}, "b"},
        {"a return inside a line stays", "texture=a\rb\n", {0, 0, 0, 0}, "a\rb"},
        {"only the first 1024 bytes", std::string(1012, '#') + "\ntexture=late\n", {0, 0, 0, 0}, "lat"},
        {"a number beyond int",
         "rect=1,1,1,1\nrect=0,0,99999999999,4\ntexture=t",
         {1, 1, 1, 1},
         "t",
         "rect: a number beyond the int range in \"0,0,99999999999,4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lark::ImageLink link = Lark::ImageLinkCache::ParseLink(c.text);
        EXPECT_EQ(link.mRect.mX, c.rect.mX);
        EXPECT_EQ(link.mRect.mY, c.rect.mY);
        EXPECT_EQ(link.mRect.mWidth, c.rect.mWidth);
        EXPECT_EQ(link.mRect.mHeight, c.rect.mHeight);
        EXPECT_EQ(link.mTextureName, c.texture);
        EXPECT_EQ(link.mProblem, c.problem);
    }
}

TEST_F(ResourceTest, LinkedImagesShareOneTextureUntilTheirLastView) {
    image_files::Pixels pixels(8 * 8);
    // Each pixel holds its own index in blue, so a view shows where it was cut out: pixel (2, 1)
    // of a sheet 8 wide is 1 * 8 + 2 = 10, or 0x0A.
    for (int i = 0; i < 64; ++i)
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
    png("gfx/atlas/sheet.png", 8, 8, pixels);
    folder_.file("gfx/ui/a.ilnk", "texture=..\\atlas\\sheet.png\r\nrect=2,1,3,2\r\n");
    folder_.file("gfx/ui/b.ilnk", "texture=..\\atlas\\sheet.png\nrect=0,0,4,4\n");
    // The cache knows the texture under the path as joined from image and link, so the mixed
    // slashes must be kept for the count to be found.
    const std::string texture = path("gfx/atlas\\sheet.png");
    auto& cache = Lark::ImageLinkCache::Instance();
    {
        Lark::ResourceImage a(path("gfx/ui/a.png"), "");
        ASSERT_FALSE(a.is_empty());
        EXPECT_TRUE(a.image_watch().path().empty());  // a view is not watched
        EXPECT_EQ(a.image()->mWidth, 3);
        EXPECT_EQ(a.image()->GetPixel(0, 0).ToUInt(), 0xFF00000Au);  // pixel (2, 1) of the sheet
        {
            auto b = cache.LoadLinkedImage(path("gfx/ui/b.png"), true);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->GetParent(), a.image()->GetParent());
            EXPECT_EQ(cache.ViewCount(texture), 2);
        }
        // The view b has ended with its block, and a alone keeps the texture loaded.
        EXPECT_EQ(cache.TextureCount(), 1u);
    }
    // The last view releases the texture, so the cache does not hold on to it by itself.
    EXPECT_EQ(cache.TextureCount(), 0u);
    // A third request loads the texture again.
    auto again = cache.LoadLinkedImage(path("gfx/ui/a.png"), true);
    ASSERT_TRUE(again);
    EXPECT_EQ(cache.TextureCount(), 1u);
}

TEST_F(ResourceTest, LinkWithoutTextureFallsBackToTheImageFile) {
    png("gfx/plain.png", 2, 2, 0xFF123456u);
    folder_.file("gfx/plain.ilnk", "texture=nothing.png\nrect=0,0,1,1\n");
    Lark::ResourceImage image(path("gfx/plain.png"), "");
    ASSERT_FALSE(image.is_empty());
    EXPECT_EQ(image.image()->mWidth, 2);
    // Unlike a linked view, the picture loaded from its own file is watched for changes.
    EXPECT_EQ(image.image_watch().path(), path("gfx/plain.png"));
}

// A link file whose rectangle holds a number beyond int is an error logged with its name: no view
// of a wrapped-round rectangle is made.
TEST_F(ResourceTest, ALinkFileWithANumberBeyondIntIsRefusedWithItsName) {
    png("gfx/sheet.png", 4, 4, 0xFF123456u);
    // The width is 2 to the power of 32 plus 2. Cut to 32 bits it would be 2, a believable value
    // that would hide the error.
    folder_.file("gfx/bad.ilnk", "texture=sheet.png\nrect=0,0,4294967298,2\n");
    // The capture must be in place before the load, as the message is written during it.
    test_support::CapturedLog log(path("run.log"));
    EXPECT_FALSE(Lark::ImageLinkCache::Instance().LoadLinkedImage(path("gfx/bad.png"), true));
    EXPECT_NE(log.text().find(path("gfx/bad.ilnk") + ": rect: a number beyond the int range"),
              std::string::npos)
        << log.text();
    Lark::ImageLinkCache::Instance().ClearAll();
}

}  // namespace
