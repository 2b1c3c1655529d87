// The game's buttons over the maker's buttons: AnimationImagePushButton plays a looping
// sprite-sheet animation per state (the trade desk's parking, open-order and payment buttons),
// PulseImageButton breathes by a pixel while idle (the desktop's bonuses), ShopItemButton shows an
// item's picture (the shop screens) and ExpeditionToolbarButton is an expedition toolbar item
// that can dissolve in small animations along the picture's outline.
//
//     AnimationImagePushButton parking(&desktop, "root/game/trade-desk/parking");
//     parking.set_on_click([&] { ... });
//     parking.update(dt);                 // every update step
//
// A state animation is the image named by the language skin's skin path + "/" + state name
// ("normal", "active", "selected", "disabled") with its "n_rows" and "play-time"; a state
// without an image has no animation, which is no error. Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/buttons.h"

namespace Lark {
class Graphics;
class Image;
}  // namespace Lark
namespace ostra::lark {
class AnimationSpot;
}
namespace ostra::varnwick::core {
class Session;
}
namespace ostra::varnwick::logic {
class Item;
}

namespace ostra::varnwick::gui {

class BasicRenderer;

class AnimationImagePushButton : public ostra::lark::BasicButton {
public:
    // Loads the four state animations and plays "normal" when it exists.
    AnimationImagePushButton(ostra::lark::Control* parent, const std::string& skin_path);
    ~AnimationImagePushButton() override;

    void on_draw(Lark::Graphics* g) override;
    // Every state animation takes the "normal" animation's centre.
    void on_moved() override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

    // Advances every state animation.
    void update(float dt);
    // Disables the button and plays its "disabled" animation (when it has one).
    void disable();
    // The state's animation; null for a state without one.
    ostra::lark::AnimationSpot* animation(int state) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class PulseImageButton : public ostra::lark::ImagePushButton {
public:
    // The stopwatch starts now (the platform's high-resolution counter, else its tick count).
    PulseImageButton(ostra::lark::Control* parent, const std::string& skin_path);
    ~PulseImageButton() override;

    // In the normal state the image is drawn stretched by sin(r / 200) * 0.025 pixels, r being
    // the stopwatch's milliseconds modulo 1000: a pixel smaller for r in about 629-999.
    void on_draw(Lark::Graphics* g) override;
    // The size the normal image is drawn at now.
    ostra::lark::Size pulse_size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Which of the item's pictures a shop item button shows.
enum class ItemPictures { kShop, kActiveItems, kExpeditionToolbar };

// The folder of item pictures ("Gui/Items", "Gui/Expedition-Active-Items",
// "Gui/Expedition-Toolbar-Items").
const char* item_pictures_folder(ItemPictures pictures);

class ShopItemButton : public ostra::lark::ImagePushButton {
public:
    // The item's pictures from "Gui/Items" (kShop) or "Gui/Expedition-Active-Items"; normal,
    // active and disabled show the picture, selected the highlighted picture. A missing picture
    // fails with "Attempt to load non-existent ..." naming it.
    ShopItemButton(ostra::lark::Control* parent, const std::string& text, core::Session& session,
                   const std::shared_ptr<logic::Item>& item, ItemPictures pictures = ItemPictures::kShop);
    ~ShopItemButton() override;

    void on_draw(Lark::Graphics* g) override;
    // The item picture's size.
    ostra::lark::Size image_size() const;
    const std::string& item_id() const;
    const std::string& text() const;
    const boost::shared_ptr<Lark::Image>& picture() const;
    const boost::shared_ptr<Lark::Image>& highlighted_picture() const;

protected:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ExpeditionToolbarButton : public ShopItemButton {
public:
    // The pictures from "Gui/Expedition-Toolbar-Items".
    ExpeditionToolbarButton(ostra::lark::Control* parent, const std::string& text, core::Session& session,
                            const std::shared_ptr<logic::Item>& item);
    ~ExpeditionToolbarButton() override;

    void on_draw(Lark::Graphics* g) override;
    // One-second animations of "root/expedition/disappearing-effect" (common skin) along the
    // picture's outlines, about 20 in all (one per outline pixel for short outlines).
    void start_disappearing();
    // Advances the effects and drops the finished ones.
    void update_effects(float dt);
    unsigned effects_count() const;

private:
    struct Effects;
    std::unique_ptr<Effects> effects_;
};

}  // namespace ostra::varnwick::gui
