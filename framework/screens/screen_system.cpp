/*
 * Queues requests against a stack of screens and carries them out in batches, so that hooks can
 * make new requests while a batch runs. Executing a command only rearranges the stack and takes
 * screens down; a refresh after each batch then loads, shows and activates what has come to the
 * top. The per-frame pass alternates between processing and calculating until no request is left
 * or processing is refused. Suspension stops that pass but not a direct call to
 * process_commands().
 */
#include "framework/screens/screen_system.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "base/foundation/log.h"
#include "base/foundation/profiler.h"

namespace ostra::screens {

namespace {

// The general log's trace channel: the system's destruction is recorded there.
const LogChannel& system_trace() {
    static const LogChannel channel(static_cast<const char*>(nullptr), kLogInfoFlag, 0);
    return channel;
}

}  // namespace

// ---- Screen ------------------------------------------------------------------------------------

struct Screen::Impl {
    // Set as soon as a push is requested and cleared when the close is executed, so a screen can
    // count as attached before it is on the stack.
    ScreenSystem* system = nullptr;
    bool visible = false;
    bool active = false;
    bool modal = false;
    bool loaded = false;
    bool set_aside = false;
};

Screen::Screen() : impl_(new Impl) {}
Screen::~Screen() = default;

bool Screen::is_attached() const noexcept {
    return impl_->system != nullptr;
}
bool Screen::is_visible() const noexcept {
    return impl_->visible;
}
bool Screen::is_active() const noexcept {
    return impl_->active;
}
bool Screen::is_modal() const noexcept {
    return impl_->modal;
}
bool Screen::is_loaded() const noexcept {
    return impl_->loaded;
}
ScreenSystem* Screen::system() const noexcept {
    return impl_->system;
}

bool Screen::is_set_aside() const noexcept {
    return impl_->set_aside;
}

bool Screen::is_top() const noexcept {
    if (!impl_->system)
        return false;
    const auto& stack = impl_->system->stack();
    return !stack.empty() && stack.back().get() == this;
}

void Screen::close() {
    if (impl_->system)
        impl_->system->close(this);
}

// The flag changes before the hook runs, here and in deactivate() and set_visible(). A hook that
// asks for the same state again returns at once, and one that throws leaves the new state in
// place.
void Screen::activate() {
    if (impl_->active)
        return;
    impl_->active = true;
    on_activate();
}

void Screen::deactivate() {
    if (!impl_->active)
        return;
    impl_->active = false;
    on_deactivate();
}

void Screen::ensure_loaded() {
    if (impl_->loaded)
        return;
    // Marked before load() runs, so a load that throws is not tried again.
    impl_->loaded = true;
    load();
}

void Screen::set_visible(bool visible) {
    if (impl_->visible == visible)
        return;
    impl_->visible = visible;
    if (visible)
        on_show();
    else
        on_hide();
}

void Screen::hide() {
    set_visible(false);
}

// ---- ScreenSystem ------------------------------------------------------------------------------

namespace {

enum class CommandKind { push = 0, push_modal = 1, close = 2 };

// The close target is only compared by address and does not keep the screen alive; a push holds
// its screen until the command has run.
struct Command {
    CommandKind kind;
    const Screen* target = nullptr;  // close: the screen named, null for the top
    std::shared_ptr<Screen> screen;  // pushes
};

}  // namespace

struct ScreenSystem::Impl {
    explicit Impl(ScreenSystem* owner) : owner(owner) {}
    ~Impl() { system_trace().write("screens::~ScreenSystem_Impl_"); }

    ScreenSystem* owner;
    std::vector<ScreenPtr> stack;
    std::vector<Command> queue;
    bool suspended = false;

    void remove_from_stack(const Screen* screen) {
        auto found = std::find_if(stack.begin(), stack.end(),
                                  [screen](const ScreenPtr& entry) { return entry.get() == screen; });
        if (found != stack.end())
            stack.erase(found);
    }

    void execute_push(const ScreenPtr& screen) {
        // Hide from the top down to and including the first full screen.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            // The copy keeps the screen alive through its own hooks.
            const ScreenPtr entry = *it;
            if (!entry)
                continue;
            entry->deactivate();
            entry->hide();
            // With [A, B, M], M modal, this hides M and B and stops; A was already hidden when B
            // was pushed over it.
            if (!entry->is_modal())
                break;
        }
        // Taking out an earlier entry first keeps a screen from being on the stack twice: pushing
        // A onto [A, B] gives [B, A]. Pushing the current top hides it above, and the refresh
        // shows it again.
        remove_from_stack(screen.get());
        stack.push_back(screen);
        screen->impl_->system = owner;
        owner->on_pushed(screen.get());
        screen->on_attached();
    }

