// Shared pieces of the control tests: a fixed-width font, a widget host that records cursor
// changes, an input processor that turns the manager's input calls into events and delivers them
// to the controls under the manager, and a manager fixture with an 800 x 600 screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/control.h"
#include "framework/gui/events.h"

namespace controls_test {

// Every character is 10 pixels wide; height 12, ascent 10. Drawing fills one pixel per character
// at (x + 10 i, y - 1) in the colour, so tests can see what was drawn where.
class FixedFont : public Lark::Font {
public:
    static constexpr int kAdvance = 10;
    FixedFont() {
        mAscent = 10;
        mHeight = 12;
    }
    int StringWidth(const std::wstring& text) override { return kAdvance * static_cast<int>(text.size()); }
    void DrawString(Lark::Graphics* g, int x, int y, const std::wstring& text, const Lark::Color& color,
                    const Lark::Rect& clip) override {
        (void)g, (void)clip;
        drawn.push_back({x, y, text, color});
    }
    Lark::Font* Duplicate() override { return new FixedFont(*this); }

    struct Drawn {
        int x, y;
        std::wstring text;
        Lark::Color color;
    };
    std::vector<Drawn> drawn;
};

inline boost::shared_ptr<FixedFont> make_font() {
    return boost::make_shared<FixedFont>();
}

class TestHost : public Lark::WidgetHost {
public:
    void SetCursor(int cursor) override {
        WidgetHost::SetCursor(cursor);
        cursors.push_back(cursor);
        if (log)
            log->push_back("cursor " + std::to_string(cursor));
    }
    double GetFrameTime() override { return frame_time; }
    int GetLogicalWidth() override { return width; }
    std::vector<int> cursors;
    std::vector<std::string>* log = nullptr;
    double frame_time = 0.032;
    int width = 800;
};

// Collects the enabled, visible controls of the tree, front first and children before their
// parent, and delivers each event to them in two phases.
class TestInputProcessor : public Lark::InputProcessorBase {
public:
    explicit TestInputProcessor(Lark::WidgetManager* manager) : manager_(manager), builder_(&input) {}

    void MouseMoved(int x, int y) override { builder_.mouse_moved(x, y, sink_()); }
    void MousePressed(int x, int y, int code) override {
        (void)x, (void)y;
        builder_.mouse_pressed(code, sink_());
    }
    void MouseReleased(int x, int y, int code) override {
        (void)x, (void)y;
        builder_.mouse_released(code, sink_());
    }
    void MouseWheel(int notches) override { builder_.wheel(notches, sink_()); }
    void MouseHover(int, int) override {}
    void MouseLeftWindow() override {}
    void KeyReleased(int key) override { builder_.key_released(key, sink_()); }
    void KeyPressed(int key) override { builder_.key_pressed(key, sink_()); }
    void KeyChar(wchar_t c) override { builder_.character(static_cast<char>(c), sink_()); }

    std::vector<ostra::lark::Control*> candidates() const {
        std::vector<ostra::lark::Control*> out;
        const auto& top = manager_->GetChildren();
        for (auto it = top.rbegin(); it != top.rend(); ++it)
            collect(*it, out);
        return out;
    }

    ostra::lark::Input input;
    // Every delivered event, for the tests that check the sequence.
    std::function<void(ostra::lark::events::Event&)> observer;

private:
    static void collect(Lark::Widget* widget, std::vector<ostra::lark::Control*>& out) {
        if (!widget->mVisible || widget->mDisabled)
            return;
        const auto& children = widget->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            collect(*it, out);
        if (ostra::lark::Control* control = ostra::lark::control_of(widget))
            out.push_back(control);
    }
    ostra::lark::EventSink sink_() {
        return [this](ostra::lark::events::Event& event) {
            if (observer)
                observer(event);
            ostra::lark::deliver_event(event, candidates());
        };
    }
    Lark::WidgetManager* manager_;
    ostra::lark::EventBuilder builder_;
};

struct ManagerFixture : ::testing::Test {
    TestHost host;
    Lark::WidgetManager manager{&host};
    boost::shared_ptr<TestInputProcessor> input{new TestInputProcessor(&manager)};
    Lark::MemoryImage screen;

    ManagerFixture() {
        manager.SetMouseRects(Lark::Rect(0, 0, 800, 600), Lark::Rect(0, 0, 800, 600));
        manager.SetInputProcessor(input);
        screen.Create(800, 600);
        manager.mImage = &screen;
    }
    void move(int x, int y) { manager.MouseMove(x, y); }
    void click(int x, int y) {
        manager.MouseMove(x, y);
        manager.MouseDown(x, y, 1);
        manager.MouseUp(x, y, 1);
    }
};

// A 32-bit image of the size filled with the colour.
inline boost::shared_ptr<Lark::MemoryImage> filled_image(int width, int height, std::uint32_t argb) {
    boost::shared_ptr<Lark::MemoryImage> image(new Lark::MemoryImage());
    image->Create(width, height);
    std::uint32_t* bits = image->GetBits();
    for (int i = 0; i < width * height; ++i)
        bits[i] = argb;
    image->BitsChanged();
    return image;
}

}  // namespace controls_test
