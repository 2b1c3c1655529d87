// The smile over a customer showing its mood (one of five under "root/game/customer-mood-smile"),
// with a short effect of the mood being left whenever the mood changes; a customer walking out
// dissatisfied gets the "dissatisfied" effect at double speed. The customer's subject renderer
// advances and draws it.
#pragma once

#include <memory>

#include "game/scene/subject_renderer.h"

namespace ostra::varnwick::logic {
class Customer;
}

namespace ostra::varnwick::gui {

class CustomerAdditionalRendererSpot : public SubjectExtraSpot {
public:
    // The controller is only kept alive with the spot.
    CustomerAdditionalRendererSpot(const std::shared_ptr<logic::Customer>& customer,
                                   std::shared_ptr<void> controller);
    ~CustomerAdditionalRendererSpot() override;

    void update(float dt) override;
    void draw(Lark::Graphics& g) override;

    int shown_mood() const;
    // The smile's top-left; whether an effect plays, its mood, play time and top-left.
    IntPoint smile_position() const;
    IntPoint effect_position() const;
    bool effect_playing() const;
    int effect_mood() const;
    float effect_play_time() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
