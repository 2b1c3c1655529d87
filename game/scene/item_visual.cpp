/*
 * Gives an item its picture, click mask, glow and depth, and answers where the item lies and
 * whether a point hits it. The load functions choose a folder and file name, build the property
 * around the picture and add the mask and, for some kinds, a depth. Setting a picture also
 * computes the glow and a highlighted copy pixel by pixel, so that work is done once and not on
 * each draw. Position and flags are not stored here: they are read from the owning item, and
 * without an owner the methods fall back to defaults.
 */
#include "game/scene/item_visual.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/properties/config_value.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceManager.h"
#include "framework/gui/skin.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/expedition_item.h"
#include "game/core/item_descriptor.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

ostra::lark::ConfigValueReadOnly<int> g_item_image_lx("game/@item_image_lx", 50);

// The picture's pixels as 0xAARRGGBB, row after row.
std::vector<std::uint32_t> argb_pixels(Lark::Image& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    // Negative sizes count as 0, since converted to size_t they would ask for an enormous buffer.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(std::max(0, w)) * std::max(0, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Lark::Color c = image.GetPixel(x, y);
            pixels[static_cast<std::size_t>(y) * w + x] =
                (static_cast<std::uint32_t>(c.mAlpha & 0xFF) << 24) | ((c.mRed & 0xFF) << 16) |
                ((c.mGreen & 0xFF) << 8) | (c.mBlue & 0xFF);
        }
    return pixels;
}

boost::shared_ptr<Lark::MemoryImage> image_of(const std::vector<std::uint32_t>& pixels, int w, int h) {
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->SetBits(pixels.data(), w, h);
    return image;
}

// Straight-alpha "over": the top pixel laid on the bottom one.
std::uint32_t over(std::uint32_t top, std::uint32_t bottom) {
    const unsigned ta = top >> 24, ba = bottom >> 24;
    // These two cases need no mixing, and together with the next one they ensure that the top
    // alpha is at least 1 below, so the division by oa cannot be by zero.
    if (ta == 255 || ba == 0)
        return top;
    if (ta == 0)
        return bottom;
    // The bottom pixel counts only as far as the top one lets it through. White at alpha 128 over
    // opaque black gives alpha 128 + 127 = 255 and a channel of 255 * 128 / 255 = 128.
    const unsigned oa = ta + ba * (255 - ta) / 255;
    std::uint32_t out = oa << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned t = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
        const unsigned c = (t * ta + b * ba * (255 - ta) / 255) / oa;
        // The alpha is rounded down, so a channel can come out too large: white at alpha 1 over
        // white at alpha 1 gives oa = 1 and c = 255 + 254 = 509, which without the limit would
        // spill into the neighbouring channel.
        out |= std::min(c, 255u) << shift;
    }
    return out;
}

ostra::LogChannel item_visual_log("Varnwick.ItemVisual", ostra::kLogErrorFlag, 0);

boost::shared_ptr<Lark::Image> load_image(const std::string& id, const std::string& folder, bool mask) {
    const std::string path = ostra::lark::Skin::data_folder() + folder + "/" + id + (mask ? "-mask" : "");
    // The item's picture names its file when it is missing; its mask may be left out, and the
    // item is then clicked on its picture. A mask the data leaves out changes where a click finds
    // the item, so the log says so, the first time in a run only.
    if (!mask)
        return language_skin().required_image(path, "the item " + id);
    boost::shared_ptr<Lark::Image> image = language_skin().get_image(path);
    // Asked only after the lookup failed, so a mask that loads is not entered; on later failures
    // for the same path the search for the file name is skipped.
    static ostra::ReportedOnce looked_up;
    if (image || !looked_up.first(path))
        return image;
    // Named as it lies on disk: the file that does not load, or the one missing with the
    // extensions it is looked for under.
    const auto [file, missing] = Lark::FailedImageFile(path);
    // A second filter, by file and not by path, on a list reached through reported_files(): a file
    // already entered there gets no further record.
    if (ostra::reported_files().first(file))
        item_visual_log.record() << "The hit mask " << file << " of the item " << id
                                 << (missing ? " is missing" : " cannot be read")
                                 << ": the item is clicked on its picture" << std::endl;
    return image;
}

// The picture goes through the constructor, which builds the glow from it; the mask may be null.
// The depth stays at its initial value until a caller sets it.
std::shared_ptr<ItemVisualProperty> load_visual(const std::string& id, const std::string& folder) {
    auto visual = std::make_shared<ItemVisualProperty>(load_image(id, folder, false));
    visual->set_mask(load_image(id, folder, true));
    return visual;
}

}  // namespace

