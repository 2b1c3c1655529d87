/*
 * Loads one resource group bit by bit while it draws, and shows the progress as a growing part of
 * a picture. The constructor picks a loader and hands it to a LoadingManager; activation starts
 * that manager, and on_draw updates it before drawing the bar and the two texts. calculate marks
 * the control dirty so that another draw follows. When the manager reports the group complete,
 * on_group_loaded asks for the close and runs the continuation, which therefore has to be set
 * before loading ends.
 */
#include "game/app/loading_screen.h"

#include "base/properties/config_value.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/Rect.h"
#include "engine/resources/LoadingManager.h"
#include "engine/resources/ResourceManager.h"
#include "framework/gui/control.h"
#include "framework/gui/resource_manager.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/app/game_screen_system.h"

namespace ostra::varnwick::gui {

namespace {

lark::ConfigValueReadOnly<int> g_loading_tick("screen/@loading_tick", 0);

constexpr char kLoadingRoot[] = "root/loading";

// A group that holds nothing: used when the screen system has no resource manager.
class EmptyGroupLoader : public lark::GroupLoader {
public:
    void start_loading(const std::string&) override {}
    void load_next() override {}
    int loaded_count() const override { return 0; }
    int total_count() const override { return 0; }
};

// The size comes last because it is measured from the font and text set before it. Without a
// language skin the spot keeps its default font, colour and place.
void set_up_spot(lark::StringSpot& spot, const std::string& path, const std::wstring& text) {
    lark::Skin* skin = lark::Skin::language_skin();
    if (skin) {
        spot.set_color(skin->color(path));
        spot.set_position(skin->position(path));
        spot.set_font(skin->font_at_path(path + "/font"));
    }
    spot.set_text(text);
    spot.set_dimensions(spot.get_text_size());
}

}  // namespace

struct LoadingScreen::Impl {
    // Filled only when the constructor makes the loader itself; the loader pointer below is the
    // one to use in either case. It stands before the manager, which is built on that pointer, so
    // the manager is destroyed first.
    std::unique_ptr<lark::GroupLoader> own_loader;
    lark::GroupLoader* loader = nullptr;
    std::unique_ptr<lark::LoadingManager> loading;
    std::function<void()> continuation;
    lark::StringSpot title;
    lark::StringSpot label;
    boost::shared_ptr<Lark::Image> progress_image;
    lark::Point progress_position{0, 0};
};

LoadingScreen::LoadingScreen(gui::ScreenSystem& screens, const std::string& group)
    : LoadingScreen(screens, group, nullptr) {}

LoadingScreen::LoadingScreen(gui::ScreenSystem& screens, const std::string& group, lark::GroupLoader* loader)
    : gui::BasicScreen(screens, kLoadingRoot), impl_(new Impl) {
    Impl& d = *impl_;
    Lark::ResourceManager* resources = screens.resources();
    // A given loader wins. Without a resource manager the dynamic_cast of null yields null and the
    // chain ends at the empty group, so the loader is set on every path.
    if (loader) {
        d.loader = loader;
    } else if (auto* counting = dynamic_cast<lark::ResourceManager*>(resources)) {
        // The application's own manager counts the group's resources for the bar.
        d.loader = counting;
    } else if (resources) {
        d.own_loader = std::make_unique<lark::EngineGroupLoader>(*resources);
        d.loader = d.own_loader.get();
    } else {
        d.own_loader = std::make_unique<EmptyGroupLoader>();
        d.loader = d.own_loader.get();
    }
    const int tick = g_loading_tick.value();
    // A negative setting counts as 0; cast to unsigned as it is, -1 would become a huge time.
    d.loading = std::make_unique<lark::LoadingManager>(
        d.loader, group, [this] { on_group_loaded(); }, static_cast<unsigned>(tick < 0 ? 0 : tick));
    lark::Skin* skin = lark::Skin::language_skin();
    // The loading screen's own pictures; a description without the group has none to load.
    if (skin && resources && resources->CountGroupResources("Loading") > 0)
        skin->load_resources("Loading");
    if (skin)
        d.progress_image = skin->image_by_path("data/Gui/Images/loading-progress-background");
    if (skin)
        d.progress_position = skin->position(std::string(kLoadingRoot) + "/progress");
    set_up_spot(d.title, std::string(kLoadingRoot) + "/title", lark::Skin::text("root/application-title"));
    set_up_spot(d.label, std::string(kLoadingRoot) + "/loading", lark::Skin::text(kLoadingRoot));
}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::set_on_close(std::function<void()> continuation) {
    impl_->continuation = std::move(continuation);
}

void LoadingScreen::on_activate() {
    gui::BasicScreen::on_activate();
    impl_->loading->start();  // only the first call begins the group
}

void LoadingScreen::calculate() {
    gui::BasicScreen::calculate();
    // Loading advances in on_draw, so it needs a redraw after each step to go on.
    control().mark_dirty();
}

void LoadingScreen::on_draw(Lark::Graphics& g) {
    // Updated before drawing, so the bar includes what this frame has loaded.
    impl_->loading->update(get_screen_system().get_step_time_ms());
    if (impl_->progress_image) {
        const int height = impl_->progress_image->GetHeight();
        g.DrawImage(impl_->progress_image.get(), impl_->progress_position.x, impl_->progress_position.y,
                    Lark::Rect(0, 0, progress_width(), height));
    }
    impl_->title.draw(&g);
    impl_->label.draw(&g);
}

void LoadingScreen::on_group_loaded() {
    // The close is asked for first, so that it is meant for this screen and not for one the
    // continuation pushes.
    get_screen_system().close_top();
    if (auto continuation = impl_->continuation)
        continuation();
}

float LoadingScreen::progress() const {
    if (!impl_->loading->started())
        return 0;
    const int total = impl_->loader->total_count();
    // Both counts become floats before the division: 3 of 12 gives 0.25, where integers would give
    // 0 until the very end.
    return total > 0 ? static_cast<float>(impl_->loader->loaded_count()) / static_cast<float>(total) : 1.0f;
}

int LoadingScreen::progress_width() const {
    if (!impl_->progress_image)
        return 0;
    // Rounded down: an image 250 pixels wide with 1 of 3 resources loaded shows 83.
    return static_cast<int>(static_cast<float>(impl_->progress_image->GetWidth()) * progress());
}

std::shared_ptr<LoadingScreen> create_loading_screen(gui::ScreenSystem& screens) {
    return std::make_shared<LoadingScreen>(screens);
}

}  // namespace ostra::varnwick::gui
