/*
 * Builds balloon contents as lists of positioned spots that the controls only draw. Both controls
 * follow one pattern: a hidden Impl clears its spots, creates new ones from the live order or
 * carried items, and sets the control's dimensions to fit them. Their update methods compare a
 * cheap number, the count of open requests or the items' revision, with the one last seen, and
 * rebuild only on a difference; the resize handler runs after the rebuild, when the new dimensions
 * can be read. Pictures come through one replaceable source shared by the whole program, which
 * falls back to skins and visual properties.
 */
#include "game/controls/order_balloons.h"

#include <algorithm>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "base/foundation/exception.h"
#include "base/foundation/text.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/controls/internal.h"
#include "game/logic/customer.h"
#include "game/logic/items.h"
#include "game/logic/order.h"
#include "game/logic/subject.h"
#include "game/scene/item_visual.h"
#include "game/scene/scene_spots.h"
#include "game/scene/skins.h"
#include "game/scene/subject_renderer.h"

namespace ostra::varnwick::gui {

namespace {

// Pixels. Only pictures above this height are scaled; lower ones are not enlarged.
constexpr int kOrderPictureHeight = 40;

// The picture's pixels as 0xAARRGGBB words: its own for a memory image, else drawn into one.
boost::shared_ptr<Lark::MemoryImage> memory_copy(const Lark::Image& picture) {
    // Either branch gives a new image object, because crossed_picture draws on the result and the
    // caller's picture is const.
    if (auto* memory = dynamic_cast<const Lark::MemoryImage*>(&picture))
        return boost::make_shared<Lark::MemoryImage>(*memory);
    auto copy = boost::make_shared<Lark::MemoryImage>();
    copy->Create(picture.GetWidth(), picture.GetHeight());
    Lark::Graphics g(copy.get());
    g.DrawImage(const_cast<Lark::Image*>(&picture), 0, 0);
    return copy;
}

// A new image w x h with the picture drawn stretched into it.
boost::shared_ptr<Lark::MemoryImage> stretched(const boost::shared_ptr<Lark::Image>& picture, int width,
                                               int height) {
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->Create(width, height);
    Lark::Graphics g(image.get());
    g.DrawImage(picture, 0, 0, width, height);
    return image;
}

// What was last handed to set_item_picture_source, gaps included. Keeping it apart from the
// effective source lets complete_source tell an installed member from a default it filled in
// earlier.
ItemPictureSource& installed_source() {
    static ItemPictureSource source;
    return source;
}

// What readers get. item_picture_source returns a reference to this one object, so a reference
// kept by a caller shows a source installed later.
ItemPictureSource& effective_source() {
    static ItemPictureSource source;
    return source;
}

// Starts again from the installed source and fills only its empty members, so running it twice
// gives the same result as running it once.
void complete_source() {
    ItemPictureSource& s = effective_source();
    s = installed_source();
    if (!s.by_path)
        s.by_path = [](const std::string& path) {
            // Without a language skin the lookup gives an empty picture instead of failing; the
            // caller decides whether that is an error.
            ostra::lark::Skin* skin = ostra::lark::Skin::language_skin();
            return skin ? skin->get_image(ostra::lark::Skin::data_folder() + path)
                        : boost::shared_ptr<Lark::Image>();
        };
    if (!s.highlight)
        s.highlight = [](const boost::shared_ptr<Lark::Image>& picture) -> boost::shared_ptr<Lark::Image> {
            if (!picture)
                return {};
            // A temporary visual property is made around the bare picture just to have it produce
            // the highlighted one.
            return ItemVisualProperty(picture).highlighted_picture();
        };
    if (!s.highlighted_picture)
        s.highlighted_picture = [](const logic::Item& item) -> boost::shared_ptr<Lark::Image> {
            const auto visual = item.property<ItemVisualProperty>();
            if (!visual)
                return {};
            return visual->highlighted_picture();
        };
}

// Its constructor lets a function-local static run complete_source exactly once.
struct SourceInit {
    SourceInit() { complete_source(); }
};

}  // namespace

// Lets the skin report the failure first, since it knows the precise cause. The throw at the end
// is reached when there is no language skin or when required_image returns after all, so the
// function keeps its promise not to return.
void throw_missing_item_picture(const std::string& relative_path, const std::string& item_id) {
    const std::string file = ostra::lark::Skin::data_folder() + relative_path;
    const std::string what = "the item " + item_id;
    // The skins tell a missing file from one that does not load, and throw for either.
    if (ostra::lark::Skin* skin = ostra::lark::Skin::language_skin())
        skin->required_image(file, what);
    OSTRA_THROW_DATA_FILE("The picture of " + what + " (" + file + ") does not load", file);
}

// Replaces the whole earlier source and does not merge with it: installing one with only by_path
// set puts highlight and highlighted_picture back to their defaults.
void set_item_picture_source(ItemPictureSource source) {
    installed_source() = std::move(source);
    complete_source();
}

const ItemPictureSource& item_picture_source() {
    // Fills the defaults on the first call, for the case that no source was ever installed. If one
    // was, complete_source starts from it again and nothing is lost.
    static SourceInit init;
    return effective_source();
}

// An item with id "pie" and the tags "food" and "sweet" answers a request for both tags and a
// request for "pie" alone, but not one for "food" alone: a partial overlap of tags does not count.
bool item_matches_request(const logic::Item& item, const logic::CustomerRequest& request) {
    if (item.tags() == request.tags())
        return true;
    // The size test comes first because it also keeps begin() from being dereferenced on an empty
    // tag list.
    return request.tags().size() == 1 && *request.tags().begin() == item.id();
}

// The picture must not be null. A picture 100 wide and 64 high gets the scale 40 / 64 = 0.625 and
// becomes 62 x 40, as 62.5 is truncated. Only the height is limited, so a low but very wide
// picture stays as it is. Returning the same pointer when nothing changed lets picture_spot see
// whether a new image was made.
boost::shared_ptr<Lark::Image> fit_order_picture(const boost::shared_ptr<Lark::Image>& picture) {
    const int height = picture->GetHeight();
    if (height <= kOrderPictureHeight)
        return picture;
    const float scale = static_cast<float>(kOrderPictureHeight) / static_cast<float>(height);
    const int width = static_cast<int>(static_cast<float>(picture->GetWidth()) * scale);
    return stretched(picture, width, kOrderPictureHeight);
}

boost::shared_ptr<Lark::MemoryImage> crossed_picture(const Lark::Image& picture) {
    auto copy = memory_copy(picture);
    // Coordinates of the last column and row: in a 30 x 40 picture the lines run between (0, 0)
    // and (29, 39) and between (29, 0) and (0, 39).
    const double r = copy->GetWidth() - 1, b = copy->GetHeight() - 1;
    const Lark::Color red(255, 0, 0);
    copy->DrawLine(0, 0, r, b, red, 0);
    copy->DrawLine(r, 0, 0, b, red, 0);
    return copy;
}

// ---- CustomerOrderTooltipControl ---------------------------------------------------------------

boost::shared_ptr<ostra::lark::StringSpot> request_text_spot(const std::string& style_path,
                                                             const logic::CustomerRequest& request, int state,
                                                             bool answered_by_hovered_item) {
    boost::shared_ptr<ostra::lark::StringSpot> spot;
    // A match with the hovered item wins over the unreachable state, so such a line is shown in
    // the active style and without a cross.
    if (!answered_by_hovered_item && state == kRequestUnreachable) {
        spot = boost::make_shared<CrossedStringSpot>(style_path + "/unreachable-request-string");
    } else {
        const std::string key =
            style_path + (answered_by_hovered_item ? "/active-request-string" : "/request-string");
        ostra::lark::Skin& skin = language_skin();
        spot = boost::make_shared<ostra::lark::StringSpot>();
        spot->set_font(skin.font_at_path(key + "/font"));
        spot->set_color(skin.color(key));
    }
    spot->set_position({0, 0});
    // A request with the text "bread" and the number 2 looks up
    // "root/pack-requests/bread/request-2/@text".
    const std::string key =
        "root/pack-requests/" + request.text() + "/request-" + std::to_string(request.number()) + "/@text";
    if (ostra::lark::Skin::text_exists(key)) {
        spot->set_text(ostra::lark::Skin::text(key));
    } else {
        // No text is defined for this request, so the player sees its joined tags, widened because
        // the spot takes wide text.
        std::wstring wide;
        const std::string tags = request.tags().to_string();
        ostra::wide_from_narrow(tags.data(), tags.size(), wide);
        spot->set_text(wide);
    }
    // Has to follow set_text: text_lines and counted_line lay out by these dimensions.
    spot->set_dimensions(spot->get_text_size());
    return spot;
}

// The customer and the hovered item are held weakly, so a balloon keeps neither alive; each use
// locks them again and copes with their being gone.
struct CustomerOrderTooltipControl::Impl {
    // Back pointer to the control that owns this Impl, used to set its dimensions after a build.
    CustomerOrderTooltipControl* owner;
    std::string style_path;
    std::function<void()> resize;
    std::weak_ptr<logic::Customer> customer;
    // The open requests counted by the last update. It starts at 0 and set_customer leaves it
    // alone, so the first update for an order with open requests rebuilds and reports the size
    // through the resize handler.
    int open_count = 0;
    std::vector<boost::shared_ptr<ostra::lark::BasicSpot>> spots;
    // Holds the scaled and crossed pictures made for the current spots; cleared together with
    // them. Pictures shown just as the source gave them are not listed.
    std::vector<boost::shared_ptr<Lark::Image>> images;
    std::weak_ptr<logic::Item> active_item;

