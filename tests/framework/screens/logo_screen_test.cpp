// Logo screens on the virtual clock: phases of drawn frames, undrawn frames, skipping by click or
// key, animation logos without fades, and the default screen's files found on disk.
#include "framework/screens/logo_screen.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <boost/make_shared.hpp>

#include "base/resources/group_resource_manager.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageCodec.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/animation_render.h"
#include "framework/a3d/resource_a3d.h"
#include "tests/framework/screens/screens_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace screens_test;
using namespace ostra::lark;

// Logo screens are played here on a clock that moves half a second per frame, where a frame is a
// calculate() of the screen system followed by the screen's drawing. The two depend on each other:
// the calculation advances a logo only if the picture before it was drawn, so a test that leaves
// out the drawing stops the logo. Recording logos write each alpha they are drawn with into the
// shared log, which makes the course of the fades comparable as text. The last tests run the
// default screen over files in a temporary folder, which has to be the current directory by then,
// and follow its queue by the colours of the images.
const std::string kContentLogo = std::string(VARNWICK_SOURCE_DIR) + "/content/data/videos/logo.a3d";

// Logs "<name> <alpha>" for every draw; negative times ask for the screen's default.
class RecordingLogo : public LogoFaderObject {
public:
    RecordingLogo(std::string name, Log& log, float fade_in = -1, float shown = -1, float fade_out = -1)
        : name_(std::move(name)), log_(log), fade_in_(fade_in), shown_(shown), fade_out_(fade_out) {}
    // Adds up the time handed to the logo, separately from the screen's own phase clock, so a test
    // can tell whether the logo was advanced at all.
    void update(float dt) override { played += dt; }
    void draw(Lark::Graphics&, float alpha) override {
        char text[32];
        // Two decimals are part of the contract with repeated(), whose alphas are compared as
        // strings.
        std::snprintf(text, sizeof text, " %.2f", alpha);
        log_.push_back(name_ + text);
    }
    float display_time() const override { return shown_; }
    float fade_in_time() const override { return fade_in_; }
    float fade_out_time() const override { return fade_out_; }
    float played = 0;

private:
    std::string name_;
    Log& log_;
    float fade_in_, shown_, fade_out_;
};

// A track that only gives an animation its length.
struct Timed : ostra::g::Controller {
    // Only the end of the range matters, as apply() changes nothing: animation_of(3.0f) yields an
    // animation whose logo reports a display time of 3 seconds.
    explicit Timed(float end) { range_end = end; }
    void apply(float) override {}
};

std::shared_ptr<a3d::Animation> animation_of(float seconds) {
    auto animation = std::make_shared<a3d::Animation>();
    animation->fog.add_controller(std::make_shared<Timed>(seconds));
    return animation;
}

// A host that also lends the screens its group resource manager.
class GroupHost : public TestHost {
public:
    // Null until a test fixture sets the manager.
    ostra::resources::GroupResourceManager* group_resource_manager() override { return grm; }
    ostra::resources::GroupResourceManager* grm = nullptr;
};

struct LogoScreenTest : ScreensTest {
    void SetUp() override {
        ScreensTest::SetUp();
        // With fades of 2 seconds, one frame changes alpha by 0.5 / 2 = 0.25, which prints exactly
        // with two decimals.
        host.step_ms = 500;  // two frames a second keep the counts small
        out.Create(800, 600);
    }
    // One frame: the screen system's calculation, then the screen's drawing when `drawn`.
    void frame(LogoFaderScreen& screen, bool drawn = true) {
        screens.calculate();
        // The calculation may just have closed the screen, as it does without a completion, and a
        // screen off the stack is not drawn.
        if (drawn && screens.contains(&screen)) {
            Lark::Graphics g(&out);
            screen.on_draw(g);
        }
    }
    // Frames until the queue is played out; the frame count.
    int run(LogoFaderScreen& screen, int limit = 200) {
        // At least one frame always runs, since the push itself is carried out in the first
        // calculation. The limit ends the loop if the queue never empties, so the count fails the
        // test instead of hanging it.
        int frames = 0;
        do {
            frame(screen);
            ++frames;
        } while (screen.logo_count() > 0 && frames < limit);
        return frames;
    }
    Lark::MemoryImage out;
};

