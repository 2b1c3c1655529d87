// Shared pieces of the widget tests: a fixed-width font, a host that records cursor changes and
// keeps its own clipboard, a widget that records what reaches it, and a manager fixture with an
// 800 × 600 screen mapped one to one.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Font.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"

namespace widget_test {

// Every character at or above U+0020 is 6 pixels wide, control characters 0; height 12, ascent 10.
class FixedFont : public Lark::Font {
public:
    static constexpr int kAdvance = 6;
    // Tests that place the cursor or size a view by lines count on this height of 12.
    FixedFont() {
        mAscent = 10;
        mHeight = 12;
    }
    // L"only" measures 4 × 6 = 24, and an empty text 0.
    int StringWidth(const std::wstring& text) override {
        int width = 0;
        for (wchar_t c : text)
            width += c >= 0x20 ? kAdvance : 0;
        return width;
    }
    // A derived font has to override this as well, or its copies would fall back to a plain
    // FixedFont.
    Lark::Font* Duplicate() override { return new FixedFont(*this); }
};

// Makes a new font at each call, so lists built from separate calls share no font.
inline boost::shared_ptr<Lark::Font> MakeFont() {
    return boost::shared_ptr<Lark::Font>(new FixedFont);
}

// A host that tests steer through public fields: they set the activity, the step limit or a
// callback, and read back what was asked of it.
class TestHost : public Lark::WidgetHost {
public:
    void SetCursor(int cursor) override {
        WidgetHost::SetCursor(cursor);
        // Appended even when the cursor is the same as before, so the list shows calls and not
        // just changes.
        cursors.push_back(cursor);
    }
    bool IsActive() override { return active; }
    bool CopyToClipboard(const std::string& text) override {
        clipboard = text;
        return true;
    }
    std::string GetClipboardString() override { return clipboard; }
    // Counts first, then runs the callback, then compares, so a callback that lowers maxSteps
    // takes effect in the same step. By default the first 999 calls return true and the 1000th
    // false, which ends a loop that runs on this result even if the awaited event does not come.
    bool UpdateAppStep() override {
        ++steps;
        // Calling an empty std::function throws, and onStep is empty unless a test sets it.
        if (onStep)
            onStep();
        return steps < maxSteps;
    }
    // Notes the id and removes nothing.
    void RemoveDialog(int id) override { removedDialogs.push_back(id); }
    Lark::DialogListener* GetDialogListener() override { return dialogListener; }

    std::vector<int> cursors;
    bool active = true;
    std::string clipboard;
    int steps = 0;
    int maxSteps = 1000;
    std::function<void()> onStep;
    std::vector<int> removedDialogs;
    Lark::DialogListener* dialogListener = nullptr;
};

// Records the widget calls it receives as short texts ("down 0 1 @3,4").
class RecordingWidget : public Lark::Widget {
public:
    // The log may be null, as for widgets whose calls do not matter; Record then drops the text.
    // The widget does not own the log.
    explicit RecordingWidget(std::vector<std::string>* log = nullptr, const std::string& name = "w")
        : mLog(log), mName(name) {}
    // The callback comes last, after the update is counted, so it may take this widget out of the
    // manager. It must not delete the widget, which holds the function being run.
    void Update() override {
        Widget::Update();
        ++updates;
        if (onUpdate)
            onUpdate();
    }
    using Widget::MouseDown;
    using Widget::MouseUp;
    // The order is button, count, position: "down 1 2 @5,6" is button 1, a double press, at 5,6.
    // The using declarations keep the base's other overloads visible, which this override would
    // hide.
    void MouseDown(int x, int y, int button, int count) override {
        Record("down " + std::to_string(button) + " " + std::to_string(count) + " @" + std::to_string(x) +
               "," + std::to_string(y));
    }
    void MouseUp(int x, int y, int button, int count) override {
        Record("up " + std::to_string(button) + " " + std::to_string(count) + " @" + std::to_string(x) + "," +
               std::to_string(y));
    }
    void MouseDrag(int x, int y) override { Record("drag @" + std::to_string(x) + "," + std::to_string(y)); }
    void MouseEnter() override { Record("enter"); }
    void MouseLeave() override { Record("leave"); }
    // Written as a number, so 'a' appears as 97 and characters outside ASCII can be compared as
    // plain text.
    void KeyChar(wchar_t c) override { Record("char " + std::to_string(static_cast<int>(c))); }
    void KeyDown(int key) override { Record("keydown " + std::to_string(key)); }
    void KeyUp(int key) override { Record("keyup " + std::to_string(key)); }
    // Focus notices run the base handler before they are recorded, unlike the mouse and key
    // handlers of this class.
    void GotFocus() override {
        Widget::GotFocus();
        Record("gotfocus");
    }
    void LostFocus() override {
        Widget::LostFocus();
        Record("lostfocus");
    }
    void MouseWheel(int notches) override { Record("wheel " + std::to_string(notches)); }

    void Record(const std::string& what) {
        if (mLog != nullptr)
            mLog->push_back(mName + " " + what);
    }

    std::vector<std::string>* mLog;
    std::string mName;
    int updates = 0;
    std::function<void()> onUpdate;
};

// The manager receives the host's address when it is built, so the host is declared before it.
class ManagerTest : public ::testing::Test {
protected:
    ManagerTest() : manager(&host) {
        manager.SetMouseRects(Lark::Rect(0, 0, 800, 600), Lark::Rect(0, 0, 800, 600));
    }
    // Adds a recording widget at the rectangle as a top-level widget.
    RecordingWidget* Add(const std::string& name, int x, int y, int w, int h) {
        // The vector owns the widgets while the manager holds plain pointers. The returned pointer
        // stays valid as the vector grows, but a test that clears the vector must first empty the
        // manager.
        widgets.emplace_back(new RecordingWidget(&log, name));
        RecordingWidget* widget = widgets.back().get();
        widget->Resize(x, y, w, h);
        manager.AddWidget(widget);
        return widget;
    }
    // The body runs before the members are destroyed, so notices sent during the removal still
    // find their widgets and the log.
    ~ManagerTest() override { manager.RemoveAllWidgets(false, true); }

    TestHost host;
    Lark::WidgetManager manager;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingWidget>> widgets;
};

}  // namespace widget_test
