/*
 * Implements the plain display controls: a shared base, a one-line text control and a control that
 * paints through a callback. The text control owns a spot and forwards text, font, colour and
 * drawing to it. When built with a skin path it fills the spot once, from the language skin. The
 * callback control keeps a copy of its handler, lets the cursor through from construction on, and
 * draws nothing until a handler is set.
 */
#include "framework/gui/statics.h"

#include "engine/graphics/Font.h"
#include "framework/gui/skin.h"

namespace ostra::lark {

// ---- BasicStatic ---------------------------------------------------------------------------------

BasicStatic::BasicStatic() = default;

BasicStatic::BasicStatic(Control* parent, const std::string& skin_path,
                         const std::string& property_manager_id)
    : Control(parent, skin_path, property_manager_id) {}

BasicStatic::BasicStatic(const std::string& skin_path, const std::string& property_manager_id)
    : Control(skin_path, property_manager_id) {}

BasicStatic::~BasicStatic() = default;

void BasicStatic::set_cursor_transparent(bool transparent) {
    Lark::FlagModifier& mod = widget()->mWidgetFlagsMod;
    if (transparent) {
        mod.mRemoveFlags = Lark::WIDGETFLAGS_ALLOW_MOUSE;
        mod.mAddFlags = 0;
    } else {
        mod.mRemoveFlags = 0;
        mod.mAddFlags = Lark::WIDGETFLAGS_ALLOW_MOUSE;
    }
}

// ---- StaticString --------------------------------------------------------------------------------

StaticString::StaticString() : spot_(std::make_unique<StringSpot>()) {}

StaticString::StaticString(Control* parent)
    : BasicStatic(parent, std::string(), kLangPropertyManagerId), spot_(std::make_unique<StringSpot>()) {}

StaticString::StaticString(Control* parent, const std::string& skin_path)
    : BasicStatic(parent, skin_path, kLangPropertyManagerId), spot_(std::make_unique<StringSpot>()) {
    if (!skin_path.empty())
        read_skin_(skin_path);
}

StaticString::StaticString(const std::string& skin_path)
    : BasicStatic(skin_path, kLangPropertyManagerId), spot_(std::make_unique<StringSpot>()) {
    if (!skin_path.empty())
        read_skin_(skin_path);
}

StaticString::~StaticString() = default;

void StaticString::read_skin_(const std::string& skin_path) {
    // The text goes in before the skin is fetched, so without a language skin the spot still has
    // its size and text and only font and colour keep their defaults.
    spot_->set_dimensions(get_dimensions());
    spot_->set_text(Skin::text(skin_path));
    Skin* skin = Skin::language_skin();
    if (!skin)
        return;
    // Two lookups are tried in turn, and an exception from either counts as no font. The colour
    // lookup at the end is not guarded, so its failure reaches the constructor's caller.
    boost::shared_ptr<Lark::Font> font;
    try {
        font = skin->font_at_path(skin_path + "/font");
    } catch (const std::exception&) {
        font.reset();
    }
    if (!font) {
        // A font resource named by the path itself; absent is no error.
        try {
            font = skin->font(skin_path + "/font");
        } catch (const std::exception&) {
            font.reset();
        }
    }
    if (font)
        spot_->set_font(font);
    spot_->set_color(skin->color(skin_path));
}

void StaticString::on_draw(Lark::Graphics* g) {
    spot_->draw(g);
}

void StaticString::on_resizing(Size& size) {
    (void)size;
    if (spot_)
        spot_->set_dimensions(spot_->get_text_size());
}

void StaticString::set_text(const std::wstring& text) {
    spot_->set_text(text);
}
void StaticString::set_font(const boost::shared_ptr<Lark::Font>& font) {
    spot_->set_font(font);
}
void StaticString::set_color(const Lark::Color& color) {
    spot_->set_color(color);
}
const std::wstring& StaticString::text() const {
    return spot_->text();
}
Size StaticString::text_size() const {
    return spot_->get_text_size();
}

// Puts the spot's anchor at half the control's current width and keeps its top; a width of 101
// gives 50. The width is read once, so a later resize needs another call.
void StaticString::set_centered() {
    spot_->set_centered();
    spot_->set_position(Point{get_dimensions().width / 2, spot_->get_position().top});
}

// ---- FakeDrawingControl --------------------------------------------------------------------------

FakeDrawingControl::FakeDrawingControl() {
    set_cursor_transparent(true);
}

FakeDrawingControl::FakeDrawingControl(Control* parent)
    : BasicStatic(parent, std::string(), kLangPropertyManagerId) {
    set_cursor_transparent(true);
}

FakeDrawingControl::~FakeDrawingControl() {
    handler_.clear();
}

void FakeDrawingControl::on_draw(Lark::Graphics* g) {
    if (handler_) {
        // Calling a local copy keeps the callable alive even if it replaces this control's handler
        // while running.
        DrawHandler handler = handler_;
        handler(g);
    }
}

void FakeDrawingControl::set_draw_handler(const DrawHandler& handler) {
    // Copying first means that a copy that throws leaves the old handler in place; after the swap
    // the old one is destroyed on return.
    DrawHandler copy(handler);
    handler_.swap(copy);
}

}  // namespace ostra::lark