    // With no hovered item, or one that has been destroyed, no request matches.
    bool active_matches(const logic::CustomerRequest& request) const {
        const auto item = active_item.lock();
        return item && item_matches_request(*item, request);
    }

    boost::shared_ptr<ostra::lark::StringSpot> text_spot(const logic::CustomerRequest& request) const {
        return request_text_spot(style_path, request, request.satisfied(), active_matches(request));
    }

    // Picks the picture, fits its height, then crosses it if needed. Throws unless the request has
    // exactly one tag, because that tag serves as the file name.
    boost::shared_ptr<ostra::lark::ImageSpot> picture_spot(const logic::CustomerRequest& request) {
        if (request.tags().size() != 1)
            OSTRA_THROW_RUNTIME("Invalid request tags for order by image");
        const ItemPictureSource& source = item_picture_source();
        boost::shared_ptr<Lark::Image> picture;
        if (const auto item = active_item.lock(); item && item_matches_request(*item, request))
            picture = source.highlighted_picture(*item);
        // Reached without a picture when the hovered item does not answer the request or has no
        // highlighted picture; the plain file is used then, and only its absence is an error.
        if (!picture) {
            const std::string& tag = *request.tags().begin();
            picture = source.by_path("Gui/Items/" + tag);
            if (!picture)
                throw_missing_item_picture("Gui/Items/" + tag, tag);
        }
        boost::shared_ptr<Lark::Image> shown = fit_order_picture(picture);
        if (shown != picture)
            images.push_back(shown);
        // Crossing comes after scaling, so the lines reach the corners of the picture at its shown
        // size. The state alone decides here: a highlighted picture is crossed as well.
        if (request.satisfied() == kRequestUnreachable) {
            shown = crossed_picture(*shown);
            images.push_back(shown);
        }
        auto spot = boost::make_shared<ostra::lark::ImageSpot>();
        spot->set_image(shown);
        spot->set_dimensions({shown->GetWidth(), shown->GetHeight()});
        return spot;
    }

