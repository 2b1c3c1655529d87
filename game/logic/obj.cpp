/*
 * Keeps an object's host, position and properties in a private Impl, and passes updates and
 * attachment changes on to overridable hooks. Properties hear about the game only when they are
 * set, replaced or removed on an attached object; attach and detach call just the object's own
 * hooks. An update runs the object first, so properties it adds there are already part of the same
 * tick.
 */
#include "game/logic/obj.h"

#include <limits>

#include "base/foundation/exception.h"
#include "game/logic/game_host.h"

namespace ostra::varnwick::logic {

ObjProperty::~ObjProperty() = default;
void ObjProperty::on_attached(Game*) {}
void ObjProperty::on_detached(Game*) {}
void ObjProperty::update(float) {}

struct Obj::Impl {
    GameHost* host = nullptr;
    Point2f position{std::numeric_limits<float>::min(), std::numeric_limits<float>::min()};
    std::map<std::string, std::shared_ptr<ObjProperty>> properties;
};

Obj::Obj() : impl_(std::make_unique<Impl>()) {}
Obj::Obj(const Obj& other) : ostra::io::Object(other), impl_(std::make_unique<Impl>(*other.impl_)) {}
Obj& Obj::operator=(const Obj& other) {
    if (this != &other)
        *impl_ = *other.impl_;
    return *this;
}
Obj::~Obj() = default;

void Obj::write(ostra::io::OStream&) const {
    OSTRA_THROW_LOGIC("Simulation objects are not archived");
}
void Obj::read(ostra::io::IStream&) {
    OSTRA_THROW_LOGIC("Simulation objects are not archived");
}

void Obj::update(float) {}
void Obj::on_attached() {}
void Obj::on_detached() {}

// The host is stored before the hook runs, so on_attached can already use game() and host();
// detach mirrors this by clearing the host last.
void Obj::attach(GameHost* host) {
    impl_->host = host;
    on_attached();
}

void Obj::detach() {
    on_detached();
    impl_->host = nullptr;
}

void Obj::update_object(float dt) {
    update(dt);
    // A property's update may replace properties; walk a snapshot.
    if (impl_->properties.empty())
        return;
    if (impl_->properties.size() == 1) {
        // This local pointer keeps the property alive even if its own update removes it from the
        // object, without copying the map.
        auto only = impl_->properties.begin()->second;
        only->update(dt);
        return;
    }
    // A property removed during the walk still gets this update, and one added during it waits for
    // the next.
    auto snapshot = impl_->properties;
    for (auto& entry : snapshot)
        entry.second->update(dt);
}

Game* Obj::game() const noexcept {
    return impl_->host ? &impl_->host->game() : nullptr;
}
GameHost* Obj::host() const noexcept {
    return impl_->host;
}
bool Obj::attached() const noexcept {
    return impl_->host != nullptr;
}
Point2f Obj::position() const noexcept {
    return impl_->position;
}
void Obj::set_position(Point2f position) noexcept {
    impl_->position = position;
}

std::shared_ptr<ObjProperty> Obj::property(const std::string& type_name) const {
    auto found = impl_->properties.find(type_name);
    return found == impl_->properties.end() ? nullptr : found->second;
}

// A null value only removes what is there. The owner is set before on_attached, so that hook can
// rely on it.
void Obj::set_property(const std::string& type_name, std::shared_ptr<ObjProperty> value) {
    auto found = impl_->properties.find(type_name);
    if (found != impl_->properties.end()) {
        auto old = found->second;
        if (attached() && old)
            old->on_detached(game());
        // Erasing by key still works if on_detached changed the map, which could have invalidated
        // the found iterator.
        impl_->properties.erase(type_name);
    }
    if (!value)
        return;
    value->set_owner(this);
    impl_->properties[type_name] = value;
    if (attached())
        value->on_attached(game());
}

void Obj::remove_property(const std::string& type_name) {
    auto found = impl_->properties.find(type_name);
    if (found == impl_->properties.end())
        return;
    auto old = found->second;
    if (attached() && old)
        old->on_detached(game());
    impl_->properties.erase(type_name);
}

}  // namespace ostra::varnwick::logic
