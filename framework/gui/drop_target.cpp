/*
 * Routes file drags and drops to the registered receiver under the pointer. Drag notices enter
 * through target(), while drops also arrive from the platform's file drop handler, which is
 * installed only while accepting is set. Both paths end in the same Impl, whose current receiver
 * and file list carry a drag from one notice to the next. Call create() before using instance(),
 * which is null before that and again after destroy().
 */
#include "framework/gui/drop_target.h"

#include <algorithm>

#include "platform/window.h"

namespace ostra::lark {

namespace {

DropTargetManager* g_manager = nullptr;

// Right and bottom edges are exclusive: x = 10 with width 5 covers 10 to 14, so receivers that
// touch never both claim a point.
bool contains(const DropReceiver* receiver, const Point& point) {
    const Point at = receiver->position();
    const Size size = receiver->dimensions();
    return point.x >= at.x && point.x < at.x + size.width && point.y >= at.y && point.y < at.y + size.height;
}

}  // namespace

struct DropTargetManager::Impl final : DropTarget {
    // Raw pointers that are not deleted here; a receiver must be removed before it dies, because
    // hit tests dereference the entries.
    std::list<DropReceiver*> receivers;
    bool accepting = false;
    DropReceiver* current = nullptr;
    std::vector<std::string> files;
    bool dragging = false;

    // The last registered receiver containing the point (and visible, when asked).
    DropReceiver* receiver_at(const Point& point, bool visible_only) const {
        // Walks backwards so that, where receivers overlap, the one added last wins.
        for (auto it = receivers.rbegin(); it != receivers.rend(); ++it)
            if (contains(*it, point) && (!visible_only || (*it)->is_visible()))
                return *it;
        return nullptr;
    }

    void drag_enter(const Point& point, const std::vector<std::string>& dragged) override {
        if (!dragged.empty()) {
            current = nullptr;
            files = dragged;
            current = receiver_at(point, true);
            if (current)
                current->on_drag_enter(point, files);
        }
        dragging = true;
    }

    // Turns pointer movement into enter, over and leave calls. Moving from A to B gives A
    // on_drag_leave, then B on_drag_enter with the files saved by drag_enter; B's first
    // on_drag_over comes with the next move.
    void drag_over(const Point& point) override {
        if (current && contains(current, point) && current->is_visible()) {
            current->on_drag_over(point);
            return;
        }
        if (current) {
            DropReceiver* left = current;
            // Cleared before the callback, so current_receiver() is already null while
            // on_drag_leave runs.
            current = nullptr;
            left->on_drag_leave();
        }
        current = receiver_at(point, true);
        if (current)
            current->on_drag_enter(point, files);
    }

    void drag_leave() override {
        DropReceiver* left = current;
        current = nullptr;
        if (left)
            left->on_drag_leave();
        files.clear();
        dragging = false;
    }

    void drop(const Point& point, const std::vector<std::string>& dropped) override {
        if (!dropped.empty()) {
            // Invisible receivers take drops too.
            current = receiver_at(point, false);
            if (current && contains(current, point))
                current->on_drop(point, dropped);
            current = nullptr;
            files.clear();
        }
        dragging = false;
    }

    void accept(bool on) {
        accepting = on;
        if (on) {
            // The handler captures this, so it must be uninstalled before the Impl is deleted;
            // destroy() does that.
            platform::set_file_drop_handler(
                [this](HWND, POINT client, const std::vector<std::string>& dropped) {
                    drop(Point{client.x, client.y}, dropped);
                });
        } else {
            platform::set_file_drop_handler(nullptr);
        }
    }
};

DropTargetManager::DropTargetManager() : impl_(new Impl()) {}
DropTargetManager::~DropTargetManager() = default;

void DropTargetManager::create() {
    if (!g_manager)
        g_manager = new DropTargetManager();
}

DropTargetManager* DropTargetManager::instance() noexcept {
    return g_manager;
}

void DropTargetManager::destroy() {
    DropTargetManager* manager = g_manager;
    g_manager = nullptr;
    if (!manager)
        return;
    if (manager->impl_->accepting)
        manager->impl_->accept(false);
    delete manager;
}

void DropTargetManager::add_receiver(DropReceiver* receiver) {
    if (!impl_->accepting)
        impl_->accept(true);
    impl_->receivers.push_back(receiver);
}

// Forgets the receiver as drag target without calling on_drag_leave. An unknown pointer is
// ignored, and removing the last receiver uninstalls the drop handler.
void DropTargetManager::remove_receiver(DropReceiver* receiver) {
    if (impl_->current == receiver)
        impl_->current = nullptr;
    const auto found = std::find(impl_->receivers.begin(), impl_->receivers.end(), receiver);
    if (found != impl_->receivers.end())
        impl_->receivers.erase(found);
    if (impl_->receivers.empty() && impl_->accepting)
        impl_->accept(false);
}

DropReceiver* DropTargetManager::current_receiver() const noexcept {
    return impl_->current;
}
bool DropTargetManager::is_dragging() const noexcept {
    return impl_->dragging;
}
void DropTargetManager::set_dragging(bool dragging) noexcept {
    impl_->dragging = dragging;
}
bool DropTargetManager::accepting() const noexcept {
    return impl_->accepting;
}
DropTarget& DropTargetManager::target() noexcept {
    return *impl_;
}

}  // namespace ostra::lark
