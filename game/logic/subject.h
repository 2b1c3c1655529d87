// The people who handle items: the seller and the assistants (and, through Subject, the
// customers), and the payment a customer owes.
#pragma once

#include <memory>

#include "game/logic/items.h"
#include "game/logic/obj.h"

namespace ostra::varnwick::logic {

// A simulation object with hands (an item holder).
class Subject : public Obj, public ItemHolder {
public:
    ~Subject() override;
    // Removes every item from the hands.
    void clear_items() { ItemHolder::clear_items(); }
};

using SubjectPtr = std::shared_ptr<Subject>;

class Seller : public Subject {};
class Assistant : public Subject {};

using SellerPtr = std::shared_ptr<Seller>;
using AssistantPtr = std::shared_ptr<Assistant>;

// What a customer owes: the prices of the items handed over (plus rewards) and the extra
// amounts of the payment table (possibly multiplied by a reward).
class Payment {
public:
    Payment() = default;
    void add_items_amount(int value) noexcept { items_amount_ += value; }
    void add_extra_amount(int value) noexcept { extra_amount_ += value; }
    // Truncated toward zero.
    void multiply_extra_amount(float x) noexcept {
        extra_amount_ = static_cast<int>(static_cast<float>(extra_amount_) * x);
    }
    int items_amount() const noexcept { return items_amount_; }
    int extra_amount() const noexcept { return extra_amount_; }
    int total() const noexcept { return items_amount_ + extra_amount_; }

private:
    int items_amount_ = 0;
    int extra_amount_ = 0;
};

}  // namespace ostra::varnwick::logic
