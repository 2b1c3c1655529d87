// The skin-built edit box, slide bar and list box, and the three process-wide listeners that find
// them again by id.
#include <map>

#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/widgets/ScrollbarWidget.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/edit_box.h"
#include "framework/gui/list_box.h"
#include "framework/gui/scroll_bar.h"
#include "framework/gui/skin.h"
#include "framework/gui/slidebar.h"

namespace ostra::lark {

namespace impl {

// An id table over widgets of one kind; ids come from the kind's own counter, from 1.
template <class W>
class IdTable {
public:
    // Counting up before answering makes the first id 1, and a removed id is not handed out again.
    // Each table has its own counter, so an edit box and a slide bar may share a number.
    int next_id() { return ++counter_; }
    // The table keeps a plain pointer and owns nothing: every widget removes its id in its
    // destructor, or find would answer a dead object.
    void add(int id, W* widget) { table_[id] = widget; }
    void remove(int id) { table_.erase(id); }
    // Null for an id that is not, or no longer, in the table; the listeners then drop the notice
    // or refuse the input.
    W* find(int id) const {
        auto it = table_.find(id);
        return it == table_.end() ? nullptr : it->second;
    }

private:
    int counter_ = 0;
    std::map<int, W*> table_;
};

class EBListener : public Lark::EditListener, public IdTable<EditBox> {
public:
    // The engine's text is ignored; the handler gets the box's own mString through
    // fire_text_changed.
    void TextEntered(int id, const std::wstring& text) override {
        (void)text;
        if (EditBox* box = find(id))
            box->fire_text_changed();
    }
    // Like the two checks below, refuses the input when the id has no box.
    bool IsKeyAllowed(int id, int key) override {
        EditBox* box = find(id);
        return box && box->allow_key(key);
    }
    bool IsCharAllowed(int id, wchar_t c) override {
        EditBox* box = find(id);
        return box && box->allow_char(c);
    }
    bool IsTextAllowed(int id, const std::wstring& text) override {
        EditBox* box = find(id);
        return box && box->allow_text(text);
    }
};

class Listener : public Lark::SliderListener, public IdTable<Slidebar> {
public:
    // The handler gets the whole percent, truncated as value_percent answers it.
    void SliderValueChanged(int id, double value) override {
        // The fraction becomes a percentage cut toward zero: 0.456 gives 45.6, and the handler
        // gets 45.0.
        if (Slidebar* bar = find(id))
            bar->fire_changed(static_cast<double>(static_cast<int>(value * 100.0)));
    }
};

class LBListener : public Lark::ListListener, public IdTable<ListBox> {
public:
    // One click selects and two open; any other count does nothing.
    void ListClicked(int id, int index, int click_count) override {
        ListBox* box = find(id);
        if (!box)
            return;
        if (click_count == 1)
            box->select_line(index);
        else if (click_count == 2)
            box->open_line(index);
    }
    void ListHiliteChanged(int id, int old_index, int new_index) override {
        if (ListBox* box = find(id))
            box->on_hilite_changed(old_index, new_index);
    }
};

// The listener is made on the first call, so the constructors can use it in their base
// initialisers, before any widget of the kind exists.
EBListener& edit_box_listener() {
    static EBListener listener;
    return listener;
}

Listener& slider_listener() {
    static Listener listener;
    return listener;
}

LBListener& list_box_listener() {
    static LBListener listener;
    return listener;
}

}  // namespace impl

namespace {

// Asked before each optional colour is read, so that a colour the skin does not give leaves the
// widget's present one alone.
bool has_color(Skin& skin, const std::string& path) {
    return skin.has_attribute(path, "color");
}

}  // namespace

// ---- EditBox -------------------------------------------------------------------------------------

struct EditBox::Impl {
    std::string skin_path;
    boost::shared_ptr<Lark::Image> background;
    TextHandler on_text;
    ChangeHandler on_change;
    // The text as the last Update saw it. It starts empty, so text put in before the first Update
    // counts as a change.
    std::wstring last_text;
    // An empty filter lets every character through.
    CharFilter filter;
    // Not owned. The destructor calls it, so a parent that is not null must outlive the box.
    Lark::WidgetContainer* parent = nullptr;
    EditBox* widget = nullptr;
};

// The id is taken before the engine base is built, because the base needs it; the box enters the
// table only in the body, once mId is set.
EditBox::EditBox(Lark::WidgetContainer* parent, const std::string& skin_path)
    : Lark::EditWidget(impl::edit_box_listener().next_id(), &impl::edit_box_listener()),
      impl_(std::make_unique<Impl>()) {
    impl::edit_box_listener().add(mId, this);
    impl_->skin_path = skin_path;
    impl_->parent = parent;
    impl_->widget = this;
    Skin* skin = Skin::language_skin();
    // With an empty path or no language skin the box keeps the engine's look and rectangle; the
    // constructor without a path relies on this.
    if (skin && !skin_path.empty()) {
        const Point at = skin->position(skin_path);
        const Size size = skin->dimensions(skin_path);
        Resize(at.x, at.y, size.width, size.height);
        // Unlike font, which the list box uses, font_resource does not throw for a missing font.
        SetFont(skin->font_resource(skin_path + "/font"));
        impl_->background = skin->image_resource(skin_path);
        // Both start transparent so that the engine's drawing, which comes after the picture in
        // Draw, does not cover it. The skin's own background and border colours are read only when
        // there is no picture.
        SetColor(COLOR_BKG, Lark::Color(0, 0, 0, 0));
        SetColor(COLOR_OUTLINE, Lark::Color(0, 0, 0, 0));
        if (!impl_->background) {
            if (has_color(*skin, skin_path + "/background"))
                SetColor(COLOR_BKG, skin->color(skin_path + "/background"));
            if (has_color(*skin, skin_path + "/border"))
                SetColor(COLOR_OUTLINE, skin->color(skin_path + "/border"));
        }
        if (has_color(*skin, skin_path + "/text"))
            SetColor(COLOR_TEXT, skin->color(skin_path + "/text"));
        if (has_color(*skin, skin_path + "/hilite"))
            SetColor(COLOR_HILITE, skin->color(skin_path + "/hilite"));
        if (has_color(*skin, skin_path + "/hilite_text"))
            SetColor(COLOR_HILITE_TEXT, skin->color(skin_path + "/hilite_text"));
    }
    if (parent)
        parent->AddWidget(this);
}

EditBox::EditBox(Lark::WidgetContainer* parent) : EditBox(parent, std::string()) {}

// The id goes first, so that no notice reaches a box being taken apart. impl_ goes last, because
// the parent pointer is in it and Draw and Update read it if they are called during the removal.
EditBox::~EditBox() {
    impl::edit_box_listener().remove(mId);
    if (impl_->parent)
        impl_->parent->RemoveWidget(this);
    if (mManager)
        mManager->ForgetWidget(this);
    impl_.reset();
}

bool EditBox::allow_key(int key) {
    (void)key;
    return true;
}

bool EditBox::allow_char(wchar_t c) {
    if (!impl_->filter)
        return true;
    // A copy is called, so a filter that replaces itself through set_char_filter does not destroy
    // the function that is running.
    CharFilter filter = impl_->filter;
    return filter(c);
}

bool EditBox::allow_text(const std::wstring& text) {
    (void)text;
    return true;
}

// Changes are found by comparing mString with the text of the previous Update, whoever made them.
// Several edits between two updates give one call, and "ab" to "abc" and back to "ab" gives none.
void EditBox::Update() {
    Lark::EditWidget::Update();
    if (mString == impl_->last_text)
        return;
    // Stored before the handler runs, so text the handler itself sets differs from it and is
    // reported by the next Update.
    impl_->last_text = mString;
    if (impl_->on_change) {
        ChangeHandler handler = impl_->on_change;
        handler();
    }
}

void EditBox::Draw(Lark::Graphics* g) {
    if (impl_->background)
        g->DrawImage(impl_->background.get(), 0, 0);
    Lark::EditWidget::Draw(g);
}

void EditBox::KeyChar(wchar_t c) {
    Lark::EditWidget::KeyChar(c);
}

// Does not call the change handler itself; the next Update does when it finds mString different.
void EditBox::set_text(const std::wstring& text) {
    SetText(text, true);
}
const std::wstring& EditBox::text() const {
    return mString;
}
void EditBox::set_max_chars(int count) {
    mMaxChars = count;
}
void EditBox::set_max_pixels(int pixels) {
    mMaxPixels = pixels;
}
void EditBox::set_font(const boost::shared_ptr<Lark::Font>& font) {
    SetFont(font);
}
// Replaces the picture alone. The background and border colours stay as they are, while the
// constructor makes them transparent for a picture from the skin.
void EditBox::set_background(const boost::shared_ptr<Lark::Image>& image) {
    impl_->background = image;
}
void EditBox::set_background_color(const Lark::Color& color) {
    SetColor(COLOR_BKG, color);
}
void EditBox::set_border_color(const Lark::Color& color) {
    SetColor(COLOR_OUTLINE, color);
}
void EditBox::set_text_color(const Lark::Color& color) {
    SetColor(COLOR_TEXT, color);
}
void EditBox::set_hilite_color(const Lark::Color& color) {
    SetColor(COLOR_HILITE, color);
}
void EditBox::set_hilite_text_color(const Lark::Color& color) {
    SetColor(COLOR_HILITE_TEXT, color);
}

void EditBox::set_on_text(const TextHandler& handler) {
    // Copying first means that a copy that throws leaves the old handler in place; after the swap
    // the old one is destroyed with the local. The other setters work the same way.
    TextHandler copy(handler);
    impl_->on_text.swap(copy);
}

void EditBox::set_on_change(const ChangeHandler& handler) {
    ChangeHandler copy(handler);
    impl_->on_change.swap(copy);
}

void EditBox::set_char_filter(const CharFilter& filter) {
    CharFilter copy(filter);
    impl_->filter.swap(copy);
}

void EditBox::fire_text_changed() {
    if (impl_->on_text) {
        TextHandler handler = impl_->on_text;
        handler(mString);
    }
}

// ---- Slidebar ------------------------------------------------------------------------------------

struct Slidebar::Impl {
    std::string skin_path;
    ChangeHandler on_change;
    Lark::WidgetContainer* parent = nullptr;
    Slidebar* widget = nullptr;
};

namespace {

// A free function because it runs for the base initialiser, before the slide bar's members exist.
// Without a language skin it throws the same kind of error as a missing image, since the thumb is
// required.
boost::shared_ptr<Lark::Image> skin_thumb(const std::string& skin_path) {
    Skin* skin = Skin::language_skin();
    if (!skin)
        throw std::runtime_error("Image resource not found: " + skin_path + "/thumb");
    return skin->image(skin_path + "/thumb");
}

// The track is optional: no skin or no such image gives an empty pointer instead of an error.
boost::shared_ptr<Lark::Image> skin_track(const std::string& skin_path) {
    Skin* skin = Skin::language_skin();
    return skin ? skin->image_resource(skin_path + "/track") : boost::shared_ptr<Lark::Image>();
}

}  // namespace

// A missing thumb throws while the base's arguments are worked out, before the bar is added to the
// table, so no entry is left behind.
Slidebar::Slidebar(Lark::WidgetContainer* parent, const std::string& skin_path)
    : Lark::Slider(skin_track(skin_path), skin_thumb(skin_path), impl::slider_listener().next_id(),
                   &impl::slider_listener()),
      impl_(std::make_unique<Impl>()) {
    impl::slider_listener().add(mId, this);
    impl_->skin_path = skin_path;
    impl_->parent = parent;
    impl_->widget = this;
    if (Skin* skin = Skin::language_skin()) {
        const Point at = skin->position(skin_path);
        const Size size = skin->dimensions(skin_path);
        Resize(at.x, at.y, size.width, size.height);
    }
    if (parent)
        parent->AddWidget(this);
}

// No skin is read here, so the caller must give the bar its position and size.
Slidebar::Slidebar(Lark::WidgetContainer* parent, const boost::shared_ptr<Lark::Image>& track,
                   const boost::shared_ptr<Lark::Image>& thumb)
    : Lark::Slider(track, thumb, impl::slider_listener().next_id(), &impl::slider_listener()),
      impl_(std::make_unique<Impl>()) {
    impl::slider_listener().add(mId, this);
    impl_->parent = parent;
    impl_->widget = this;
    if (parent)
        parent->AddWidget(this);
}

// The same order as in the edit box: out of the table, out of the parent and manager, and impl_
// last.
Slidebar::~Slidebar() {
    impl::slider_listener().remove(mId);
    if (impl_->parent)
        impl_->parent->RemoveWidget(this);
    if (mManager)
        mManager->ForgetWidget(this);
    impl_.reset();
}

void Slidebar::Draw(Lark::Graphics* g) {
    Lark::Slider::Draw(g);
}
void Slidebar::set_value(float value) {
    SetValue(static_cast<double>(value));
}
// The engine's value is a fraction: 45 percent is set as 0.45.
void Slidebar::set_value_percent(int percent) {
    SetValue(percent / 100.0);
}
int Slidebar::value_percent() const {
    // Cut toward zero as in the listener, so a value of 0.456 answers 45 both here and in the
    // handler.
    return static_cast<int>(mVal * 100.0);
}

void Slidebar::set_on_change(const ChangeHandler& handler) {
    ChangeHandler copy(handler);
    impl_->on_change.swap(copy);
}

// Expects a percentage, already multiplied by the listener, and passes it on unchanged.
void Slidebar::fire_changed(double value) {
    if (impl_->on_change) {
        ChangeHandler handler = impl_->on_change;
        handler(value);
    }
}

// ---- ListBox -------------------------------------------------------------------------------------

struct ListBox::Impl {
    std::string skin_path;
    boost::shared_ptr<Lark::Image> background;
    // Made when the lines no longer fit, dropped when they fit again.
    boost::shared_ptr<Lark::ScrollbarWidget> scroll_bar;
    LineHandler on_open;
    LineHandler on_select;
    // The full texts, where entry i belongs to engine line i, which may show a shortened form.
    // Change lines through add_line, remove_line and remove_all, which keep the two in step.
    std::vector<std::wstring> texts;
    Lark::WidgetContainer* parent = nullptr;
    ListBox* widget = nullptr;
};

namespace {

// The list's font (required: a list cannot lay its lines out without one), rectangle, background
// image and colours; a background image leaves the background and border transparent.
void load_list_look(ListBox& list, Skin& skin, const std::string& path,
                    boost::shared_ptr<Lark::Image>& background) {
    // Read first because it throws when the font is missing, before anything else of the list has
    // been changed.
    list.mFont = skin.font(path + "/font");
    const Point at = skin.position(path);
    const Size size = skin.dimensions(path);
    list.Resize(at.x, at.y, size.width, size.height);
    background = skin.image_resource(path + "/background");
    list.SetColor(ListBox::COLOR_BKG, Lark::Color(0, 0, 0, 0));
    list.SetColor(ListBox::COLOR_OUTLINE, Lark::Color(0, 0, 0, 0));
    if (!background) {
        if (has_color(skin, path + "/background"))
            list.SetColor(ListBox::COLOR_BKG, skin.color(path + "/background"));
        if (has_color(skin, path + "/border"))
            list.SetColor(ListBox::COLOR_OUTLINE, skin.color(path + "/border"));
    }
    const std::pair<const char*, int> colors[] = {{"/text", ListBox::COLOR_TEXT},
                                                  {"/hilite", ListBox::COLOR_HILITE},
                                                  {"/select", ListBox::COLOR_SELECT},
                                                  {"/select_text", ListBox::COLOR_SELECT_TEXT}};
    // A colour the skin leaves out keeps the engine's default.
    for (const auto& [suffix, index] : colors) {
        if (has_color(skin, path + suffix))
            list.SetColor(index, skin.color(path + suffix));
    }
}

}  // namespace

// The base starts without a font and load_list_look supplies it. A list with an empty skin path
// stays without one until it is given a font, and add_line then shortens nothing.
ListBox::ListBox(Lark::WidgetContainer* parent, const std::string& skin_path)
    : Lark::ListWidget(impl::list_box_listener().next_id(), boost::shared_ptr<Lark::Font>(),
                       &impl::list_box_listener()),
      impl_(std::make_unique<Impl>()) {
    impl::list_box_listener().add(mId, this);
    impl_->skin_path = skin_path;
    impl_->parent = parent;
    impl_->widget = this;
    Skin* skin = Skin::language_skin();
    if (skin && !skin_path.empty()) {
        // The destructor does not run for an object whose constructor throws, so the id must be
        // taken out here.
        try {
            load_list_look(*this, *skin, skin_path, impl_->background);
        } catch (...) {
            // No listener may keep the id of a list that was never made.
            impl::list_box_listener().remove(mId);
            throw;
        }
    }
    if (parent)
        parent->AddWidget(this);
}

ListBox::~ListBox() {
    impl::list_box_listener().remove(mId);
    if (impl_->parent)
        impl_->parent->RemoveWidget(this);
    if (mManager)
        mManager->ForgetWidget(this);
    // A skin-built scroll bar held in impl_ takes itself off the list as it is destroyed, which
    // must happen while the engine list still exists.
    impl_.reset();
}

void ListBox::Draw(Lark::Graphics* g) {
    if (impl_->background)
        g->DrawImage(impl_->background.get(), 0, 0);
    Lark::ListWidget::Draw(g);
}

void ListBox::MouseLeave() {
    Lark::ListWidget::MouseLeave();
    MarkChildDirtyFull(this);
}

void ListBox::Sort(bool ascending) {
    Lark::ListWidget::Sort(ascending);
}
std::wstring ListBox::GetLine(int index) {
    return Lark::ListWidget::GetLine(index);
}
void ListBox::RemoveLine(int index) {
    Lark::ListWidget::RemoveLine(index);
}
void ListBox::RemoveAll() {
    Lark::ListWidget::RemoveAll();
}

// The handler runs last, so it already sees the new selection. The index is passed on unchecked.
void ListBox::select_line(int index) {
    MarkChildDirtyFull(this);
    SetSelect(index);
    if (impl_->on_select) {
        LineHandler handler = impl_->on_select;
        handler(index);
    }
}

// Only tells the handler; the selection is not touched here.
void ListBox::open_line(int index) {
    if (impl_->on_open) {
        LineHandler handler = impl_->on_open;
        handler(index);
    }
}

void ListBox::on_hilite_changed(int old_index, int new_index) {
    (void)old_index, (void)new_index;
    MarkChildDirtyFull(this);
}

// The caller takes ownership: update_scroll_bar puts the result in a shared pointer, so an
// override must answer a newly made bar or null.
Lark::ScrollbarWidget* ListBox::create_scrollbar() {
    return new ScrollBar(impl_->skin_path + "/scrollbar");
}

// Run after every change of the lines. With a page of 10 lines, the tenth needs no bar and the
// eleventh makes one; further lines keep the same bar.
void ListBox::update_scroll_bar() {
    if (GetLineCount() > mPageSize) {
        // A list made without a skin has nothing to build its bar from.
        if (impl_->scroll_bar || impl_->skin_path.empty())
            return;
        impl_->scroll_bar.reset(create_scrollbar());
        if (auto* bar = dynamic_cast<ScrollBar*>(impl_->scroll_bar.get())) {
            bar->attach(this);
        } else if (impl_->scroll_bar) {
            // An engine bar of a derived list: attached the way the skin-built one attaches.
            Lark::ScrollbarWidget* plain = impl_->scroll_bar.get();
            // Puts the bar against the right edge: in a list 200 wide, a bar 16 wide starts at
            // 184.
            plain->Resize(mWidth - plain->mWidth, 0, plain->mWidth, plain->mHeight);
            plain->SetMaxValue(GetLineCount());
            plain->SetPageSize(mPageSize);
            mScrollbar = plain;
            AddWidget(plain);
        }
    } else if (impl_->scroll_bar) {
        // A plain engine bar does not detach itself, so it must leave the list and mScrollbar
        // before it is freed, or both would keep a dangling pointer.
        if (!dynamic_cast<ScrollBar*>(impl_->scroll_bar.get())) {
            RemoveWidget(impl_->scroll_bar.get());
            if (mScrollbar == impl_->scroll_bar.get())
                mScrollbar = nullptr;
        }
        // A skin-built bar leaves the list itself when it goes.
        impl_->scroll_bar.reset();
        // Back to the top: all the lines fit now, and a kept offset would hide the first ones with
        // no bar to scroll back.
        mPosition = 0;
    }
}

// Keeps the full text but gives the engine a form that fits, so line_text and find_line work with
// what the caller passed. Answers the engine's index of the new line.
int ListBox::add_line(const std::wstring& text) {
    impl_->texts.push_back(text);
    std::wstring shown = text;
    // A list 200 wide leaves 170 for the text.
    const int room = mWidth - 30;
    if (mFont && mFont->StringWidth(shown) > room) {
        // The longest start of the text that fits with "..." after it; "..." alone at worst.
        for (std::size_t c = text.size(); c >= 1; --c) {
            // For "Hello" the tries are "Hell...", "Hel..." and so on down to "..." at c = 1. The
            // loop ends there, before the unsigned counter could wrap below zero.
            shown = text.substr(0, c - 1) + L"...";
            if (mFont->StringWidth(shown) <= room)
                break;
        }
    }
    const int index = AddLine(shown, false);
    // Must follow AddLine, as it compares the engine's line count with the page.
    update_scroll_bar();
    return index;
}

// An index outside the list is ignored. Otherwise the text and the engine line go together, so
// that later indices still match.
void ListBox::remove_line(int index) {
    if (index < 0 || index >= static_cast<int>(impl_->texts.size()))
        return;
    impl_->texts.erase(impl_->texts.begin() + index);
    RemoveLine(index);
    // Keeps the selection inside the list: with the last of five lines selected (4), removing it
    // leaves 3, and an empty list gets -1. The select handler is not called for this.
    const int n = GetLineCount();
    if (n == 0)
        mSelectIdx = -1;
    else if (mSelectIdx >= n)
        mSelectIdx = n - 1;
    update_scroll_bar();
}

// The bar is updated last, when the count is already zero, so an existing one is dropped and the
// position returns to 0.
void ListBox::remove_all() {
    RemoveAll();
    impl_->texts.clear();
    update_scroll_bar();
}

// The full text, even when the line shows a shortened one. A bad index answers an empty text, just
// as an empty line does.
std::wstring ListBox::line_text(int index) const {
    if (index < 0 || index >= static_cast<int>(impl_->texts.size()))
        return std::wstring();
    return impl_->texts[index];
}

int ListBox::line_count() {
    return GetLineCount();
}

// Compares whole texts exactly, so a line shown as "Hell..." is found by "Hello". The first of
// equal lines wins; -1 means none.
int ListBox::find_line(const std::wstring& text) const {
    for (std::size_t i = 0; i < impl_->texts.size(); ++i) {
        if (impl_->texts[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

void ListBox::set_on_select(const LineHandler& handler) {
    LineHandler copy(handler);
    impl_->on_select.swap(copy);
}

void ListBox::set_on_open(const LineHandler& handler) {
    LineHandler copy(handler);
    impl_->on_open.swap(copy);
}

// Does nothing until the list has a widget manager.
void ListBox::take_focus() {
    if (mManager)
        mManager->SetFocus(this);
}

void ListBox::set_background(const boost::shared_ptr<Lark::Image>& image) {
    impl_->background = image;
}

}  // namespace ostra::lark