// Makes an image 4 pixels larger than the picture on each side, holding green around the fully
// opaque pixels and nothing on them. Pixels with an alpha below 255 count as not opaque and can
// receive glow themselves. The cost is up to 81 lookups per glow pixel.
boost::shared_ptr<Lark::MemoryImage> make_glow_image(Lark::Image& picture) {
    const int w = picture.GetWidth(), h = picture.GetHeight();
    const int gw = w + 8, gh = h + 8;
    const std::vector<std::uint32_t> source = argb_pixels(picture);
    auto opaque = [&](int x, int y) {
        // The bounds test comes first because the search below reaches outside the picture, where
        // the index would be invalid.
        return x >= 0 && y >= 0 && x < w && y < h &&
               (source[static_cast<std::size_t>(y) * w + x] >> 24) == 255;
    };
    std::vector<std::uint32_t> glow(static_cast<std::size_t>(gw) * gh, 0);
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            // Glow pixel (0, 0) corresponds to picture pixel (-4, -4).
            const int sx = x - 4, sy = y - 4;
            if (opaque(sx, sy))
                continue;
            // Distances are kept squared; 17 lies just above the largest accepted value, 4 * 4 =
            // 16, and so means that nothing was found.
            int nearest = 17;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    const int d = dx * dx + dy * dy;
                    // The window is a square, and the limit of 16 cuts it to a circle: an offset
                    // of (3, 3) gives 18 and is left out, while (2, 3) gives 13 and counts.
                    if (d <= 16 && d < nearest && opaque(sx + dx, sy + dy))
                        nearest = d;
                }
            // The alpha follows the squared distance: 1 gives 15, 4 gives 63 and 16 gives 255. It
            // is never 0 here, because opaque pixels were skipped above.
            if (nearest <= 16)
                glow[static_cast<std::size_t>(y) * gw + x] =
                    (static_cast<std::uint32_t>(nearest * 255 / 16) << 24) | 0x0000FF00u;
        }
    return image_of(glow, gw, gh);
}

struct ItemVisualProperty::Impl {
    // The lowest possible value, so an item whose depth was never set sorts below those with a
    // greater one.
    int depth = INT_MIN;
    boost::shared_ptr<Lark::Image> picture;
    boost::shared_ptr<Lark::Image> mask;
    boost::shared_ptr<Lark::MemoryImage> glow;
    boost::shared_ptr<Lark::MemoryImage> highlighted_picture;
    bool highlighted = false;
};

ItemVisualProperty::ItemVisualProperty() : impl_(std::make_unique<Impl>()) {}

ItemVisualProperty::ItemVisualProperty(const boost::shared_ptr<Lark::Image>& picture) : ItemVisualProperty() {
    set_picture(picture);
}

ItemVisualProperty::~ItemVisualProperty() = default;

void ItemVisualProperty::set_picture(const boost::shared_ptr<Lark::Image>& picture) {
    Impl& d = *impl_;
    d.picture = picture;
    // The derived images are dropped before the null check, so that removing the picture leaves no
    // glow of the old one. The mask is independent and stays as it is.
    d.glow.reset();
    d.highlighted_picture.reset();
    if (!picture)
        return;
    d.glow = make_glow_image(*picture);
    const int w = picture->GetWidth(), h = picture->GetHeight();
    const int gw = d.glow->GetWidth(), gh = d.glow->GetHeight();
    // The glow is 8 pixels wider and higher than the picture, so the canvas takes the glow's size.
    const int W = std::max(w, gw), H = std::max(h, gh);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(W) * H, 0);
    auto lay = [&](const std::vector<std::uint32_t>& pixels, int pw, int ph, int left, int top) {
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                std::uint32_t& target = out[static_cast<std::size_t>(top + y) * W + left + x];
                target = over(pixels[static_cast<std::size_t>(y) * pw + x], target);
            }
    };
    // The picture goes down first and the glow over it. For a picture 41 wide the canvas is 49, so
    // the picture starts at 24 - 20 = 4 and the glow at 0, which matches the 4 pixel margin
    // make_glow_image uses, for odd and even sizes alike.
    lay(argb_pixels(*picture), w, h, W / 2 - w / 2, H / 2 - h / 2);
    lay(argb_pixels(*d.glow), gw, gh, W / 2 - gw / 2, H / 2 - gh / 2);
    d.highlighted_picture = image_of(out, W, H);
}

const boost::shared_ptr<Lark::Image>& ItemVisualProperty::picture() const noexcept {
    return impl_->picture;
}
const boost::shared_ptr<Lark::MemoryImage>& ItemVisualProperty::glow() const noexcept {
    return impl_->glow;
}
const boost::shared_ptr<Lark::MemoryImage>& ItemVisualProperty::highlighted_picture() const noexcept {
    return impl_->highlighted_picture;
}
void ItemVisualProperty::set_mask(const boost::shared_ptr<Lark::Image>& mask) {
    impl_->mask = mask;
}
const boost::shared_ptr<Lark::Image>& ItemVisualProperty::mask() const noexcept {
    return impl_->mask;
}
void ItemVisualProperty::set_depth(int depth) noexcept {
    impl_->depth = depth;
}
int ItemVisualProperty::depth() const noexcept {
    return impl_->depth;
}
void ItemVisualProperty::set_highlighted() noexcept {
    impl_->highlighted = true;
}
void ItemVisualProperty::clear_highlighted() noexcept {
    impl_->highlighted = false;
}
bool ItemVisualProperty::is_highlighted() const noexcept {
    return impl_->highlighted;
}