    // Clears first, so when the customer is gone nothing of the old order stays. In that case the
    // control's dimensions are left unchanged.
    void create() {
        spots.clear();
        images.clear();
        const auto who = customer.lock();
        if (!who)
            return;
        const logic::CustomerOrder& order = who->order();
        // Also protects counted_line, which dereferences the first request without a check.
        if (order.empty())
            OSTRA_THROW_RUNTIME("Attempt to create customer's order with empty requests");
        switch (order.kind()) {
            case logic::kOrderByCount:
                counted_line(order);
                break;
            case logic::kOrderByItemImage:
                pictures(order);
                break;
            case logic::kOrderByPrediction:
            case logic::kOrderByTag:
            case logic::kOrderByRequest:
                text_lines(order);
                break;
            default:
                break;
        }
    }

    // Stacks one line per request that is not satisfied, and satisfied ones leave no gap. Two open
    // lines, each 20 high, stand at y 0 and 20 and make the control 40 high and as wide as the
    // wider one.
    void text_lines(const logic::CustomerOrder& order) {
        int width = 0, y = 0;
        for (auto it = order.requests_begin(); it != order.requests_end(); ++it) {
            if (it->satisfied() == 1)
                continue;
            auto spot = text_spot(*it);
            spot->set_position({0, y});
            width = std::max(width, spot->get_dimensions().width);
            y += spot->get_dimensions().height;
            spots.push_back(spot);
        }
        owner->set_dimensions({width, y});
    }

