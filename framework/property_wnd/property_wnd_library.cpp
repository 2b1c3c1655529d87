// The developer property window: a second window beside the game's that lists the properties
// of the selected elements (of every element while nothing is selected), one element path as a
// heading followed by its "name = value" rows, drawn with the engine's system font. A click on
// a row edits its value: typing changes it, Backspace removes the last character, Return writes
// it back through the program (so bound controls move at once), Escape gives up. The wheel
// scrolls.
//
// The library runs inside the program and uses the program's own engine code (fonts, images,
// drawing): it is loaded by the program only, never linked. Its native window comes from a driver
// (driver.h; the SDL one in sdl/), which reports the window's events whoever pumps their queue.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/properties/properties.h"
#include "engine/font/SysFont.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/gui/property_wnd.h"
#include "framework/property_wnd/driver.h"

namespace {

using ostra::prop_wnd::detail::WindowDriver;
using ostra::prop_wnd::detail::WindowEvents;
using ostra::properties::Properties;
using ostra::properties::Property;

constexpr int kWidth = 420;
constexpr int kHeight = 480;
constexpr int kMargin = 4;
const Lark::Color kBackground(40, 40, 48, 255);
const Lark::Color kHeading(255, 210, 120, 255);
const Lark::Color kText(230, 230, 230, 255);
const Lark::Color kEditing(120, 200, 255, 255);
const Lark::Color kEditBackground(70, 70, 100, 255);

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// One line of the list: a heading (an element path) or a property of the element above it.
struct Row {
    Properties* element = nullptr;
    Property* property = nullptr;
};

class Window final : public ostra::prop_wnd::PropertyWndInterface, WindowEvents {
public:
    Window() : driver_(ostra::prop_wnd::detail::make_sdl_driver()) {}
    ~Window() override { close_(); }

    // ---- What the program calls ----
    void set_callback(ostra::prop_wnd::PropertyWndCallback* callback) override {
        callback_ = callback;
        if (!callback_) {
            selection_.clear();
            rows_.clear();
            close_();
        }
    }
    void select_at(std::list<Properties*>* list, int, int) override { select(list); }
    const std::vector<Properties*>* selection() override { return &selection_; }
    void select(std::list<Properties*>* list) override {
        selection_.clear();
        add_to_selection(list);
    }
    void add_to_selection(std::list<Properties*>* list) override {
        if (list)
            for (Properties* element : *list)
                if (std::find(selection_.begin(), selection_.end(), element) == selection_.end())
                    selection_.push_back(element);
        changed_();
    }
    void clear_selection() override {
        selection_.clear();
        changed_();
    }
    void show() override {
        if (!open_())
            return;
        driver_->show();
        shown_ = true;
        changed_();
    }
    int hide() override {
        stop_editing_();
        driver_->hide();
        shown_ = false;
        return 0;
    }
    void notify() override { changed_(); }
    void notify_value(int) override { changed_(); }
    void property_changed(Property*) override { changed_(); }
    void properties_added(Properties*) override { changed_(); }
    void properties_removed(Properties* element) override {
        // The object is gone: nothing may point at it any more.
        selection_.erase(std::remove(selection_.begin(), selection_.end(), element), selection_.end());
        if (editing_element_ == element)
            stop_editing_();
        changed_();
    }
    void holder_added(ostra::properties::PropertyHolder*) override {}
    void holder_removed(ostra::properties::PropertyHolder*) override {}
    void manager_added(ostra::properties::PropertyManager*) override { changed_(); }
    void manager_removed(ostra::properties::PropertyManager*) override {
        selection_.clear();
        stop_editing_();
        changed_();
    }
    void selecter_registered(const std::string&) override {}
    void set_text(const std::string& text) override {
        title_ = text;
        driver_->set_title(title_);
    }

    // ---- What the tests look at ----
    std::string rows_text() {
        rebuild_();
        std::string out;
        for (const Row& row : rows_)
            out += row_text_(row) + "\n";
        return out;
    }
    int row_of(const std::string& element, const std::string& name) {
        rebuild_();
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].property && rows_[i].element->path() == element && rows_[i].property->name() == name)
                return static_cast<int>(i);
        return -1;
    }
    int row_height() const { return font_ ? font_->GetHeight() + 2 : 0; }
    unsigned window_id() const { return driver_->window_id(); }
    // Pixels of the last picture in the text colours.
    int ink() const { return ink_; }

    // ---- Events of the window, while it is shown ----
    void on_click(int y) override {
        if (shown_)
            click_(y);
    }
    void on_wheel(int notches) override {
        if (!shown_)
            return;
        scroll_ = std::max(0, scroll_ - notches);
        draw_();
    }
    void on_text(const std::string& text) override {
        if (!shown_ || !editing_element_)
            return;
        edit_ += text;
        draw_();
    }
    void on_key(Key key) override {
        if (shown_ && editing_element_)
            key_(key);
    }
    void on_close() override {
        if (shown_)
            hide();
    }
    void on_exposed() override {
        if (shown_)
            draw_();
    }

