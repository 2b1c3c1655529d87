/*
 * Sizes a control around its content and draws a frame behind it, cut from one image into nine
 * pieces. Skin properties write borders and paddings and raise flags, which on_draw settles in
 * order: rebuild the piece objects, lay out around changed content, place the pieces for the
 * resulting size, render. Borders stay those of the unmirrored image because mirroring is one
 * transform over the finished frame, while paddings are swapped to match the sides seen on screen.
 * TextTooltip supplies a wrapped text as content and replaces the layout step with one that
 * measures the text and adds margins.
 */
#include "framework/gui/tooltip.h"

#include <algorithm>
#include <array>

#include "base/foundation/profiler.h"
#include "base/properties/value_updater.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/math3d.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"

namespace ostra::lark {

namespace {

// The values index pieces, places, kPieceNames and the frame's object list alike, so a reordered
// or added piece must be changed in the name table too. kPieceCount stays last because it sizes
// the arrays.
enum Piece {
    kLeft,
    kTop,
    kRight,
    kBottom,
    kCenter,
    kLeftTop,
    kRightTop,
    kLeftBottom,
    kRightBottom,
    kPieceCount
};

// The frame animation's objects, one per piece, in piece order.
const char* const kPieceNames[kPieceCount] = {"left",     "top",       "right",       "bottom",      "center",
                                              "left_top", "right_top", "left_bottom", "right_bottom"};

// A piece's part of the frame image in image pixels, measured from the top left with y pointing
// down.
struct FloatRect4 {
    float x = 0, y = 0, w = 0, h = 0;
};

// The piece's place on the tooltip: its centre and its scale.
struct PiecePlace {
    // In tooltip pixels from its top left corner, y pointing down. A scale of 1 keeps the piece at
    // its size in the image.
    float cx = 0, cy = 0, sx = 1, sy = 1;
};

// A textured quad of the piece's size centred on the object's origin, showing the piece's part
// of the frame image in the material's opaque white. The vertices carry no colour of their own
// (a white one would tint the texture a second time). Mirroring turns the triangles over, so
// both sides draw.
std::shared_ptr<a3d::Object> tooltip_piece_object(const char* name, const FloatRect4& piece,
                                                  const boost::shared_ptr<Lark::Image>& image) {
    auto object = std::make_shared<a3d::Object>();
    object->set_name(name);
    object->set_type(0);
    a3d::Material& material = object->material;
    material.red = material.green = material.blue = material.color_alpha = 255;
    material.alpha = 1.0f;
    material.two_sided = true;
    material.map.image = image;
    // The image must not be null here; build_frame returns before the pieces are made when there
    // is none. Texture coordinates are fractions of the whole image: in an image 40 wide, a piece
    // at x 10 with width 20 runs from u 0.25 to 0.75.
    const float iw = static_cast<float>(image->GetWidth()), ih = static_cast<float>(image->GetHeight());
    const float u0 = piece.x / iw, v0 = piece.y / ih, u1 = (piece.x + piece.w) / iw,
                v1 = (piece.y + piece.h) / ih;
    const float hw = piece.w / 2, hh = piece.h / 2;
    // The object's scale turns y over and the animation's y axis points up: model y = -hh lands
    // on the piece's top edge.
    object->mesh.vertices = {
        {-hw, -hh, 0, u0, v0, 0}, {hw, -hh, 0, u1, v0, 0}, {-hw, hh, 0, u0, v1, 0}, {hw, hh, 0, u1, v1, 0}};
    // Two triangles that share the diagonal from the bottom left vertex (2) to the top right one
    // (1).
    object->mesh.indices = {0, 1, 2, 2, 1, 3};
    return object;
}

// A tooltip that is not yet in a widget tree has no manager, which is the case while its
// constructor measures the text, so the global host stands in.
Lark::WidgetHost* tooltip_host_of(Control& control) {
    Lark::WidgetManager* manager = control.widget()->mManager;
    return manager ? manager->GetHost() : Lark::GetWidgetHost();
}

// The static text content of a text tooltip: a control drawing a text spot.
class TooltipText : public Control {
public:
    void on_draw(Lark::Graphics* g) override { spot.draw(g); }
    void on_resized() override { spot.set_dimensions(get_dimensions()); }
    // The caller first sets the control to the width to wrap at. The spot takes that size, fits
    // itself to the text, and the control then takes over the result, so both end with the same
    // dimensions.
    void fit_to_text() {
        spot.set_dimensions(get_dimensions());
        spot.fit_to_text();
        set_dimensions(spot.get_dimensions());
    }
    TextSpot spot;
};

}  // namespace

// The frame's geometry and the flags that defer work to the next draw. The property updaters
// capture this object's address, so it must stay where it is; the tooltip holds it by unique_ptr.
struct Tooltip::Impl {
    explicit Impl(Tooltip* owner) : owner(owner) {}

