// The base of every simulation object (items, requests, subjects, customers, live bonuses): it
// can be attached to a game, has a position, is updated each tick and carries typed properties
// found by their class's type name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "base/foundation/io_object.h"
#include "base/properties/point_types.h"

namespace ostra::varnwick::logic {

class Game;
class GameHost;
class Obj;

// A position in the shop scene.
using Point2f = ostra::math::Point2<float>;

// Something hung on an object by any part of the program (animation controllers, item images,
// bonus effects). The hooks do nothing by default.
class ObjProperty {
public:
    virtual ~ObjProperty();
    // Stored on an object that is attached to the game.
    virtual void on_attached(Game* game);
    // Replaced or removed while its object is attached to the game.
    virtual void on_detached(Game* game);
    // Called each time the owner is updated.
    virtual void update(float dt);

    Obj* owner() const noexcept { return owner_; }
    void set_owner(Obj* owner) noexcept { owner_ = owner; }

private:
    Obj* owner_ = nullptr;
};

class Obj : public ostra::io::Object {
public:
    Obj();
    // The copy shares the game pointer, the position and the property objects.
    Obj(const Obj& other);
    Obj& operator=(const Obj& other);
    ~Obj() override;

    // Simulation objects are never archived: both throw a logic error.
    void write(ostra::io::OStream& out) const override;
    void read(ostra::io::IStream& in) override;

    // The object's own update; nothing by default.
    virtual void update(float dt);
    // After the object joined a game / before it leaves it; nothing by default.
    virtual void on_attached();
    virtual void on_detached();

    // Joins the host's game (the game calls it from attach_object).
    void attach(GameHost* host);
    void detach();
    // The object's own update, then every property's update in key order.
    void update_object(float dt);

    // The game the object is attached to, and the same game as its parts see it; null when
    // detached.
    Game* game() const noexcept;
    GameHost* host() const noexcept;
    bool attached() const noexcept;

    Point2f position() const noexcept;
    void set_position(Point2f position) noexcept;

    // Properties keyed by their class's type name.
    std::shared_ptr<ObjProperty> property(const std::string& type_name) const;
    void set_property(const std::string& type_name, std::shared_ptr<ObjProperty> property);
    void remove_property(const std::string& type_name);

    template <class T>
    static std::string property_name() {
        return typeid(T).name();
    }
    template <class T>
    std::shared_ptr<T> property() const {
        return std::dynamic_pointer_cast<T>(property(property_name<T>()));
    }
    template <class T>
    void set_property(std::shared_ptr<T> value) {
        set_property(property_name<T>(), std::move(value));
    }
    template <class T>
    void remove_property() {
        remove_property(property_name<T>());
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::logic