Log repeated(const std::string& name, std::initializer_list<const char*> alphas) {
    Log log;
    for (const char* alpha : alphas)
        log.push_back(name + " " + alpha);
    return log;
}

TEST_F(LogoScreenTest, EachImageTakesSixSecondsOfDrawnFramesInQueueOrder) {
    // In 0.25 steps, 1 for two seconds, out again; the frame reaching alpha 0 draws nothing.
    const auto one = [](const std::string& name) {
        // Four frames of fading in give 0.25 to 1.00, four shown frames add 1.00 each, and fading
        // out gives 0.75, 0.50, 0.25 and 0. That makes 12 frames but 11 entries, and five times
        // 1.00.
        return repeated(
            name, {"0.25", "0.50", "0.75", "1.00", "1.00", "1.00", "1.00", "1.00", "0.75", "0.50", "0.25"});
    };
    Log expected = one("first");
    const Log second = one("second");
    expected.insert(expected.end(), second.begin(), second.end());

    for (const bool with_completion : {true, false}) {
        SCOPED_TRACE(with_completion);
        auto screen = std::make_shared<LogoFaderScreen>();
        screen->add_logo(std::make_shared<RecordingLogo>("first", log));
        screen->add_logo(std::make_shared<RecordingLogo>("second", log));
        int completions = 0;
        if (with_completion)
            screen->set_completion([&] { ++completions; });
        screens.push(screen);
        const int frames = run(*screen);
        EXPECT_EQ(frames, 24) << "12 frames of half a second per logo";
        EXPECT_EQ(take(), expected);
        EXPECT_EQ(screen->phase(), LogoFaderScreen::kIdle);
        EXPECT_EQ(screen->logo_count(), 0u);
        if (with_completion) {
            // Two more calculations with an empty queue, to show that the completion is not called
            // again.
            screens.calculate();
            screens.calculate();
            EXPECT_EQ(completions, 1) << "the continuation runs once, however long the screen stays";
            EXPECT_TRUE(screens.contains(screen.get())) << "the completion decides what follows";
            // With a completion the screen stays until someone closes it, and the second pass
            // needs an empty stack.
            screens.close_top();
            screens.calculate();
        } else {
            // The queue ran empty in the last frame of run(); the screen's own closing is carried
            // out one calculation later.
            screens.calculate();
            EXPECT_FALSE(screens.contains(screen.get())) << "without a completion the screen closes itself";
        }
        EXPECT_TRUE(screens.stack_empty());
        EXPECT_EQ(host.pauses, 0) << "the loading pause ends with the screen";
    }
}

TEST_F(LogoScreenTest, FramesThatAreNotDrawnDoNotAdvanceTheLogo) {
    auto screen = std::make_shared<LogoFaderScreen>();
    auto logo = std::make_shared<RecordingLogo>("logo", log);
    screen->add_logo(logo);
    screens.push(screen);
    frame(*screen, false);
    EXPECT_EQ(host.pauses, 1) << "the application is held in its loading pause";
    EXPECT_EQ(screen->phase(), LogoFaderScreen::kFadingIn);
    // The first calculation advances the logo although nothing has been drawn yet: 2 - 0.5 = 1.5
    // seconds of fading in remain.
    EXPECT_FLOAT_EQ(screen->remaining(), 1.5f);
    for (int i = 0; i < 5; ++i)
        frame(*screen, false);
    EXPECT_FLOAT_EQ(screen->remaining(), 1.5f);
    // The logo's own time stands still together with the phase, so an animation would not run
    // ahead of its picture.
    EXPECT_FLOAT_EQ(logo->played, 0.5f);
    EXPECT_TRUE(take().empty());
    {
        // Drawing without a calculation shows the state reached so far, 0.5 of 2 seconds, and lets
        // the next calculation advance again, to 1.5 - 0.5 = 1.0 remaining.
        Lark::Graphics g(&out);
        screen->on_draw(g);
    }
    EXPECT_EQ(take(), Log{"logo 0.25"});
    frame(*screen);
    EXPECT_FLOAT_EQ(screen->remaining(), 1.0f);
    // The pixel in the middle of the area. The recording logo paints nothing, so this black comes
    // from the screen.
    EXPECT_EQ(out.GetBits()[300 * 800 + 400], 0xFF000000u) << "black behind the logos";
}

