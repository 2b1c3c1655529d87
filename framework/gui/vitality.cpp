/*
 * Lets handles find out whether an object is still alive through a counted record on the heap. The
 * informer and its handles each hold one reference, and whoever drops the last one deletes the
 * record, so it can outlive the informer.
 */
#include "framework/gui/vitality.h"

namespace ostra {

VitalityHandle::VitalityHandle(const VitalityHandle& other)
    : informer_(other.informer_), record_(other.record_) {
    if (record_)
        ++record_->references;
}

VitalityHandle& VitalityHandle::operator=(const VitalityHandle& other) {
    if (this != &other) {
        if (other.record_)
            ++other.record_->references;
        release_();
        informer_ = other.informer_;
        record_ = other.record_;
    }
    return *this;
}

VitalityHandle::~VitalityHandle() {
    release_();
}

void VitalityHandle::release_() noexcept {
    if (record_ && --record_->references == 0)
        delete record_;
    record_ = nullptr;
    informer_ = nullptr;
}

VitalityInformer::~VitalityInformer() {
    if (!record_)
        return;
    // Handles keep their informer pointer after this, so callers must check is_alive() before
    // using it.
    record_->alive = false;
    if (--record_->references == 0)
        delete record_;
    record_ = nullptr;
}

VitalityHandle VitalityInformer::vitality_handle() {
    if (!record_) {
        record_ = new VitalityRecord{2, true};
    } else {
        ++record_->references;
    }
    return VitalityHandle(this, record_);
}

VitalityHandle VitalityInformer::handle_of(VitalityInformer* informer) {
    return informer ? informer->vitality_handle() : VitalityHandle();
}

}  // namespace ostra
