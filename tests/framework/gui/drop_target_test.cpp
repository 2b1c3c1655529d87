// The drop target: the receiver on top gets the notifications, visibility decides drags but not
// drops, and files dropped on the window reach the receiver under the pointer.
#include "framework/gui/drop_target.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/window.h"

namespace {

using ostra::lark::DropTargetManager;
using ostra::lark::Point;
using ostra::lark::Size;

struct Receiver : ostra::lark::DropReceiver {
    Point at;
    Size size;
    bool visible = true;
    std::vector<std::string> log;
    Receiver(Point p, Size s) : at(p), size(s) {}
    Point position() const override { return at; }
    Size dimensions() const override { return size; }
    void on_drag_enter(const Point&, const std::vector<std::string>& files) override {
        log.push_back("enter " + files.front());
    }
    void on_drag_over(const Point&) override { log.push_back("over"); }
    void on_drag_leave() override { log.push_back("leave"); }
    void on_drop(const Point& p, const std::vector<std::string>& files) override {
        log.push_back("drop " + files.front() + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    bool is_visible() const override { return visible; }
};

struct DropTest : ::testing::Test {
    void SetUp() override { DropTargetManager::create(); }
    void TearDown() override { DropTargetManager::destroy(); }
    static DropTargetManager& manager() { return *DropTargetManager::instance(); }
};

TEST_F(DropTest, LaterReceiverWinsAndVisibilityGovernsDragsOnly) {
    Receiver below({0, 0}, {100, 100}), above({50, 50}, {100, 100});
    manager().add_receiver(&below);
    manager().add_receiver(&above);
    EXPECT_TRUE(manager().accepting());
    const std::vector<std::string> files{"a.png"};

    manager().target().drag_enter({60, 60}, files);
    EXPECT_EQ(manager().current_receiver(), &above);
    EXPECT_TRUE(manager().is_dragging());
    manager().target().drag_over({61, 61});
    // The receiver under the pointer hides: it leaves, and the one below does not take over at
    // a point it does not contain.
    above.visible = false;
    manager().target().drag_over({120, 120});
    EXPECT_EQ(manager().current_receiver(), nullptr);
    EXPECT_EQ(above.log, (std::vector<std::string>{"enter a.png", "over", "leave"}));
    EXPECT_TRUE(below.log.empty());

    // The drop reaches the invisible receiver on top.
    manager().target().drop({60, 60}, files);
    EXPECT_EQ(above.log.back(), "drop a.png 60,60");
    EXPECT_TRUE(below.log.empty());
    EXPECT_FALSE(manager().is_dragging());

    // Removing the current receiver during a drag sends no leave.
    above.visible = true;
    manager().target().drag_enter({60, 60}, files);
    const std::size_t seen = above.log.size();
    manager().remove_receiver(&above);
    EXPECT_EQ(manager().current_receiver(), nullptr);
    EXPECT_EQ(above.log.size(), seen);
    manager().remove_receiver(&below);
    EXPECT_FALSE(manager().accepting());
}

TEST_F(DropTest, WindowDropsReachTheReceiver) {
    namespace hl = platform::headless;
    hl::reset_window();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"DropTest";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"DropTest", L"Test", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Receiver receiver({10, 10}, {50, 50});
    manager().add_receiver(&receiver);
    hl::drop_files(window, 20, 30, {"/tmp/x.xml"});
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(receiver.log, (std::vector<std::string>{"drop /tmp/x.xml 20,30"}));
    manager().remove_receiver(&receiver);
    hl::reset_window();
}

}  // namespace