    void execute_push_modal(const ScreenPtr& screen) {
        // The old top loses activation but stays visible, unlike in a full push.
        if (!stack.empty() && stack.back())
            stack.back()->deactivate();
        remove_from_stack(screen.get());
        screen->impl_->system = owner;
        // Must be set before the refresh, which reads it to decide whether the screens beneath are
        // loaded and shown too.
        screen->impl_->modal = true;
        stack.push_back(screen);
        owner->on_pushed_modal(screen.get());
        screen->on_attached();
    }

    void execute_close(const Screen* target) {
        for (;;) {
            if (stack.empty() || (target && stack.back().get() != target))
                return;
            // Held here until on_closed has returned, whoever else lets the screen go.
            const ScreenPtr top = stack.back();
            if (top) {
                top->deactivate();
                top->hide();
                // The system pointer is still set during this hook, so the screen can reach its
                // system from it; by the time on_closed() runs it is null.
                top->on_detached();
                top->impl_->system = nullptr;
            }
            owner->on_closed();
            // Looked up by address instead of popped, so nothing goes wrong if a hook has already
            // cleared the stack.
            remove_from_stack(top.get());
            if (stack.empty() || stack.back())
                return;
            target = nullptr;  // an empty entry on top goes as well
        }
    }

    void execute(const Command& command) {
        switch (command.kind) {
            case CommandKind::push:
                execute_push(command.screen);
                break;
            case CommandKind::push_modal:
                execute_push_modal(command.screen);
                break;
            case CommandKind::close:
                execute_close(command.target);
                break;
        }
    }

    // Loads, then shows, from the top down through the modal chain, then activates the top;
    // any request made meanwhile ends it, to be finished after the next batch. A screen set
    // aside is passed over.
    void refresh() {
        // Iterating over a copy keeps the screens alive and the iterators valid whatever the hooks
        // do to the stack.
        const std::vector<ScreenPtr> snapshot = stack;
        for (auto it = snapshot.rbegin(); it != snapshot.rend() && queue.empty(); ++it) {
            if (!*it)
                continue;
            if (!(*it)->is_set_aside())
                (*it)->ensure_loaded();
            if (!(*it)->is_modal())
                break;
        }
        // Showing is a second pass so that the whole visible chain is loaded before the first
        // on_show. With [A, B, M], M modal, both passes visit M and then B.
        for (auto it = snapshot.rbegin(); it != snapshot.rend() && queue.empty(); ++it) {
            if (!*it)
                continue;
            if (!(*it)->is_set_aside())
                (*it)->set_visible(true);
            if (!(*it)->is_modal())
                break;
        }
        // Also what activates the screen uncovered by a close, since execute_close() leaves that
        // to the refresh.
        if (queue.empty() && !stack.empty() && stack.back() && !stack.back()->is_set_aside())
            stack.back()->activate();
    }
};

ScreenSystem::ScreenSystem() : impl_(new Impl(this)) {}
ScreenSystem::~ScreenSystem() = default;

void ScreenSystem::push(const ScreenPtr& screen) {
    if (!screen)
        return;
    // Attached before the command runs, so the screen can already queue its own close; the two
    // commands then execute in order.
    screen->impl_->system = this;
    on_push_requested(screen.get());
    impl_->queue.push_back(Command{CommandKind::push, nullptr, screen});
}

void ScreenSystem::push_modal(const ScreenPtr& screen) {
    if (!screen)
        return;
    screen->impl_->system = this;
    on_push_modal_requested(screen.get());
    impl_->queue.push_back(Command{CommandKind::push_modal, nullptr, screen});
}

void ScreenSystem::close(Screen* screen) {
    on_close_requested();
    impl_->queue.push_back(Command{CommandKind::close, screen, nullptr});
}

void ScreenSystem::process_commands() {
    if (impl_->queue.empty() || !may_process())
        return;
    while (!impl_->queue.empty()) {
        if (!may_process())
            break;
        std::vector<Command> batch;
        // Hooks may append to the queue while the batch runs; swapping it out keeps the loop's
        // iterators valid and leaves new requests for the next round.
        batch.swap(impl_->queue);
        for (const Command& command : batch)
            impl_->execute(command);
        impl_->refresh();
    }
    on_commands_processed();
}