    Tooltip* owner;
    float border[4] = {0, 0, 0, 0};  // left, top, right, bottom
    // Sides as they appear on screen, so these are swapped when the tooltip is mirrored; border is
    // not.
    int padding[4] = {0, 0, 0, 0};
    boost::shared_ptr<Lark::Image> frame_image;
    boost::shared_ptr<Control> content;
    std::string skin_path;
    bool mirror_h = false, mirror_v = false;
    std::array<FloatRect4, kPieceCount> pieces;
    std::array<PiecePlace, kPieceCount> places;
    a3d::Matrix4 frame_transform = a3d::identity_matrix();
    // frame_dirty means the piece objects must be cut again from the image, pieces_dirty that they
    // must be placed again for the tooltip's size, and content_changed that the layout must run.
    // Cutting the pieces sets pieces_dirty, because new objects have no place yet.
    bool pieces_dirty = true, frame_dirty = true, content_changed = true;
    // The nine piece objects in piece order; empty until the frame is built.
    std::shared_ptr<a3d::Animation> frame;
    // Declared last and therefore destroyed first, before the fields their updaters write to.
    std::unique_ptr<LarkPropertyHolder> border_holder, padding_holder;

    // The padding side a property names: the sides of the unmirrored frame image.
    int padding_side(int side) const {
        // Swaps left (0) with right (2): when mirrored, a live edit of the "left" padding lands in
        // padding[2], where mirror_horizontally moved the old value.
        if (mirror_h && (side == 0 || side == 2))
            return 2 - side;
        // The same for top (1) and bottom (3), whose indices add up to 4.
        if (mirror_v && (side == 1 || side == 3))
            return 4 - side;
        return side;
    }

    void read_skin(const std::string& path, const std::string& manager_id) {
        skin_path = path;
        border_holder = std::make_unique<LarkPropertyHolder>(path + "/border", manager_id);
        padding_holder = std::make_unique<LarkPropertyHolder>(path + "/padding", manager_id);
        static const char* const kSides[4] = {"left", "top", "right", "bottom"};
        for (int side = 0; side < 4; ++side) {
            border_holder->float_property(
                kSides[side], 0.0f, properties::make_property_value_updater<float>([this, side](float v) {
                    border[side] = v;
                    // The cuts in the image depend on the border, so a new width needs new piece
                    // objects and not just new places.
                    frame_dirty = true;
                }));
        }
        for (int side = 0; side < 4; ++side) {
            // A padding the skin does not give defaults to the border rounded to the nearest
            // pixel, 7.6 giving 8. That is why the borders are registered before the paddings.
            padding_holder->int_property(kSides[side], static_cast<int>(border[side] + 0.5f),
                                         properties::make_property_value_updater<int>([this, side](int v) {
                                             padding[padding_side(side)] = v;
                                             content_changed = true;
                                         }));
        }
        if (Skin* skin = Skin::common_skin()) {
            if (boost::shared_ptr<Lark::Image> resource = skin->image_resource(path)) {
                boost::shared_ptr<Lark::Image> view(new Lark::Image());
                // The frame uses a view that covers the whole resource, not the resource object
                // itself.
                view->SetParent(resource, Lark::Rect(0, 0, resource->GetWidth(), resource->GetHeight()));
                frame_image = view;
            }
        }
        if (frame_dirty)
            build_frame();
    }