private:
    bool open_() {
        if (driver_->is_open())
            return true;
        if (!driver_->open(title_, kWidth, kHeight, *this))
            return false;
        if (!font_)
            font_ = std::make_unique<Lark::SysFont>("Courier New", 10, false, false, false);
        return true;
    }

    void close_() {
        if (!driver_->is_open())
            return;
        driver_->close();
        shown_ = false;
        stop_editing_();
    }

    void stop_editing_() {
        editing_element_ = nullptr;
        editing_name_.clear();
        driver_->stop_text_input();
    }

    void changed_() { draw_(); }

    // The list follows the selection, or every element while nothing is selected. Rebuilt before
    // every use: a property may have left its element since.
    void rebuild_() {
        rows_.clear();
        std::vector<Properties*> elements = selection_;
        if (elements.empty() && callback_)
            for (unsigned i = 0; i < callback_->properties_count(); ++i)
                elements.push_back(callback_->properties_at(i));
        for (Properties* element : elements) {
            rows_.push_back(Row{element, nullptr});
            for (Property* property : element->property_list())
                rows_.push_back(Row{element, property});
        }
        editing_ = -1;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].element == editing_element_ && rows_[i].property &&
                rows_[i].property->name() == editing_name_)
                editing_ = static_cast<int>(i);
        if (editing_ < 0)
            editing_element_ = nullptr;
    }

    static std::string row_text_(const Row& row) {
        if (!row.property)
            return row.element->path();
        return "  " + row.property->name() + " = " + row.property->value();
    }

    void click_(int y) {
        rebuild_();
        const int height = row_height();
        if (height <= 0)
            return;
        const int index = (y - kMargin) / height + scroll_;
        if (y < kMargin || index >= static_cast<int>(rows_.size()) ||
            !rows_[static_cast<std::size_t>(index)].property) {
            stop_editing_();
        } else {
            const Row& row = rows_[static_cast<std::size_t>(index)];
            editing_element_ = row.element;
            editing_name_ = row.property->name();
            edit_ = row.property->value();
            driver_->start_text_input();
        }
        draw_();
    }

    void key_(Key key) {
        rebuild_();
        if (editing_ < 0)
            return;
        if (key == Key::backspace) {
            // One character: the last UTF-8 sequence.
            while (!edit_.empty() && (static_cast<unsigned char>(edit_.back()) & 0xC0) == 0x80)
                edit_.pop_back();
            if (!edit_.empty())
                edit_.pop_back();
        } else if (key == Key::enter) {
            const Row row = rows_[static_cast<std::size_t>(editing_)];
            stop_editing_();
            if (callback_)
                callback_->set_property_value(row.property, edit_);
            changed_();
            return;
        } else if (key == Key::escape) {
            stop_editing_();
        }
        draw_();
    }

    void draw_() {
        if (!driver_->is_open() || !shown_ || !font_)
            return;
        rebuild_();
        int width = kWidth, height = kHeight;
        driver_->size(width, height);
        Lark::MemoryImage image;
        image.Create(width, height);
        {
            Lark::Graphics g(&image);
            g.BeginDraw();
            g.SetColor(kBackground);
            g.FillRect(0, 0, width, height);
            const int line = row_height();
            const Lark::Rect clip(0, 0, width, height);
            for (std::size_t i = static_cast<std::size_t>(scroll_); i < rows_.size(); ++i) {
                const int top = kMargin + (static_cast<int>(i) - scroll_) * line;
                if (top > height)
                    break;
                std::string text = row_text_(rows_[i]);
                Lark::Color color = rows_[i].property ? kText : kHeading;
                if (static_cast<int>(i) == editing_) {
                    text = "  " + rows_[i].property->name() + " = " + edit_ + "_";
                    color = kEditing;
                    g.SetColor(kEditBackground);
                    g.FillRect(0, top, width, line);
                }
                font_->DrawString(&g, kMargin, top + font_->GetAscent(), wide(text), color, clip);
            }
            g.EndDraw();
        }
        const std::uint32_t* bits = image.GetBits();
        ink_ = 0;
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        const std::uint32_t background = 0xFF000000u | (40u << 16) | (40u << 8) | 48u;
        for (std::size_t i = 0; i < count; ++i)
            if (bits[i] != background && (bits[i] & 0xFF000000u) != 0)
                ++ink_;
        driver_->present(bits, width, height);
    }

    ostra::prop_wnd::PropertyWndCallback* callback_ = nullptr;
    std::vector<Properties*> selection_;
    std::vector<Row> rows_;
    std::unique_ptr<WindowDriver> driver_;
    bool shown_ = false;
    std::unique_ptr<Lark::Font> font_;
    std::string title_ = "Properties";
    int scroll_ = 0;
    int editing_ = -1;  // the row of the edited property, found again by element and name
    Properties* editing_element_ = nullptr;
    std::string editing_name_;
    std::string edit_;
    int ink_ = 0;
};

Window& window() {
    static Window instance;
    return instance;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ostra::prop_wnd::PropertyWndInterface* property_wnd_interface() {
    return &window();
}

// For tests: the listed rows, one a line; the row of an element's property (-1 when not
// listed) and the height of a row; the window system's id of the window; the text pixels of the
// last picture.
__attribute__((visibility("default"))) int property_wnd_rows(char* buffer, int size) {
    const std::string text = window().rows_text();
    if (buffer && size > 0) {
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

__attribute__((visibility("default"))) int property_wnd_row_of(const char* element, const char* name) {
    return window().row_of(element, name);
}

__attribute__((visibility("default"))) int property_wnd_row_height() {
    return window().row_height();
}

__attribute__((visibility("default"))) unsigned property_wnd_window_id() {
    return window().window_id();
}

__attribute__((visibility("default"))) int property_wnd_ink() {
    return window().ink();
}

}  // extern "C"
