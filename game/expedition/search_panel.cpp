// The search game's interface panel with the money and the target picture, and its clock.
#include "game/expedition/search_panel_internal.h"

#include <algorithm>

#include "engine/graphics/Color.h"
#include "engine/graphics/Image.h"
#include "game/campaign/screen_skin.h"
#include "game/expedition/search_records_internal.h"

namespace ostra::varnwick::gui::detail {

// ---- Panel ---------------------------------------------------------------------------------------

SearchPanel::SearchPanel(lark::Control& owner, const std::string& skin_path)
    : path(skin_path),
      panel(std::make_unique<lark::StaticImage>(&owner, path + "/interface-background",
                                                lark::kLangPropertyManagerId)),
      money(std::make_unique<lark::StaticString>(panel.get())),
      target(std::make_unique<lark::StaticImage>(panel.get())) {}

SearchPanel::~SearchPanel() = default;

void SearchPanel::lay_out() {
    panel->set_dimensions(panel->image_size());
    panel->set_cursor_transparent(true);
    mask = detail::skin_image(path + "/interface-background/mask");
    if (mask)
        panel->set_hit_mask_from_image(mask.get());

    const std::string money_path = path + "/money";
    if (auto font = detail::skin_font(money_path))
        money->set_font(font);
    money->set_color(detail::skin_color(money_path));
    money->set_position(detail::skin_position(money_path));
    // A control draws only inside its own size: the money is centred in the skin's box,
    // or, without one, takes its text's size whenever it changes.
    money_box = detail::skin_dimensions(money_path);
    if (money_box.width > 0 && money_box.height > 0)
        money->set_dimensions(money_box);
    money->set_centered();
}

bool SearchPanel::contains(lark::Point point) const {
    if (!panel->is_visible())
        return false;
    const lark::Point at = panel->get_absolute_position();
    const lark::Size size = panel->get_dimensions();
    const int x = point.x - at.x, y = point.y - at.y;
    if (x < 0 || y < 0 || x >= size.width || y >= size.height)
        return false;
    if (!mask)
        return true;
    return x < mask->GetWidth() && y < mask->GetHeight() && mask->GetPixel(x, y).mAlpha != 0;
}

void SearchPanel::show_money(int amount) {
    money->set_text(detail::decimal(amount));
    if (money_box.width <= 0 || money_box.height <= 0) {
        money->set_dimensions(money->text_size());
        money->set_centered();
    }
    // The text is drawn as wide as its spot: the spot takes the new text's size.
    money->spot().set_dimensions(money->text_size());
}

// ---- Clock ---------------------------------------------------------------------------------------

SearchClock::SearchClock(lark::Control* panel)
    : animation(std::make_unique<lark::StaticAnimation>(panel, std::string())) {}

SearchClock::~SearchClock() = default;

void SearchClock::set_up(const std::string& path) {
    const std::string clock_path = path + "/clock";
    // A control draws only inside its own size: the clock takes one frame's.
    if (auto image = sheet_at(clock_path, false)) {
        animation->set_animation(image);
        animation->set_dimensions({image->GetWidth(), image->GetHeight() / image->mNumRows});
    }
    animation->set_loop(false);
    animation->set_hide_when_stopped(false);
    animation->set_position(detail::skin_position(clock_path));
}

void SearchClock::start(float level_time) {
    total = level_time;
    elapsed = 0.0f;
    if (animation->has_animation()) {
        animation->set_play_time(std::max(total, 0.0f));
        animation->play();
    }
}

void SearchClock::shift(float value) {
    elapsed = std::clamp(elapsed - value, 0.0f, std::max(total, 0.0f));
    if (animation->has_animation())
        animation->seek(elapsed);
}

void SearchClock::update(float dt) {
    animation->update(dt);
    if (total > 0.0f)
        elapsed = std::min(elapsed + dt, total);
}

bool SearchClock::ran_out() const {
    return total > 0.0f && elapsed >= total;
}

}  // namespace ostra::varnwick::gui::detail