    // Cuts the image along the four border lines. In an image of 30 by 20 with borders 10, 5, 8, 5
    // (left, top, right, bottom) the centre piece is 12 by 10 at (10, 5) and the right column
    // starts at x 22. Without an image the frame is dropped and frame_dirty is left as it was.
    void build_frame() {
        if (!frame_image) {
            frame.reset();
            return;
        }
        const float W = static_cast<float>(frame_image->GetWidth()),
                    H = static_cast<float>(frame_image->GetHeight());
        const float L = border[0], T = border[1], R = border[2], B = border[3];
        pieces[kLeftTop] = {0, 0, L, T};
        pieces[kTop] = {L, 0, W - L - R, T};
        pieces[kRightTop] = {W - R, 0, R, T};
        pieces[kLeft] = {0, T, L, H - T - B};
        pieces[kCenter] = {L, T, W - L - R, H - T - B};
        pieces[kRight] = {W - R, T, R, H - T - B};
        pieces[kLeftBottom] = {0, H - B, L, B};
        pieces[kBottom] = {L, H - B, W - L - R, B};
        pieces[kRightBottom] = {W - R, H - B, R, B};
        frame = std::make_shared<a3d::Animation>();
        for (int i = 0; i < kPieceCount; ++i)
            frame->objects.push_back(tooltip_piece_object(kPieceNames[i], pieces[i], frame_image));
        frame_dirty = false;
        pieces_dirty = true;
    }

    // Computes each piece's centre and scale for a tooltip of W by H: corners keep their size,
    // edges stretch along their side, and the centre stretches both ways. Mirroring is ignored
    // here. Needs a built frame whose pieces were cut with the current borders, so on_draw
    // rebuilds a dirty frame first.
    void place_pieces(float W, float H) {
        const float L = border[0], T = border[1], R = border[2], B = border[3];
        auto pw = [&](Piece p) { return pieces[p].w; };
        auto ph = [&](Piece p) { return pieces[p].h; };
        // A piece without width or height, as a zero border gives, gets scale 0 instead of a
        // division by zero.
        auto ratio = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
        places[kLeftTop] = {pw(kLeftTop) / 2, ph(kLeftTop) / 2, 1, 1};
        places[kRightTop] = {W - pw(kRightTop) / 2, ph(kRightTop) / 2, 1, 1};
        places[kLeftBottom] = {pw(kLeftBottom) / 2, H - ph(kLeftBottom) / 2, 1, 1};
        // Uses the sizes of the neighbouring corners, which match: both right corners are R wide
        // and both bottom corners B high.
        places[kRightBottom] = {W - pw(kRightTop) + pw(kRightBottom) / 2,
                                H - ph(kLeftBottom) + ph(kRightBottom) / 2, 1, 1};
        const float middle_h = ratio(H - T - B, ph(kLeft));
        places[kLeft] = {pw(kLeft) * ratio(L, pw(kLeft)) / 2, T + ph(kLeft) * middle_h / 2,
                         ratio(L, pw(kLeft)), middle_h};
        const float right_sy = ratio(H - T - B, ph(kRight));
        places[kRight] = {W - R + pw(kRight) * ratio(R, pw(kRight)) / 2, T + ph(kRight) * right_sy / 2,
                          ratio(R, pw(kRight)), right_sy};
        // The top edge spans what the corners leave free. With W 100, borders 10 and 8, and a
        // piece 12 wide, the scale is 82 / 12, about 6.83, and the centre lies at 10 + 82 / 2 =
        // 51.
        const float top_sx = ratio(W - L - R, pw(kTop));
        places[kTop] = {L + pw(kTop) * top_sx / 2, ph(kTop) * ratio(T, ph(kTop)) / 2, top_sx,
                        ratio(T, ph(kTop))};
        const float bottom_sx = ratio(W - L - R, pw(kBottom));
        places[kBottom] = {L + pw(kBottom) * bottom_sx / 2, H - B + ph(kBottom) * ratio(B, ph(kBottom)) / 2,
                           bottom_sx, ratio(B, ph(kBottom))};
        const float center_sx = ratio(W - L - R, pw(kCenter)), center_sy = ratio(H - T - B, ph(kCenter));
        places[kCenter] = {L + pw(kCenter) * center_sx / 2, T + ph(kCenter) * center_sy / 2, center_sx,
                           center_sy};
        // The animation's y axis points up.
        for (int i = 0; i < kPieceCount; ++i) {
            a3d::Object& object = *frame->objects[static_cast<std::size_t>(i)];
            // Both the position and the scale are negated in y. For a corner 10 high with its
            // centre at 5, the model's top edge y = -5 becomes +5 through the scale and 0 after
            // the move to -5, which is the tooltip's top.
            object.transformation.default_position = {places[i].cx, -places[i].cy, 0};
            object.transformation.default_scale = {places[i].sx, -places[i].sy, 1};
        }
        pieces_dirty = false;
        frame->refresh();
    }