    // The first request's text stands for the whole order. With 5 requests of which 2 are
    // satisfied, "%number%" becomes 3; once all are satisfied the plain text is shown without a
    // count.
    void counted_line(const logic::CustomerOrder& order) {
        auto spot = text_spot(*order.requests_begin());
        const unsigned total = order.requests_number(), satisfied = order.satisfied_number();
        if (total != satisfied) {
            ostra::WideSubstitutions values;
            // The spot's own text goes into the values before set_text replaces it with the
            // formatted line.
            values.set(L"%request%", spot->text());
            values.set(L"%number%", total - satisfied);
            spot->set_text(ostra::lark::Skin::formatted_text(style_path + "/@order_by_count_format", values));
            // The spot was sized for the bare request text and must be measured again for the
            // longer line.
            spot->set_dimensions(spot->get_text_size());
        }
        spots.push_back(spot);
        owner->set_dimensions(spot->get_dimensions());
    }

    // Sets the pictures side by side from the left, all with their tops at y 0, skipping satisfied
    // requests.
    void pictures(const logic::CustomerOrder& order) {
        int x = 0, tallest = 0;
        for (auto it = order.requests_begin(); it != order.requests_end(); ++it) {
            if (it->satisfied() == 1)
                continue;
            auto spot = picture_spot(*it);
            spot->set_position({x, 0});
            x += spot->get_dimensions().width;
            tallest = std::max(tallest, spot->get_dimensions().height);
            spots.push_back(spot);
        }
        // A row 60 wide with a minimum of 100 moves right by (100 - 60) / 2 = 20, and the control
        // becomes 100 wide. With the default 0 nothing moves.
        const int minimum = controls_detail::config_int("game/@assistant_items_min_balloon_lx", 0);
        if (x < minimum)
            for (auto& spot : spots)
                spot->set_position({spot->position().x + (minimum - x) / 2, spot->position().y});
        owner->set_dimensions({std::max(x, minimum), tallest});
    }

    // The common path for a changed count and a changed hovered item. The handler comes last
    // because the owner reads the dimensions that create has just set. With the customer gone,
    // neither step runs.
    void rebuild_and_resize() {
        if (customer.expired())
            return;
        create();
        if (resize)
            resize();
    }
};

CustomerOrderTooltipControl::CustomerOrderTooltipControl(const std::string& style_path)
    : impl_(new Impl{this, style_path, {}, {}, 0, {}, {}, {}}) {}

CustomerOrderTooltipControl::~CustomerOrderTooltipControl() = default;

// Spots from the last build may still be stored after the customer has gone, so the check is made
// at drawing time.
void CustomerOrderTooltipControl::on_draw(Lark::Graphics* g) {
    if (impl_->customer.expired())
        return;
    for (auto& spot : impl_->spots)
        spot->draw(g);
}

// Builds at once, so a failure reaches the caller here, with the new customer already stored. A
// hovered item set earlier stays and is matched against the new order.
void CustomerOrderTooltipControl::set_customer(const std::weak_ptr<logic::Customer>& customer) {
    impl_->spots.clear();
    impl_->images.clear();
    impl_->customer = customer;
    impl_->create();
}

void CustomerOrderTooltipControl::set_resize_handler(std::function<void()> handler) {
    impl_->resize = std::move(handler);
}

void CustomerOrderTooltipControl::update(float) {
    const auto who = impl_->customer.lock();
    if (!who)
        return;
    const int open = static_cast<int>(who->order().unsatisfied_number());
    if (open != impl_->open_count) {
        impl_->open_count = open;
        impl_->rebuild_and_resize();
    }
}

// Rebuilds and calls the resize handler on each call, even for the item already set.
void CustomerOrderTooltipControl::set_active_item(const std::weak_ptr<logic::Item>& item) {
    impl_->active_item = item;
    impl_->rebuild_and_resize();
}

void CustomerOrderTooltipControl::clear_active_item() {
    impl_->active_item.reset();
    impl_->rebuild_and_resize();
}

unsigned CustomerOrderTooltipControl::spots_count() const {
    return static_cast<unsigned>(impl_->spots.size());
}

// An index out of range throws std::out_of_range. The next rebuild drops the spots, so the
// reference should not be kept across one.
const ostra::lark::BasicSpot& CustomerOrderTooltipControl::spot(unsigned index) const {
    return *impl_->spots.at(index);
}

// ---- SubjectItemsTooltipControl ----------------------------------------------------------------

struct SubjectItemsTooltipControl::Impl {
    SubjectItemsTooltipControl* owner;
    // Not owned, and read again at every update.
    logic::ItemHolder* holder;
    std::string style_path;
    std::vector<boost::shared_ptr<Lark::Image>> images;
    std::vector<boost::shared_ptr<ostra::lark::ImageSpot>> spots;
    // The revision of the holder's items that the current spots were built from.
    unsigned revision = 0;
    std::function<void()> resize;

