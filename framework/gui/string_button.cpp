/*
 * Implements a button that draws a label in a font and colour chosen by its state, over an
 * optional back image. Properties read from the skin path, and from a style that buttons can
 * share, feed updaters that write into one private record. Drawing reads that record: it either
 * draws the text spot directly or, when the label is scaled or rotated, renders it once into a
 * memory image and draws that through a transform. State changes and the label, font and colour
 * setters discard the image, so the next transformed draw renders it again.
 */
#include "framework/gui/string_button.h"

#include "base/properties/property_manager.h"
#include "base/properties/value_selecter.h"
#include "base/properties/value_updater.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Transform.h"
#include "framework/gui/color_property.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "platform/text.h"

namespace ostra::lark {

namespace {

// Resolves font names as font resources of the language skin.
class ResourceFontLoader : public StringButtonFontLoader {
public:
    using StringButtonFontLoader::StringButtonFontLoader;
    void load_normal_font(const std::string& name) override { button()->set_font(resolve(name)); }
    void load_active_font(const std::string& name) override { button()->set_active_font(resolve(name)); }
    void load_disabled_font(const std::string& name) override { button()->set_disabled_font(resolve(name)); }

private:
    // An empty name or a missing language skin gives a null font, which the setters store as it
    // is. With active_font left at its default "", states 1 and 2 hold null and state_font falls
    // back to the normal font.
    static boost::shared_ptr<Lark::Font> resolve(const std::string& name) {
        Skin* skin = Skin::language_skin();
        if (!skin || name.empty())
            return boost::shared_ptr<Lark::Font>();
        return skin->font_resource(name);
    }
};

// Gives the position of the word among the three choices, so "center" out of left, center, right
// is 1. Callers take -1 as a sign to leave the spot's alignment alone.
int align_number(const std::string& text, const char* first, const char* second, const char* third) {
    if (text == first)
        return 0;
    if (text == second)
        return 1;
    if (text == third)
        return 2;
    return -1;
}

// Keeps one char per wide character without any encoding step, so a key has to be plain ASCII to
// come through unchanged.
std::string narrow_text(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

}  // namespace

struct StringButton::Record {
    boost::shared_ptr<Lark::Image> back_image;
    int back_x = 0, back_y = 0;
    boost::shared_ptr<Lark::MemoryImage> cache;
    // Fonts and colours are keyed by state: 0 is normal, 1 and 2 share the active values, 3 is
    // disabled. An entry may be absent, and a font entry may also be null; state_font and
    // state_color handle both.
    std::map<int, boost::shared_ptr<Lark::Font>> fonts;
    std::map<int, Lark::Color> colors;
    float select_scale = 0.95f;
    TextSpot spot;
    bool auto_resize = false;
    bool use_mask = false;
    boost::shared_ptr<StringButtonFontLoader> loader;
    StringButton* button = nullptr;
};

// The button's own properties; the overlay asks it where the button is and whether it shows.
class StringButton::Holder : public RectanglePropertyHolder {
public:
    Holder(StringButton* button, const std::string& path)
        : RectanglePropertyHolder(path, false), button_(button) {}
    Point screen_position() const override { return button_->get_absolute_position(); }
    bool is_visible() const override { return button_->is_visible() && button_->is_on_active_screen(); }

private:
    StringButton* button_;
};

StringButton::StringButton(Control* parent, const std::string& skin_path, const std::string& style_path,
                           const boost::shared_ptr<StringButtonFontLoader>& loader)
    : BasicButton(parent, skin_path, kLangPropertyManagerId), record_(std::make_unique<Record>()) {
    // The updaters write through record_ and the properties are added to holder_, so both must
    // exist before set_up_properties_ runs.
    holder_ = std::make_unique<Holder>(this, skin_path);
    set_up_properties_(skin_path, style_path, loader);
}

StringButton::StringButton(Control* parent, const std::string& skin_path, const std::wstring& text_key)
    : BasicButton(parent, skin_path, kLangPropertyManagerId), record_(std::make_unique<Record>()) {
    holder_ = std::make_unique<Holder>(this, skin_path);
    text_key_ = narrow_text(text_key);
    Skin* skin = Skin::language_skin();
    const std::string style =
        skin ? skin->string_attribute(skin_path, "button_style", std::string()) : std::string();
    set_up_properties_(skin_path, style, boost::shared_ptr<StringButtonFontLoader>());
    // Runs after the properties are set up, so the text for the key replaces a label taken from
    // the skin path's "@label" entry. An empty key leaves that label in place.
    if (!text_key_.empty())
        set_label(Skin::text(text_key_));
}

StringButton::~StringButton() {
    // The style holder reads on behalf of the button's holder: it goes first.
    style_holder_.reset();
    record_.reset();
    holder_.reset();
}

// Adds the button's own properties first, then links the style and adds the style's properties to
// a second holder. The updaters capture this and reach the data through record_, so they must not
// run once the button or its record is gone.
void StringButton::set_up_properties_(const std::string& skin_path, const std::string& style_path,
                                      const boost::shared_ptr<StringButtonFontLoader>& loader) {
    Record& r = *record_;
    r.button = this;
    r.loader = loader ? loader : boost::shared_ptr<StringButtonFontLoader>(new ResourceFontLoader(this));
    // The choices are listed in the same order as the words passed to align_number below; the two
    // lists have to stay in step, since the position in the list is the number the spot receives.
    if (properties::PropertyValueSelecterRegistry* selecters =
            properties::PropertyManager::property_value_selecters()) {
        selecters->register_selecter(
            "align", properties::make_strings_selecter("left;center;right", false, false, false));
        selecters->register_selecter("rect_alignment_hor", properties::make_strings_selecter(
                                                               "left;center;right", false, false, false));
        selecters->register_selecter("rect_alignment_ver", properties::make_strings_selecter(
                                                               "top;center;bottom", false, false, false));
    }
    using properties::make_property_value_updater;
    Holder& h = *holder_;
    h.add_point_property("back_offset", Point{r.back_x, r.back_y},
                         make_property_value_updater<const Point&>([this](const Point& p) {
                             record_->back_x = p.x;
                             record_->back_y = p.y;
                         }));
    // The control and the text spot are resized together, so alignment inside the spot works with
    // the button's own size.
    h.add_dimensions_property("dimensions", Size{50, 50},
                              make_property_value_updater<const Size&>([this](const Size& s) {
                                  set_dimensions(s);
                                  record_->spot.set_dimensions(s);
                              }));
    h.bool_property("use_by_mask", false,
                    make_property_value_updater<bool>([this](bool on) { record_->use_mask = on; }));
    h.add_property("align", "left",
                   make_property_value_updater<const std::string&>([this](const std::string& text) {
                       const int n = align_number(text, "left", "center", "right");
                       if (n >= 0)
                           record_->spot.set_align(n);
                       align_ = text;
                   }));
    h.add_property("rect_alignment_hor", "left",
                   make_property_value_updater<const std::string&>([this](const std::string& text) {
                       const int n = align_number(text, "left", "center", "right");
                       if (n >= 0)
                           record_->spot.set_rect_alignment_hor(n);
                       drop_cache_();
                   }));
    h.add_property("rect_alignment_ver", "top",
                   make_property_value_updater<const std::string&>([this](const std::string& text) {
                       const int n = align_number(text, "top", "center", "bottom");
                       if (n >= 0)
                           record_->spot.set_rect_alignment_ver(n);
                       drop_cache_();
                   }));
    // The default is computed from align_ as it stands at this point, after the align property has
    // been added: "center" gives false, any other value gives true.
    h.bool_property("auto_resize_by_content", align_ != "center",
                    make_property_value_updater<bool>([this](bool on) { record_->auto_resize = on; }));
    h.add_property(
        "back_image", "", make_property_value_updater<const std::string&>([this](const std::string& text) {
            if (text.empty()) {
                record_->back_image.reset();
                return;
            }
            Skin* skin = Skin::language_skin();
            record_->back_image =
                skin ? skin->required_image(text, "a button's back") : boost::shared_ptr<Lark::Image>();
        }));
    h.float_property("angle", 0.0f, make_property_value_updater<float>([this](float a) { angle_ = a; }));

    // The style: a path many buttons share.
    if (style_path.empty())
        h.add_property("button_style", "");
    boost::shared_ptr<LarkPropertyHolder> style =
        LarkPropertyHolder::linked_holder(h, "button_style", style_path);
    const std::string kSound = "data/sounds/buttons/simple_button_%state%";
    const Lark::Color kWhite(255, 255, 255, 255);
    if (style) {
        // This holder reads the style's properties under the style's manager on behalf of the
        // button's holder, which it points to and which therefore has to outlive it.
        style_holder_.reset(new LarkPropertyHolder(&h, style->properties(), style->manager_id()));
        LarkPropertyHolder& s = *style_holder_;
        s.add_property(
            "sound_path", kSound,
            make_property_value_updater<const std::string&>([this](const std::string& t) { set_sound(t); }));
        s.add_property("normal_font", "",
                       make_property_value_updater<const std::string&>(
                           [this](const std::string& t) { record_->loader->load_normal_font(t); }));
        s.add_property("active_font", "",
                       make_property_value_updater<const std::string&>(
                           [this](const std::string& t) { record_->loader->load_active_font(t); }));
        s.add_property("disabled_font", "",
                       make_property_value_updater<const std::string&>(
                           [this](const std::string& t) { record_->loader->load_disabled_font(t); }));
        s.add_color_property("normal_color", kWhite,
                             make_property_value_updater<const Lark::Color&>(
                                 [this](const Lark::Color& c) { set_state_color(0, c); }));
        // One style colour covers both active states, so it writes entries 1 and 2 itself and
        // drops the cache once.
        s.add_color_property("active_color", kWhite,
                             make_property_value_updater<const Lark::Color&>([this](const Lark::Color& c) {
                                 record_->colors[1] = c;
                                 record_->colors[2] = c;
                                 drop_cache_();
                             }));
        s.add_color_property("disabled_color", kWhite,
                             make_property_value_updater<const Lark::Color&>(
                                 [this](const Lark::Color& c) { set_state_color(3, c); }));
        s.float_property("on_select_scale", 0.95f,
                         make_property_value_updater<float>([this](float v) { record_->select_scale = v; }));
    } else {
        // Without a style the four states are white and no font is loaded, so on_draw shows no
        // text until a font is set by a caller.
        set_sound(kSound);
        r.colors[0] = r.colors[1] = r.colors[2] = r.colors[3] = kWhite;
    }
    if (Skin::text_exists(skin_path + "/@label"))
        set_label(Skin::text(skin_path + "/@label"));
}

void StringButton::drop_cache_() {
    record_->cache.reset();
}

// Without a back image the base test decides. Otherwise the point must lie in the button's
// rectangle, whose right and bottom edges are excluded: with origin x 10 and width 50, x from 10
// to 59 hits. With the mask on, the image pixel under the point must also not be fully
// transparent.
bool StringButton::hit_test(const Point& p) {
    Record& r = *record_;
    if (!r.back_image)
        return Control::hit_test(p);
    const Point origin = get_absolute_position();
    const Size size = get_dimensions();
    if (p.x < origin.x || p.y < origin.y || p.x >= origin.x + size.width || p.y >= origin.y + size.height)
        return false;
    if (!r.use_mask)
        return true;
    // on_draw puts the back image at the control's origin, so these offsets are image pixels
    // directly. The rectangle test has already ruled out negative values; a button larger than its
    // image still needs the upper bounds check before GetPixel.
    const int dx = p.x - origin.x, dy = p.y - origin.y;
    if (dx >= r.back_image->GetWidth() || dy >= r.back_image->GetHeight())
        return false;
    return r.back_image->GetPixel(dx, dy).mAlpha != 0;
}

void StringButton::on_draw(Lark::Graphics* g) {
    Record& r = *record_;
    if (r.back_image)
        g->DrawImage(r.back_image.get(), 0, 0);
    const int s = get_state();
    boost::shared_ptr<Lark::Font> font = state_font(s);
    // Leaving here is fine for the spot, because nothing in it has been changed yet.
    if (!font)
        return;
    r.spot.set_font(font);
    r.spot.set_color(state_color(s));
    // The spot is moved by the back offset for this draw only, and its rectangle is put back at
    // the end. Without that the offset would add up: with back_x 5 and left 0, successive frames
    // would draw at 5, 10, 15.
    const SpotRect saved = r.spot.get_position();
    const Size control = get_dimensions();
    r.spot.set_position(Point{saved.left + r.back_x, saved.top + r.back_y});
    r.spot.set_dimensions(control);
    if ((s == kSelected && r.select_scale != 1.0f) || angle_ != 0) {
        // The image holds the label unscaled and unrotated and is kept between frames until
        // drop_cache_ runs. The spot is drawn at (0, 0) to fill the image from its corner, then
        // returned to its place.
        if (!r.cache) {
            const Size spot_size = r.spot.get_dimensions();
            r.cache.reset(new Lark::MemoryImage());
            r.cache->Create(spot_size.width, spot_size.height);
            const SpotRect at = r.spot.get_position();
            r.spot.set_position(Point{0, 0});
            {
                // The inner scope ends the Graphics on the memory image before that image is drawn
                // to the screen.
                Lark::Graphics cg(r.cache.get());
                r.spot.draw(&cg);
            }
            r.spot.set_position(Point{at.left, at.top});
        }
        const float cw = static_cast<float>(r.cache->GetWidth()),
                    ch = static_cast<float>(r.cache->GetHeight());
        Lark::Transform transform;
        if (s == kSelected)
            transform.Scale(r.select_scale, r.select_scale);
        // The opposite translations around the rotation move its pivot by half the image size; for
        // a 100 by 40 image they are (50, 20) and (-50, -20).
        if (angle_ != 0) {
            transform.Translate(cw * 0.5f, ch * 0.5f);
            transform.Rotate(angle_);
            transform.Translate(-cw * 0.5f, -ch * 0.5f);
        }
        // The transformed draw is centred on the point it is given, hence the added half size: a
        // 100 by 40 image with back offset (5, 3) is placed at (55, 23).
        g->DrawImageTransformF(r.cache.get(), transform, static_cast<float>(r.back_x) + cw * 0.5f,
                               static_cast<float>(r.back_y) + ch * 0.5f);
    } else {
        r.spot.draw(g);
    }
    r.spot.set_rect(saved);
}

void StringButton::on_selected() {
    change_state_([this] { BasicButton::on_selected(); });
}
void StringButton::on_deselected() {
    change_state_([this] { BasicButton::on_deselected(); });
}
void StringButton::on_activated() {
    change_state_([this] { BasicButton::on_activated(); });
}
void StringButton::on_deactivated() {
    change_state_([this] { BasicButton::on_deactivated(); });
}

// Runs the base class's hook between taking a vitality handle and touching the button again. The
// cached label was rendered with the font and colour of the earlier state, so it is dropped once
// the hook returns.
void StringButton::change_state_(const std::function<void()>& base_hook) {
    VitalityHandle alive = vitality_handle();
    base_hook();
    // The hook's handlers may have destroyed the button.
    if (!alive.is_alive())
        return;
    drop_cache_();
}

void StringButton::set_label(const std::wstring& label) {
    record_->spot.set_text(label);
    drop_cache_();
}
void StringButton::set_plain_label(const std::wstring& label) {
    record_->spot.set_plain_text(label);
    drop_cache_();
}
const std::wstring& StringButton::label() const {
    return record_->spot.text();
}

// Looks the text up at once and stores it as the label. Unlike the constructor, it looks up an
// empty key too.
void StringButton::set_text_key(const std::string& key) {
    text_key_ = key;
    set_label(Skin::text(key));
}

void StringButton::set_align(const std::string& align) {
    const int n = align_number(align, "left", "center", "right");
    if (n >= 0)
        record_->spot.set_align(n);
    align_ = align;
    drop_cache_();
}

// The cache holds only the label, so it stays valid here. A null image also returns hit_test to
// the base class's test.
void StringButton::set_back_image(const boost::shared_ptr<Lark::Image>& image) {
    record_->back_image = image;
}
std::pair<int, int> StringButton::back_offset() const {
    return {record_->back_x, record_->back_y};
}
void StringButton::set_back_offset(int x, int y) {
    record_->back_x = x;
    record_->back_y = y;
}
// Angle, selection scale and back offset are applied while drawing and are not part of the cached
// image, so their setters keep the cache.
void StringButton::set_angle(float angle) {
    angle_ = angle;
}
void StringButton::set_select_scale(float scale) {
    record_->select_scale = scale;
}
float StringButton::select_scale() const {
    return record_->select_scale;
}
void StringButton::set_auto_resize(bool on) {
    record_->auto_resize = on;
}
void StringButton::clear_auto_resize() {
    record_->auto_resize = false;
}
bool StringButton::auto_resize() const {
    return record_->auto_resize;
}
bool StringButton::uses_mask() const {
    return record_->use_mask;
}

void StringButton::set_font(const boost::shared_ptr<Lark::Font>& font) {
    set_state_font(0, font);
}

// Fills both active states. A null font makes them use the normal one again.
void StringButton::set_active_font(const boost::shared_ptr<Lark::Font>& font) {
    record_->fonts[1] = font;
    record_->fonts[2] = font;
    drop_cache_();
}

void StringButton::set_disabled_font(const boost::shared_ptr<Lark::Font>& font) {
    set_state_font(3, font);
}

void StringButton::set_state_font(int state, const boost::shared_ptr<Lark::Font>& font) {
    record_->fonts[state] = font;
    drop_cache_();
}

void StringButton::set_state_color(int state, const Lark::Color& color) {
    record_->colors[state] = color;
    drop_cache_();
}

// Falls back to state 0 when the state has no entry or a null one. The result is null if state 0
// has no font either, and on_draw then skips the text.
boost::shared_ptr<Lark::Font> StringButton::state_font(int state) const {
    const auto& fonts = record_->fonts;
    auto it = fonts.find(state);
    if (it != fonts.end() && it->second)
        return it->second;
    it = fonts.find(0);
    return it != fonts.end() ? it->second : boost::shared_ptr<Lark::Font>();
}

// Falls back to the normal colour, then to opaque white. Using find keeps the lookup from adding
// entries to the map.
Lark::Color StringButton::state_color(int state) const {
    const auto& colors = record_->colors;
    auto it = colors.find(state);
    if (it != colors.end())
        return it->second;
    it = colors.find(0);
    return it != colors.end() ? it->second : Lark::Color(255, 255, 255, 255);
}

// The record keeps ownership. The pointer is null until a transformed draw has built the image,
// and it dangles once drop_cache_ runs, so callers should not hold on to it.
Lark::MemoryImage* StringButton::text_cache() const {
    return record_->cache.get();
}
// Changes made through this reference do not drop the cached image; the button's own label setters
// do.
TextSpot& StringButton::text_spot() {
    return record_->spot;
}
RectanglePropertyHolder& StringButton::holder() {
    return *holder_;
}

}  // namespace ostra::lark