void ItemVisualProperty::set_highlight(bool on) {
    impl_->highlighted = on;
}

int ItemVisualProperty::image_width() const {
    return impl_->picture ? impl_->picture->GetWidth() : 0;
}

int ItemVisualProperty::image_height() const {
    return impl_->picture ? impl_->picture->GetHeight() : 0;
}

bool ItemVisualProperty::transparent() const {
    // The flags are a separate property of the same item and may be absent; an item without them
    // counts as not transparent, and in enabled() as enabled.
    const std::shared_ptr<ExpeditionItemProperty> flags =
        owner() ? owner()->property<ExpeditionItemProperty>() : nullptr;
    return flags && flags->is_transparent();
}

bool ItemVisualProperty::enabled() const {
    const std::shared_ptr<ExpeditionItemProperty> flags =
        owner() ? owner()->property<ExpeditionItemProperty>() : nullptr;
    return !flags || flags->is_enabled();
}

IntRect ItemVisualProperty::rect() const {
    if (!owner() || !impl_->picture)
        return {};
    const logic::Point2f p = owner()->position();
    // Fractions are cut toward zero: a 30 by 40 picture at (10.7, 20.2) covers 10 to 40 across and
    // 20 to 60 down, with the right and bottom edges outside.
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    return {x, y, x + impl_->picture->GetWidth(), y + impl_->picture->GetHeight()};
}

// Tests the shape only; the enabled and transparent flags are not consulted, so a caller that
// cares has to ask for them.
bool ItemVisualProperty::hit_test(ostra::math::Point2<int> point) const {
    const Impl& d = *impl_;
    if (!d.picture || !owner())
        return false;
    const IntRect r = rect();
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom)
        return false;
    // From here on the point is relative to the picture's top-left and known to lie inside it, so
    // GetPixel on the picture stays within bounds.
    const int lx = point.x - r.left, ly = point.y - r.top;
    if (d.mask) {
        // A mask smaller than its picture says nothing about the rest of the picture.
        if (lx >= d.mask->GetWidth() || ly >= d.mask->GetHeight())
            return false;
        const Lark::Color c = d.mask->GetPixel(lx, ly);
        // Black misses and any other colour hits; the mask's alpha plays no part.
        return c.mRed != 0 || c.mGreen != 0 || c.mBlue != 0;
    }
    // Without a mask, faint pixels such as soft edges miss: an alpha of 99 is a miss and 100 a
    // hit.
    return d.picture->GetPixel(lx, ly).mAlpha >= 100;
}

ExpeditionItemProperty::~ExpeditionItemProperty() = default;

std::shared_ptr<ExpeditionItemProperty> ExpeditionItemProperty::create() {
    return std::make_shared<ExpeditionItemProperty>();
}

std::shared_ptr<ExpeditionItemProperty> ExpeditionItemProperty::create(const core::ExpeditionItem& item) {
    auto property = create();
    // The descriptor's visible flag becomes the enabled flag here.
    property->set_enabled(item.visible());
    property->set_transparent(item.transparent());
    return property;
}

std::shared_ptr<ItemVisualProperty> load_item_visual(const core::ItemDescriptor& item) {
    auto visual = load_visual(item.descriptor_id(), "Gui/Items");
    visual->set_depth(0);
    return visual;
}

std::shared_ptr<ItemVisualProperty> load_expedition_item_visual(const core::ExpeditionDescriptor& expedition,
                                                                const core::ExpeditionItem& item) {
    auto visual = load_visual(item.file_name(), "Gui/Expedition-Items/" + expedition.descriptor_id());
    // The level from the expedition's data serves as the depth, so it decides which of the
    // overlapping items is drawn later by a renderer that sorts by ascending depth.
    visual->set_depth(item.level());
    return visual;
}

std::shared_ptr<ItemVisualProperty> load_active_item_visual(const core::ExpeditionItem& item) {
    // No depth is set here or for toolbar items, so both keep the lowest value until someone
    // assigns one.
    return load_visual(item.file_name(), "Gui/Expedition-Active-Items");
}

std::shared_ptr<ItemVisualProperty> load_toolbar_item_visual(const core::ExpeditionItem& item) {
    return load_visual(item.file_name(), "Gui/Expedition-Toolbar-Items");
}

}  // namespace ostra::varnwick::gui