void ScreenSystem::calculate() {
    ProfileScope scope("screens::ScreenSystem::calculate()");
    if (impl_->suspended)
        return;
    // Remembers the screens done this frame across all rounds. If A pushes B from its calculate(),
    // the next round executes the push and calculates B in the same frame, without calculating A
    // twice.
    std::set<const Screen*> calculated;
    do {
        process_commands();
        const std::vector<ScreenPtr> snapshot = impl_->stack;
        for (const ScreenPtr& screen : snapshot) {
            if (screen && screen->is_visible() && !screen->is_set_aside() &&
                calculated.insert(screen.get()).second)
                screen->calculate();
            // A new request may change which screens are visible, so the rest of this round is
            // dropped; screens not yet calculated get their turn in the next one.
            if (!impl_->queue.empty())
                break;
        }
        // Runs once per round, which can be several times in a frame. The loop condition asks
        // may_process() too, because a queue that is being held back would otherwise keep it
        // spinning.
        on_calculated();
    } while (!impl_->queue.empty() && may_process());
}

// Earlier requests are put by so that the close acts on the present top. Requests made by the
// hooks are processed in the same run as far as may_process() allows; whatever remains is
// overwritten when the old queue returns.
void ScreenSystem::close_top_now() {
    std::vector<Command> set_aside;
    set_aside.swap(impl_->queue);
    close(nullptr);
    process_commands();
    impl_->queue = std::move(set_aside);
}

void ScreenSystem::clear() {
    impl_->stack.clear();
    impl_->queue.clear();
    on_cleared();
}

void ScreenSystem::set_aside(Screen& screen) {
    if (!contains(&screen))
        return;
    // Set before the hooks, so the mark stands even if they throw.
    screen.impl_->set_aside = true;
    // Both hooks run, whichever throws: the screen is hidden and inactive afterwards.
    std::exception_ptr failure;
    try {
        screen.deactivate();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        screen.hide();
    } catch (...) {
        // Only the first exception is kept; a second one from hide() is dropped in its favour.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Calling it again while suspended is useful: it deactivates a top screen that a processing run
// has activated in the meantime.
void ScreenSystem::suspend() {
    impl_->suspended = true;
    if (!impl_->stack.empty() && impl_->stack.back())
        impl_->stack.back()->deactivate();
}

// Activates whatever is on top now, which need not be the screen that suspend() deactivated.
void ScreenSystem::resume() {
    impl_->suspended = false;
    if (!impl_->stack.empty() && impl_->stack.back())
        impl_->stack.back()->activate();
}

bool ScreenSystem::is_suspended() const noexcept {
    return impl_->suspended;
}

// Returns a shared pointer by value, so the caller's copy keeps the screen alive even if it is
// closed meanwhile.
ScreenSystem::ScreenPtr ScreenSystem::top_screen() const {
    return impl_->stack.empty() ? ScreenPtr() : impl_->stack.back();
}

bool ScreenSystem::contains(const Screen* screen) const {
    return std::any_of(impl_->stack.begin(), impl_->stack.end(),
                       [screen](const ScreenPtr& entry) { return entry.get() == screen; });
}

bool ScreenSystem::stack_empty() const noexcept {
    return impl_->stack.empty();
}

bool ScreenSystem::nothing_pending() const noexcept {
    return impl_->queue.empty();
}

// With [A] and a queued modal push and close, the close removes the empty entry and the answer is
// false; a second close reaches A, which is not modal, and makes it true.
bool ScreenSystem::changes_main_screen() const {
    // A modal push enters the replay as an empty entry, so closing it again does not count.
    std::vector<const Screen*> copy;
    for (const ScreenPtr& entry : impl_->stack)
        copy.push_back(entry.get());
    for (const Command& command : impl_->queue) {
        switch (command.kind) {
            case CommandKind::push:
                return true;
            case CommandKind::push_modal:
                copy.push_back(nullptr);
                break;
            case CommandKind::close:
                if (!copy.empty()) {
                    const Screen* top = copy.back();
                    copy.pop_back();
                    if (top && !top->is_modal())
                        return true;
                }
                break;
        }
    }
    return false;
}

// With [A], a queued close followed by a push of B gives [B], and the close alone gives an empty
// result. Nothing is executed and no hook is called.
std::vector<ScreenSystem::ScreenPtr> ScreenSystem::pending_stack() const {
    std::vector<ScreenPtr> copy = impl_->stack;
    for (const Command& command : impl_->queue) {
        if (command.kind == CommandKind::close) {
            if (!copy.empty())
                copy.pop_back();
        } else {
            copy.push_back(command.screen);
        }
    }
    return copy;
}

// This is the live vector: executing commands can invalidate its iterators, which is why the loops
// that call hooks in calculate() and refresh() work on copies.
const std::vector<ScreenSystem::ScreenPtr>& ScreenSystem::stack() const noexcept {
    return impl_->stack;
}

}  // namespace ostra::screens