    void create() {
        spots.clear();
        images.clear();
        // 0, also the value when the setting is absent, means no height limit.
        const int max_height = controls_detail::config_int("game/@assistant_items_max_image_ly", 0);
        int widest = 0, y = 0;
        for (const auto& item : holder->items()) {
            const auto visual = item->property<ItemVisualProperty>();
            // An item without a visual property or a picture is left out and takes up no room in
            // the stack.
            if (!visual || !visual->picture())
                continue;
            boost::shared_ptr<Lark::Image> picture = visual->picture();
            const int h = picture->GetHeight();
            if (max_height > 0 && h > max_height) {
                // A picture 55 wide and 100 high with a limit of 40 gives k = 2.5 and is drawn 22
                // x 40, keeping its proportions.
                const float k = static_cast<float>(h) / static_cast<float>(max_height);
                picture = stretched(picture, static_cast<int>(static_cast<float>(picture->GetWidth()) / k),
                                    max_height);
                images.push_back(picture);
            }
            auto spot = boost::make_shared<ostra::lark::ImageSpot>();
            spot->set_image(picture);
            spot->set_dimensions({picture->GetWidth(), picture->GetHeight()});
            spot->set_position({0, y});
            y += picture->GetHeight();
            widest = std::max(widest, picture->GetWidth());
            spots.push_back(spot);
        }
        const int minimum = controls_detail::config_int("game/@assistant_items_min_balloon_lx", 0);
        if (widest < minimum)
            for (auto& spot : spots)
                spot->set_position({spot->position().x + (minimum - widest) / 2, spot->position().y});
        // With no items to show, the control is still the minimum width, but 0 high.
        owner->set_dimensions({std::max(widest, minimum), y});
    }
};

// No resize handler can be set yet, so the owner reads the first dimensions itself after
// construction.
SubjectItemsTooltipControl::SubjectItemsTooltipControl(logic::ItemHolder& holder,
                                                       const std::string& style_path)
    : impl_(new Impl{this, &holder, style_path, {}, {}, 0, {}}) {
    // The items carried already are shown at once, not only after the next change.
    impl_->revision = holder.items().revision();
    impl_->create();
}

SubjectItemsTooltipControl::~SubjectItemsTooltipControl() = default;

void SubjectItemsTooltipControl::on_draw(Lark::Graphics* g) {
    for (auto& spot : impl_->spots)
        spot->draw(g);
}

void SubjectItemsTooltipControl::set_resize_handler(std::function<void()> handler) {
    impl_->resize = std::move(handler);
}

// The new revision is stored only after the build: if create throws, the next update tries again.
// The handler runs last, when both the spots and the dimensions are new.
void SubjectItemsTooltipControl::update(float) {
    const unsigned revision = impl_->holder->items().revision();
    if (revision == impl_->revision)
        return;
    impl_->create();
    impl_->revision = revision;
    if (impl_->resize)
        impl_->resize();
}

unsigned SubjectItemsTooltipControl::spots_count() const {
    return static_cast<unsigned>(impl_->spots.size());
}

const ostra::lark::BasicSpot& SubjectItemsTooltipControl::spot(unsigned index) const {
    return *impl_->spots.at(index);
}

void install_subject_items_balloons() {
    set_subject_balloon_content_factory(
        [](const std::shared_ptr<logic::Subject>& subject, std::function<void()> changed) {
            auto list = boost::make_shared<SubjectItemsTooltipControl>(*subject, std::string());
            list->set_resize_handler(changed);
            SubjectBalloonContent content;
            content.control = list;
            // The list reads the subject's hands: once the subject is gone it is not updated
            // again (holding the subject would keep its renderer from ever finishing).
            std::weak_ptr<logic::Subject> weak = subject;
            // Weak, so that the update function does not by itself keep the control alive.
            boost::weak_ptr<SubjectItemsTooltipControl> weak_list = list;
            content.update = [weak, weak_list](float dt) {
                const auto alive = weak.lock();
                const auto shown = weak_list.lock();
                // Both locks are held during the call, so neither the subject nor the list can be
                // destroyed in the middle of it.
                if (alive && shown)
                    shown->update(dt);
            };
            return content;
        });
}

}  // namespace ostra::varnwick::gui
