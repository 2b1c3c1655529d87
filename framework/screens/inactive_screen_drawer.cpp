/*
 * Covers a screen that is attached and visible but not on top with a grey picture of itself that
 * fades in. The drawer sits beside the screen's root in the same widget container, in front of it.
 * on_update() takes or drops the picture and raises the alpha, and on_draw() paints the picture
 * with that alpha. The screen is held by reference, so it must outlive its drawer.
 */
#include "framework/screens/inactive_screen_drawer.h"

#include "base/foundation/profiler.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/skin.h"
#include "framework/screens/gui_utils.h"
#include "framework/screens/rooted_screen.h"

namespace ostra::lark {

InactiveScreenDrawer::InactiveScreenDrawer(RootedScreen& screen) : screen_(screen) {
    Lark::Widget* root = screen.control().widget();
    // A root without a parent leaves the drawer outside the widget tree; nothing here adds it
    // later.
    if (Lark::WidgetContainer* holder = root->GetParent()) {
        holder->AddWidget(widget());
        holder->PutInFront(widget(), root);
    }
}

InactiveScreenDrawer::~InactiveScreenDrawer() {
    // The parent is asked for again, since the drawer may never have been added or may have left
    // its container already.
    if (Lark::WidgetContainer* holder = widget()->GetParent())
        holder->RemoveWidget(widget());
}

InactiveScreenDrawer_BlackAndWhite::InactiveScreenDrawer_BlackAndWhite(RootedScreen& screen,
                                                                       float alpha_increase_time)
    : InactiveScreenDrawer(screen), alpha_increase_time_(alpha_increase_time) {}

void InactiveScreenDrawer_BlackAndWhite::on_update(float dt) {
    InactiveScreenDrawer::on_update(dt);
    RootedScreen& covered = screen();
    if (covered.is_attached() && covered.is_visible() && !covered.is_top()) {
        // One picture serves the whole time the screen is covered, so later changes to the screen
        // don't show in it.
        if (!picture_) {
            ProfileScope scope("m_screen_image_black_and_white creation");
            picture_.reset(create_screen_image(covered));
            convert_to_grey(*picture_);
            alpha_ = 0.0f;
        }
        if (alpha_ < 255.0f) {
            // With a fade of 1 s, an update of 0.1 s adds 25.5, so about ten of them reach the
            // full 255.
            alpha_ += dt * 255.0f / alpha_increase_time_;
            if (alpha_ > 255.0f)
                alpha_ = 255.0f;
            mark_dirty();  // the grey picture fades in
        }
    } else if (picture_) {
        // Dropping the picture makes the next covering take a new one and fade from zero.
        picture_.reset();
        mark_dirty();
    }
}

void InactiveScreenDrawer_BlackAndWhite::on_draw(Lark::Graphics* g) {
    InactiveScreenDrawer::on_draw(g);
    if (!picture_)
        return;
    const Lark::Color saved_colour = g->GetColor();
    const bool saved_colorize = g->GetColorizeImages();
    g->SetColor(Lark::Color(255, 255, 255, static_cast<int>(alpha_)));
    // Colorizing makes the image take the colour's alpha; white leaves its greys as they are.
    g->SetColorizeImages(true);
    g->DrawImage(picture_.get(), 0, 0);
    g->SetColor(saved_colour);
    g->SetColorizeImages(saved_colorize);
}

std::shared_ptr<InactiveScreenDrawer> make_inactive_screen_drawer(RootedScreen& screen) {
    const std::string path = screen.skin_path() + "/InactiveScreenDrawer" + "/BlackAndWhite";
    Skin* skin = Skin::common_skin();
    if (!skin || !skin->has_attribute(path, "enabled") || !skin->boolean(path, "enabled", false))
        return {};
    const float time = skin->float_variator_or(path, "alpha_inc_time", 1.0f);
    auto drawer = std::make_shared<InactiveScreenDrawer_BlackAndWhite>(screen, time);
    // Position and size are copied once, here; the drawer does not follow later moves of the root.
    drawer->set_position(screen.control().get_position());
    drawer->set_dimensions(screen.control().get_dimensions());
    return drawer;
}

void convert_to_grey(Lark::MemoryImage& image) {
    ProfileScope scope("convert_to_grey");
    std::uint32_t* bits = image.GetBits();
    if (!bits)
        return;
    const int count = image.GetWidth() * image.GetHeight();
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = bits[i];
        // The weights add up to one, so grey stays in a byte's range. The fraction is cut off:
        // 0xFF804025 gives 38.4 + 38.4 + 3.7 = 80.5, hence 80 and 0xFF505050.
        const float grey = 0.3f * static_cast<float>((p >> 16) & 0xFF) +
                           0.6f * static_cast<float>((p >> 8) & 0xFF) + 0.1f * static_cast<float>(p & 0xFF);
        const std::uint32_t v = static_cast<std::uint32_t>(grey);
        bits[i] = (p & 0xFF000000u) | v << 16 | v << 8 | v;
    }
    // The pixels were written directly, so the image has to be told.
    image.BitsChanged();
}

}  // namespace ostra::lark