TEST_F(LogoScreenTest, AClickOrAnyKeyEndsAllLogosWhileSkippingIsAllowed) {
    struct Case {
        const char* name;
        std::function<void(Lark::WidgetManager&)> input;
    };
    const Case cases[] = {
        {"left click", [](Lark::WidgetManager& m) { m.MouseDown(400, 300, 1); }},
        {"click at a corner", [](Lark::WidgetManager& m) { m.MouseDown(1, 598, 1); }},
        {"space", [](Lark::WidgetManager& m) { m.KeyDown(32); }},
        {"escape", [](Lark::WidgetManager& m) { m.KeyDown(27); }},
        {"letter", [](Lark::WidgetManager& m) { m.KeyDown('A'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same input is tried with skipping forbidden first, where both logos have to stay in
        // the queue.
        for (const bool allowed : {false, true}) {
            auto screen = std::make_shared<LogoFaderScreen>();
            screen->add_logo(std::make_shared<RecordingLogo>("a", log));
            screen->add_logo(std::make_shared<RecordingLogo>("b", log));
            int completions = 0;
            screen->set_completion([&] { ++completions; });
            screen->set_skip_allowed(allowed);
            screens.push(screen);
            // Two frames bring the first logo to the middle of its fade, so the input meets a
            // running logo with another one waiting.
            frame(*screen);
            frame(*screen);
            c.input(manager);
            // Both releases are sent after every kind of input, so nothing stays pressed for the
            // next pass; they must not bring about a second completion either.
            manager.MouseUp(400, 300, 1);
            manager.KeyUp(32);
            // Checked without another calculate(): skipping empties the queue and calls the
            // completion while the input is being handled.
            EXPECT_EQ(completions, allowed ? 1 : 0);
            EXPECT_EQ(screen->logo_count(), allowed ? 0u : 2u);
            screens.close_top();
            screens.calculate();
            ASSERT_TRUE(screens.stack_empty());
        }
    }
    // Discards the alphas logged by the frames of all passes, which are of no interest here.
    take();
}

TEST_F(LogoScreenTest, AnimationLogosPlayAtFullStrengthForTheirPlayTimeWithoutFades) {
    auto screen = std::make_shared<LogoFaderScreen>();
    screen->add_logo(std::make_shared<RecordingLogo>("anim", log, 0.0f, 1.0f, 0.0f));
    int completions = 0;
    screen->set_completion([&] { ++completions; });
    screens.push(screen);
    // A fade of length 0 still takes its frame: one in, two of half a second shown, one out. The
    // last draws nothing, hence three entries below.
    EXPECT_EQ(run(*screen), 4);
    // The completion already ran in the frame that emptied the queue.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(take(), repeated("anim", {"1.00", "1.00", "1.00"}));

    // The animation logo itself: its play time, no fades, advanced by the frame time; a logo
    // without an animation shows for no time.
    EXPECT_FLOAT_EQ(A3DLogoFaderObject(nullptr).display_time(), 0.0f);
    auto three_seconds = std::make_shared<A3DLogoFaderObject>(animation_of(3.0f));
    EXPECT_FLOAT_EQ(three_seconds->display_time(), 3.0f);
    EXPECT_FLOAT_EQ(three_seconds->fade_in_time(), 0.0f);
    EXPECT_FLOAT_EQ(three_seconds->fade_out_time(), 0.0f);
    auto animated = std::make_shared<LogoFaderScreen>();
    animated->add_logo(three_seconds);
    // Closing the old screen and pushing the new one are both carried out by the first calculation
    // inside run().
    screens.close_top();
    screens.push(animated);
    EXPECT_EQ(run(*animated), 8) << "one frame in, six of half a second shown, one out";
    // 8 x 0.5 = 4 seconds, one more than the animation's length, because the frames of the two
    // empty fades advance it too.
    EXPECT_FLOAT_EQ(three_seconds->render().time, 4.0f) << "advanced in each of the 8 frames";
}

TEST_F(LogoScreenTest, ImageLogoIsStretchedOverTheWholeArea) {
    // Quarters of four colours: each lands in its quarter of the 800 x 600 area.
    auto image = boost::make_shared<Lark::MemoryImage>();
    const std::uint32_t quarters[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // The four values are the rows of a 2 x 2 image: red and green on top, blue and white below.
    // The cast is there because SetBits takes a pointer to non-const data.
    image->SetBits(const_cast<std::uint32_t*>(quarters), 2, 2);
    ImageLogoFaderObject logo(image);
    out.Clear();
    {
        Lark::Graphics g(&out);
        logo.draw(g, 1.0f);
    }
    // The stretch filters: colours within a few steps.
    const auto near = [&](int x, int y, std::uint32_t expected) {
        const std::uint32_t got = out.GetBits()[y * 800 + x];
        for (int shift : {24, 16, 8, 0})
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF),
                        12)
                << x << "," << y;
    };
    // Sampled 10 pixels from the edges, far from the middle lines where the filter mixes
    // neighbouring quarters.
    near(10, 10, quarters[0]);
    near(790, 10, quarters[1]);
    near(10, 590, quarters[2]);
    near(790, 590, quarters[3]);
}

// ---- The default logo screen over files ----------------------------------------------------------

struct DefaultLogoScreenTest : LogoScreenTest {
    test_support::TempFolder folder{"varnwick-logo"};
    GroupHost group_host;
    ostra::resources::GroupResourceManager grm;

    void SetUp() override {
        LogoScreenTest::SetUp();
        // The default screen looks for its files by relative paths, so the folder has to be
        // current before a screen is made.
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        // This host takes the place of the one the base class set up, so it needs the frame step
        // again, and the tests read their pause counts from it.
        group_host.step_ms = 500;
        group_host.grm = &grm;
        set_screen_system_host(&group_host);
        grm.register_loader(ostra::resources::kAnimationKind, std::make_shared<ResourceA3dLoader>());
        set_a3d_resource_manager(&grm);
    }
    void TearDown() override {
        // The order matters: the screens go first, while the manager that holds their group still
        // works, then the manager is unregistered and stopped.
        screens.clear();
        set_a3d_resource_manager(nullptr);
        grm.stop();
        LogoScreenTest::TearDown();
        // Leaves the temporary folder before the fixture's members, and the folder with them, are
        // destroyed.
        ASSERT_EQ(::chdir("/"), 0);
    }
    void png(const std::string& path, std::uint32_t colour) {
        std::filesystem::create_directories(std::filesystem::path(folder.path(path)).parent_path());
        ImageCodec::Image image;
        ASSERT_TRUE(image.Allocate(4, 4));
        // One colour per file, so a single pixel is enough to tell which file a logo came from.
        std::fill(image.mBits, image.mBits + image.PixelCount(), colour);
        ASSERT_TRUE(ImageCodec::SavePng(folder.path(path), image));
    }
    // Gives 0 for a logo that is no image logo or whose image is not held in memory. The colours
    // used by the tests are opaque and so never 0.
    static std::uint32_t first_pixel(LogoFaderObject* logo) {
        auto* image_logo = dynamic_cast<ImageLogoFaderObject*>(logo);
        if (!image_logo)
            return 0;
        auto* memory = dynamic_cast<Lark::MemoryImage*>(image_logo->image().get());
        return memory ? memory->GetBits()[0] : 0;
    }
};

TEST_F(DefaultLogoScreenTest, WithoutLogoFilesTheCompletionRunsAtTheFirstCalculation) {
    auto screen = std::make_shared<DefaultLogoScreen>();
    // The group exists as soon as the screen is constructed, before it is pushed.
    EXPECT_EQ(grm.group_mode(DefaultLogoScreen::kGroup), 3);
    int completions = 0;
    screen->set_completion([&] { ++completions; });
    screens.push(screen);
    screens.calculate();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("publisher/logo")))
        << "the publisher's folder is made for later";
    screens.close_top();
    screens.calculate();
    // Gives up the last reference, since the stack let go of the screen in the calculation above.
    // Only then does the group's mode fall back to 0.
    screen.reset();
    EXPECT_EQ(grm.group_mode(DefaultLogoScreen::kGroup), 0) << "the group is let go with the screen";
}

