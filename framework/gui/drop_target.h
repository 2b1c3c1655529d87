// Files dragged from the desktop onto the game window, handed to the receiver under the pointer.
// Receivers register with the process-wide manager; while one is registered the manager takes
// the window's drops. Later registrations lie on top. Main thread only.
//
//     DropTargetManager::create();
//     DropTargetManager::instance()->add_receiver(&panel);   // panel.on_drop(point, files)
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/lark_property_holder.h"

namespace ostra::lark {

class DropReceiver {
public:
    virtual ~DropReceiver() = default;
    // Top-left and size in the window's client coordinates.
    virtual Point position() const = 0;
    virtual Size dimensions() const = 0;
    virtual void on_drag_enter(const Point& point, const std::vector<std::string>& files) = 0;
    virtual void on_drag_over(const Point& point) = 0;
    virtual void on_drag_leave() = 0;
    virtual void on_drop(const Point& point, const std::vector<std::string>& files) = 0;
    virtual bool is_visible() const = 0;
};

// The drag notifications in client coordinates. The window system delivers drops; a back-end
// that also reports drags in progress calls the first three.
class DropTarget {
public:
    virtual ~DropTarget() = default;
    virtual void drag_enter(const Point& point, const std::vector<std::string>& files) = 0;
    virtual void drag_over(const Point& point) = 0;
    virtual void drag_leave() = 0;
    virtual void drop(const Point& point, const std::vector<std::string>& files) = 0;
};

class DropTargetManager {
public:
    static void create();
    static DropTargetManager* instance() noexcept;
    // Stops taking drops and deletes the manager.
    static void destroy();

    void add_receiver(DropReceiver* receiver);
    // A current receiver removed during a drag gets no leave notification.
    void remove_receiver(DropReceiver* receiver);
    DropReceiver* current_receiver() const noexcept;
    bool is_dragging() const noexcept;
    void set_dragging(bool dragging) noexcept;
    bool accepting() const noexcept;
    DropTarget& target() noexcept;

    struct Impl;

private:
    DropTargetManager();
    ~DropTargetManager();
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