    // Mirrors the frame about the tooltip's centre. The transform acts on projected points, which
    // already sit half a pixel up and to the left of the pixel edges they stand for; mirroring about
    // (W - 1) / 2 rather than W / 2 keeps a mirrored frame on the tooltip's own pixels.
    void update_frame_transform(float W, float H) {
        frame_transform = a3d::identity_matrix();
        if (!mirror_h && !mirror_v)
            return;
        const float cx = (W - 1) / 2, cy = (H - 1) / 2;
        // The factors apply from left to right: centre to the origin, mirror, and back. With W 100
        // the centre is 49.5, so the left edge at -0.5 goes to -50, 50 and then 99.5, exactly
        // where the right edge was.
        frame_transform = a3d::product(a3d::translation(-cx, -cy, 0),
                                       a3d::diagonal(mirror_h ? -1.0f : 1.0f, mirror_v ? -1.0f : 1.0f, 1, 1));
        frame_transform = a3d::product(frame_transform, a3d::translation(cx, cy, 0));
    }
};

// The frame is already built when this returns, provided the skin has an image for the path.
Tooltip::Tooltip(const std::string& skin_path, const std::string& property_manager_id)
    : impl_(std::make_unique<Impl>(this)) {
    impl_->read_skin(skin_path, property_manager_id);
    widget()->mHasAlpha = true;
}

Tooltip::Tooltip(const std::string& skin_path, const boost::shared_ptr<Control>& content,
                 const std::string& property_manager_id)
    : Tooltip(skin_path, property_manager_id) {
    set_content(content);
}

// The popup is removed only if it is this very tooltip, so another one being shown stays up.
Tooltip::~Tooltip() {
    if (Lark::WidgetManager* manager = widget()->mManager) {
        if (manager->mPopupWidget == widget())
            manager->RemovePopup();
    }
    // The content leaves the tree before the parts that hold it go.
    if (impl_->content)
        impl_->content->detach();
}

// Lays out at once instead of waiting for a draw, so the size can be used by a place_at that
// follows directly.
void Tooltip::set_content(const boost::shared_ptr<Control>& content) {
    if (content)
        add_child(content.get());
    impl_->content = content;
    layout();
}

Control* Tooltip::content() const noexcept {
    return impl_->content.get();
}

void Tooltip::set_frame_image(const boost::shared_ptr<Lark::Image>& image) {
    impl_->frame_image = image;
    impl_->build_frame();
}

// Toggles, so a second call restores the first state. The paddings change sides with the frame to
// keep the content over the same part of the image: 20 left and 5 right become 5 left and 20
// right.
void Tooltip::mirror_horizontally() {
    std::swap(impl_->padding[0], impl_->padding[2]);
    impl_->mirror_h = !impl_->mirror_h;
    impl_->pieces_dirty = true;
    if (impl_->content)
        layout();
}

void Tooltip::mirror_vertically() {
    std::swap(impl_->padding[1], impl_->padding[3]);
    impl_->mirror_v = !impl_->mirror_v;
    impl_->pieces_dirty = true;
    if (impl_->content)
        layout();
}

bool Tooltip::is_mirrored_horizontally() const noexcept {
    return impl_->mirror_h;
}
bool Tooltip::is_mirrored_vertically() const noexcept {
    return impl_->mirror_v;
}
int Tooltip::padding_left() const noexcept {
    return impl_->padding[0];
}
int Tooltip::padding_top() const noexcept {
    return impl_->padding[1];
}
int Tooltip::padding_right() const noexcept {
    return impl_->padding[2];
}
int Tooltip::padding_bottom() const noexcept {
    return impl_->padding[3];
}
float Tooltip::border_left() const noexcept {
    return impl_->border[0];
}
float Tooltip::border_top() const noexcept {
    return impl_->border[1];
}
float Tooltip::border_right() const noexcept {
    return impl_->border[2];
}
float Tooltip::border_bottom() const noexcept {
    return impl_->border[3];
}

// Takes the sides as seen on screen, without the mapping that the padding properties go through.
// The layout follows at a later draw.
void Tooltip::set_padding_(int left, int top, int right, int bottom) {
    impl_->padding[0] = left;
    impl_->padding[1] = top;
    impl_->padding[2] = right;
    impl_->padding[3] = bottom;
    impl_->content_changed = true;
}

// Unlike layout, this does not raise the result to the size of the borders.
Size Tooltip::padded_content_size() const {
    const int* p = impl_->padding;
    Size s{p[0] + p[2], p[1] + p[3]};
    if (impl_->content) {
        const Size c = impl_->content->get_dimensions();
        s.width += c.width;
        s.height += c.height;
    }
    return s;
}

// Puts the content at the left and top padding and sizes the tooltip to content plus padding. The
// result is at least the sum of opposite borders, rounded, so that the corners do not overlap by
// more than a rounding error: borders 10.4 and 8.3 give a minimum width of 19. Without content it
// is sized from paddings and borders alone.
void Tooltip::layout() {
    Impl& d = *impl_;
    const int* p = d.padding;
    Size content{0, 0};
    if (d.content) {
        d.content->set_position(Point{p[0], p[1]});
        content = d.content->get_dimensions();
        // Read back after the move, so that the comparison in on_draw finds no change until
        // something else moves or resizes the content.
        content_position_ = d.content->get_position();
        content_size_ = content;
    }
    const int width = std::max(content.width + static_cast<int>(p[0] + p[2] + 0.5f),
                               static_cast<int>(d.border[0] + d.border[2] + 0.5f));
    const int height = std::max(content.height + static_cast<int>(p[1] + p[3] + 0.5f),
                                static_cast<int>(d.border[1] + d.border[3] + 0.5f));
    set_dimensions(Size{width, height});
    d.pieces_dirty = true;
    d.content_changed = false;
}

// Needed by a layout that moves the content after layout() has recorded its place; otherwise the
// next draw would take that move for a change and lay out again.
void Tooltip::remember_content_() {
    if (!impl_->content)
        return;
    content_position_ = impl_->content->get_position();
    content_size_ = impl_->content->get_dimensions();
}

void Tooltip::on_draw(Lark::Graphics* g) {
    ostra::ProfileScope scope("Tooltip::on_draw");
    Impl& d = *impl_;
    // Comes before anything that uses the pieces, since a changed border makes the old cuts and
    // places stale.
    if (d.frame_dirty)
        d.build_frame();
    if (Lark::DrawRecord::Enabled()) {
        // The screen check asks every tooltip for its frame.
        Lark::DrawRecordEntry entry;
        entry.mKind = "tooltip";
        entry.mName = d.skin_path;
        const Size size = get_dimensions();
        entry.mInk = Lark::Rect(static_cast<int>(g->GetTransX()), static_cast<int>(g->GetTransY()),
                                size.width, size.height);
        // The box a text inside must keep to: within the frame's edges.
        const int left = static_cast<int>(d.border[d.mirror_h ? 2 : 0]),
                  top = static_cast<int>(d.border[d.mirror_v ? 3 : 1]);
        entry.mBox = Lark::Rect(entry.mInk.mX + left, entry.mInk.mY + top,
                                size.width - static_cast<int>(d.border[0] + d.border[2]),
                                size.height - static_cast<int>(d.border[1] + d.border[3]));
        entry.mClip = g->GetClipRect();
        entry.mDetail = d.frame ? "background=1" : "background=0";
        Lark::DrawRecord::Add(g, std::move(entry));
    }
    if (!d.frame)
        return;
    if (d.content) {
        const Point at = d.content->get_position();
        const Size size = d.content->get_dimensions();
        // The content can be moved or resized directly, without telling the tooltip, so its place
        // is compared with the recorded one at each draw of a framed tooltip.
        if (at.x != content_position_.x || at.y != content_position_.y || size.width != content_size_.width ||
            size.height != content_size_.height) {
            content_position_ = at;
            content_size_ = size;
            d.pieces_dirty = true;
            d.content_changed = true;
        }
        if (d.content_changed) {
            // Virtual, so a text tooltip measures its text again here. The flag is cleared
            // afterwards as well because an override need not call layout().
            on_layout_needed();
            d.content_changed = false;
        }
    }
    // Read after the layout, which may have changed the size the pieces must fill.
    const Size size = get_dimensions();
    const float W = static_cast<float>(size.width), H = static_cast<float>(size.height);
    d.update_frame_transform(W, H);
    if (d.pieces_dirty)
        d.place_pieces(W, H);
    d.frame->render(*g, d.frame_transform, 0.0f, 255, 255, 255, 255, -1, -1);
}

// Unmirrored, the tooltip stands above the point with its right edge offset pixels past it. At
// (300, 200) with offset 20, a tooltip of 100 by 40 goes to (220, 160); mirrored horizontally its
// x is 280, mirrored vertically its y is 200. The offset acts on x alone. Mirroring and sizing
// must come first, because the position is not recomputed when they change.
void Tooltip::place_at(const Point& point, int offset) {
    const Size s = get_dimensions();
    Point at{point.x + offset - s.width, point.y - s.height};
    if (impl_->mirror_h)
        at.x = point.x - offset;
    if (impl_->mirror_v)
        at.y = point.y;
    set_position(at);
}

bool Tooltip::is_popup() const {
    Lark::WidgetManager* manager = widget()->mManager;
    return manager && manager->mPopupWidget == widget();
}

const std::shared_ptr<a3d::Animation>& Tooltip::frame_animation_() const noexcept {
    return impl_->frame;
}

void Tooltip::close() {
    if (Lark::WidgetManager* manager = widget()->mManager)
        manager->RemovePopup();
}

// ---- TextTooltip ---------------------------------------------------------------------------------

struct TextTooltip::Record {
    TextTooltip* owner = nullptr;
    boost::shared_ptr<TooltipText> content;
    // Extra space around the text in the order left, top, right, bottom, added to the padding.
    int margins[4] = {0, 0, 0, 0};
    int max_width = 0;
    // While this is empty, presses are left to other controls.
    boost::function<void()> on_click;
};

TextTooltip::TextTooltip(const std::string& skin_path, const std::wstring& text)
    : Tooltip(skin_path, kCommonPropertyManagerId), record_(std::make_unique<Record>()) {
    construct_(skin_path, nullptr, text);
}

TextTooltip::TextTooltip(const std::string& skin_path, const boost::shared_ptr<Lark::Font>& font,
                         const std::wstring& text)
    : Tooltip(skin_path, kCommonPropertyManagerId), record_(std::make_unique<Record>()) {
    construct_(skin_path, &font, text);
}

// Defined here, where Record is a complete type, as its unique_ptr requires. The record's
// reference to the content goes first, but the base class holds another until it has detached the
// content.
TextTooltip::~TextTooltip() = default;

boost::shared_ptr<TextTooltip> TextTooltip::create(const std::string& skin_path, const std::wstring& text) {
    return boost::shared_ptr<TextTooltip>(new TextTooltip(skin_path, text));
}

boost::shared_ptr<TextTooltip> TextTooltip::create(const std::string& skin_path,
                                                   const boost::shared_ptr<Lark::Font>& font,
                                                   const std::wstring& text) {
    return boost::shared_ptr<TextTooltip>(new TextTooltip(skin_path, font, text));
}

// A null font pointer means that the caller named no font and the skin's is used; a pointer to an
// empty font is passed on as it is. The text and font are set before the layout at the end, which
// measures them.
void TextTooltip::construct_(const std::string& skin_path, const boost::shared_ptr<Lark::Font>* font,
                             const std::wstring& text) {
    Record& r = *record_;
    r.owner = this;
    r.content = boost::shared_ptr<TooltipText>(new TooltipText());
    r.content->set_position(Point{padding_left(), padding_top()});
    std::wstring shown = text;
    // Empty text takes the skin path's own text. Other text is first tried as a key and shown
    // literally if no such key exists, so L"A bag of coins" appears as written unless the
    // resources hold a key of that name.
    if (text.empty()) {
        shown = Skin::text(skin_path + "/text");
    } else {
        const std::string key(text.begin(), text.end());
        if (Skin::text_exists(key))
            shown = Skin::text(key);
    }
    r.content->spot.set_text(shown);
    Skin* skin = Skin::language_skin();
    if (font)
        r.content->spot.set_font(*font);
    else if (skin)
        r.content->spot.set_font(skin->font_resource(skin_path + "/font"));
    if (skin)
        r.content->spot.set_color(skin->color(skin_path + "/text"));
    layout_text_();
}

// Wraps the text and sizes the tooltip around it with padding and margins. A text of 120 by 30
// with padding 8 on each side and margins 4, 2, 4, 2 is placed at (12, 10) in a tooltip of 144 by
// 50.
void TextTooltip::layout_text_() {
    Record& r = *record_;
    const int width = r.max_width != 0 ? r.max_width : tooltip_host_of(*this)->GetLogicalWidth() / 3;
    r.content->set_dimensions(Size{width, 0});
    r.content->fit_to_text();
    // Runs the base layout, which puts the content at the bare padding and sizes the tooltip
    // without margins. The position and size must therefore be set after this call.
    set_content(r.content);
    const Size c = r.content->get_dimensions();
    r.content->set_position(Point{padding_left() + r.margins[0], padding_top() + r.margins[1]});
    set_dimensions(Size{c.width + padding_left() + r.margins[0] + padding_right() + r.margins[2],
                        c.height + padding_top() + r.margins[1] + padding_bottom() + r.margins[3]});
    // With a left margin of 4, the content now lies 4 pixels from the place the base layout
    // recorded. Without this call each draw of a framed tooltip would see a change and lay the
    // text out again.
    remember_content_();
}

// Tests the event's type alone; handle_event decides on position, handler and whether another
// control has taken the press.
EventInterest TextTooltip::wants_event(const events::Event& event) {
    return EventInterest(dynamic_cast<const SelectPressEvent*>(&event) != nullptr);
}

EventHandled TextTooltip::handle_event(const events::Event& event) {
    const auto* press = dynamic_cast<const SelectPressEvent*>(&event);
    if (!press || event.handled_by() || !record_->on_click || !hit_test(press->position()))
        return EventHandled(false);
    // The handler may replace the click handler or destroy this tooltip, so a local copy is called
    // and no member is touched afterwards.
    boost::function<void()> handler = record_->on_click;
    handler();
    return EventHandled(true);
}

// Shows the text as passed to the spot, without the key lookup the constructors do, and resizes
// the tooltip at once.
void TextTooltip::set_text(const std::wstring& text) {
    record_->content->spot.set_text(text);
    layout_text_();
}

std::wstring TextTooltip::text() const {
    return record_->content->spot.text();
}

void TextTooltip::set_margins(int left, int top, int right, int bottom) {
    int* m = record_->margins;
    m[0] = left, m[1] = top, m[2] = right, m[3] = bottom;
    layout_text_();
}

void TextTooltip::set_max_width(int width) {
    record_->max_width = width;
    layout_text_();
}

void TextTooltip::set_click_handler(const boost::function<void()>& handler) {
    // Copying first leaves the old handler in place if the copy throws. After the swap the old one
    // is destroyed on return, when the new one is already set.
    boost::function<void()> copy(handler);
    record_->on_click.swap(copy);
}

}  // namespace ostra::lark