TEST_F(DefaultLogoScreenTest, SplashImagesFirstThenTheLogoFoldersAnimationsOnlyFromSubfolders) {
    png("fsdata/splash1.png", 0xFF00FF00u);
    png("fsdata/splash2.png", 0xFFFF0000u);
    png("data/logo/maker.png", 0xFF0000FFu);
    std::filesystem::create_directories(folder.path("data/logo/anim"));
    std::filesystem::copy_file(kContentLogo, folder.path("data/logo/anim/intro.a3d"));
    // Lying directly in the logo folder, this file is listed below as an image whatever its
    // extension; it yields no logo, so it adds neither a colour nor frames.
    std::filesystem::copy_file(kContentLogo, folder.path("data/logo/direct.a3d"));  // no image: skipped

    auto screen = std::make_shared<DefaultLogoScreen>();
    int completions = 0;
    // The local variable screen hides the fixture's function of that name, hence this->.
    auto menu = this->screen("menu");
    // Captured by reference: a copy of the shared pointer inside the screen's own completion would
    // keep the screen alive through itself.
    screen->set_completion([&] {
        ++completions;
        // Both are requests made in the middle of a calculation; the check at the end of the test
        // needs one more calculate() to see the menu on top.
        screens.close(screen.get());
        screens.push(menu);
    });
    screens.push(screen);
    screens.calculate();

    // The group lists every file found, with its kind.
    std::vector<std::string> listed;
    for (const auto& desc : grm.find_group(DefaultLogoScreen::kGroup)->descriptors())
        listed.push_back(desc.kind + " " + desc.file);
    // Sorted, so the comparison does not depend on the order in which the folders are read. The
    // splash images are missing from the list because they do not belong to the group.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a3d::animation data/logo/anim/intro.a3d",
                                                "lark::image data/logo/direct.a3d",
                                                "lark::image data/logo/maker.png"}));

    // splash2, splash1 and the maker's image, 12 frames each, then the animation without fades.
    std::vector<std::uint32_t> shown;
    // Starts at 1 because the calculation above was the first frame; from here on each turn draws
    // that frame and then calculates the next.
    int frames = 1;
    bool animation_shown = false;
    while (completions == 0 && frames < 200) {
        // A logo stays in front for many frames, so its colour is noted only when it differs from
        // the last one. Neighbouring logos therefore need different colours.
        LogoFaderObject* front = screen->front_logo();
        if (dynamic_cast<A3DLogoFaderObject*>(front))
            animation_shown = true;
        else if (shown.empty() || shown.back() != first_pixel(front))
            shown.push_back(first_pixel(front));
        {
            Lark::Graphics g(&out);
            screen->on_draw(g);
        }
        if ((frames % 12) == 0 && frames <= 36)
            EXPECT_EQ(screen->logo_count(), 1u) << "one logo is made at a time";
        screens.calculate();
        ++frames;
    }
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));
    EXPECT_TRUE(animation_shown);
    EXPECT_EQ(completions, 1);
    // Three images take 3 x 12 = 36 frames. An animation of length 0 needs only the frames of its
    // empty fades, and the bound leaves a little room beyond them.
    EXPECT_LE(frames, 36 + 4) << "the animation file's length is 0";
    // The next screen follows, and the application leaves its loading pause.
    screens.calculate();
    EXPECT_EQ(screens.top_screen(), menu);
    EXPECT_FALSE(screens.contains(screen.get()));
    EXPECT_EQ(group_host.pauses, 0);
    // The pause was entered once for the whole queue, not once per logo.
    EXPECT_EQ(group_host.pause_entries, 1);
}

}  // namespace
