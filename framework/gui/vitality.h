// The liveness record that lets holders of a plain pointer to a control find out whether the
// control is still alive: the input processor queues the controls that want an event with such a
// handle and skips those that a handler destroyed before their turn.
//
//     ostra::VitalityHandle handle = control.vitality_handle();
//     ... // callbacks may destroy the control
//     if (handle.is_alive()) control.dispatch_event(answer, event);
//
// Main thread only; the count is not atomic.
#pragma once

namespace ostra {

class VitalityInformer;

// The shared record: one count for the informer while it lives and one per handle.
struct VitalityRecord {
    int references = 0;
    bool alive = true;
};

// A reference to an informer's record; empty when taken on no informer.
class VitalityHandle {
public:
    VitalityHandle() = default;
    VitalityHandle(const VitalityHandle& other);
    VitalityHandle& operator=(const VitalityHandle& other);
    ~VitalityHandle();

    // True while the informer has not been destroyed; false for an empty handle.
    bool is_alive() const noexcept { return record_ && record_->alive; }
    VitalityInformer* informer() const noexcept { return informer_; }

private:
    friend class VitalityInformer;
    VitalityHandle(VitalityInformer* informer, VitalityRecord* record) noexcept
        : informer_(informer), record_(record) {}
    void release_() noexcept;

    VitalityInformer* informer_ = nullptr;
    VitalityRecord* record_ = nullptr;
};

class VitalityInformer {
public:
    VitalityInformer() = default;
    VitalityInformer(const VitalityInformer&) = delete;
    VitalityInformer& operator=(const VitalityInformer&) = delete;
    // Clears the alive flag and drops the informer's reference.
    virtual ~VitalityInformer();

    // Creates the record on first use (count 2: the informer and the handle), else adds one.
    VitalityHandle vitality_handle();
    // A handle on `informer`, empty when it is null.
    static VitalityHandle handle_of(VitalityInformer* informer);

    // The record's reference count, 0 while nothing observes the informer (for tests).
    int vitality_references() const noexcept { return record_ ? record_->references : 0; }

private:
    VitalityRecord* record_ = nullptr;
};

}  // namespace ostra
