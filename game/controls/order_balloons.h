// The contents of the shop scene's speech balloons. CustomerOrderTooltipControl shows the open
// requests of a customer's order at the trade desk: as text lines (orders by prediction, tag or
// request), as one counted line (by count) or as item pictures (by item image), the request that
// the hovered item answers highlighted and unreachable ones crossed out. SubjectItemsTooltipControl
// stacks the pictures of the items the seller or an assistant carries. Both rebuild themselves
// when what they show changes and then call their resize handler, so the owner can fit its
// balloon (a Tooltip) around them.
//
//     auto order = boost::make_shared<CustomerOrderTooltipControl>("root/game/customer-order-balloon");
//     order->set_customer(customer);
//     balloon->set_content(order);
//     order->update(dt);   // every update step
//
// Configuration (application, integers): "game/@assistant_items_min_balloon_lx", the narrowest
// content (narrower content is centred in it), and "game/@assistant_items_max_image_ly", the
// tallest carried-item picture. Skin keys below the style path (language skin):
// "/request-string", "/active-request-string", "/unreachable-request-string" (font at key +
// "/font", colour at the key) and the text "/@order_by_count_format" ("%request%", "%number%").
// Rebuild failures are runtime errors passed to the caller. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/control.h"

namespace Lark {
class Graphics;
class Image;
class MemoryImage;
}  // namespace Lark
namespace ostra::lark {
class BasicSpot;
class StringSpot;
}  // namespace ostra::lark
namespace ostra::varnwick::logic {
class Customer;
class Item;
class ItemHolder;
class CustomerRequest;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

// Where the game's controls find item pictures. by_path: a picture by its path relative to the
// data folder ("Gui/Items/" + id), empty when missing; default: the language skin's images.
// highlight: the picture with its green glow drawn over it (the glow centred, the picture at
// (4, 4)); default: an ItemVisualProperty's highlighted picture. highlighted_picture: a live
// item's highlighted picture; default: that of the item's visual property, empty without one. Tests and
// screens may install their own; an empty member keeps the default.
struct ItemPictureSource {
    std::function<boost::shared_ptr<Lark::Image>(const std::string& relative_path)> by_path;
    std::function<boost::shared_ptr<Lark::Image>(const boost::shared_ptr<Lark::Image>&)> highlight;
    std::function<boost::shared_ptr<Lark::Image>(const logic::Item&)> highlighted_picture;
};
void set_item_picture_source(ItemPictureSource source);
// Every member set (the defaults where none was installed).
const ItemPictureSource& item_picture_source();
// The failure of an item's picture the source does not have: an ostra::DataFileError naming the
// file as the game looks for it (the data folder, then the relative path), missing or there and
// not loading as the skins find it.
[[noreturn]] void throw_missing_item_picture(const std::string& relative_path, const std::string& item_id);

// The item answers the request: equal tag lists, or a single-tag request naming the item's id.
bool item_matches_request(const logic::Item& item, const logic::CustomerRequest& request);

// The picture at most 40 pixels high: a taller one is drawn stretched into a new image 40 high
// and width * (40 / height) wide (truncated); others are returned as they are.
boost::shared_ptr<Lark::Image> fit_order_picture(const boost::shared_ptr<Lark::Image>& picture);
// A copy of the picture with a red cross corner to corner.
boost::shared_ptr<Lark::MemoryImage> crossed_picture(const Lark::Image& picture);

// Request states of an order: open, satisfied (holds its item), unreachable.
enum RequestState { kRequestOpen = 0, kRequestSatisfied = 1, kRequestUnreachable = 2 };

// The text line of a request in the given state, at (0, 0) and sized to its text. Styled from
// style path + "/active-request-string" when the hovered item answers it; else an unreachable
// request gets a CrossedStringSpot from "/unreachable-request-string" (its "/cross-image" over
// the text); else "/request-string". The text is the pack's request text, or the tags joined by
// ", ".
boost::shared_ptr<ostra::lark::StringSpot> request_text_spot(const std::string& style_path,
                                                             const logic::CustomerRequest& request, int state,
                                                             bool answered_by_hovered_item);

class CustomerOrderTooltipControl : public ostra::lark::Control {
public:
    explicit CustomerOrderTooltipControl(const std::string& style_path);
    ~CustomerOrderTooltipControl() override;

    // Draws the spots while the customer exists.
    void on_draw(Lark::Graphics* g) override;

    // Shows the customer's order (no resize call). Fails with "Attempt to create customer's
    // order with empty requests" or, for a by-image request without exactly one tag, "Invalid
    // request tags for order by image".
    void set_customer(const std::weak_ptr<logic::Customer>& customer);
    void set_resize_handler(std::function<void()> handler);
    // Rebuilds when the number of open requests changed.
    void update(float dt);
    void set_active_item(const std::weak_ptr<logic::Item>& item);
    void clear_active_item();

    // What is shown now, in drawing order.
    unsigned spots_count() const;
    const ostra::lark::BasicSpot& spot(unsigned index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class SubjectItemsTooltipControl : public ostra::lark::Control {
public:
    // The holder (the seller's or an assistant's hands) must outlive the control.
    SubjectItemsTooltipControl(logic::ItemHolder& holder, const std::string& style_path);
    ~SubjectItemsTooltipControl() override;

    void on_draw(Lark::Graphics* g) override;
    void set_resize_handler(std::function<void()> handler);
    // Rebuilds when the holder's items changed.
    void update(float dt);

    unsigned spots_count() const;
    const ostra::lark::BasicSpot& spot(unsigned index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Makes the scene's character balloons show SubjectItemsTooltipControl (installs the subject
// renderer's content factory).
void install_subject_items_balloons();

}  // namespace ostra::varnwick::gui
