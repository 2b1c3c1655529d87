/*
 * Implements tags as a sorted vector, and requests and orders as value types that deep-copy a
 * private Impl. The Tags constructors and mutators keep the texts sorted, because the lookups are
 * binary searches and merges that would give wrong answers on unsorted texts. An order owns copies
 * of its requests, so a request is marked satisfied through the order's iterators, not through the
 * object that was passed to add_request.
 */
#include "game/logic/order.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "base/foundation/exception.h"
#include "game/core/names.h"

namespace ostra::varnwick::logic {

// The kind names come from core, so both layers must agree on how many kinds there are.
static_assert(kOrderKindsNumber == core::kOrderKindsNumber);

std::string order_kind_name_of(int kind) {
    return core::order_kind_name(kind);
}

Tags::Tags(std::initializer_list<std::string> texts) : texts_(texts) {
    std::sort(texts_.begin(), texts_.end());
}

Tags::Tags(std::vector<std::string> texts) : texts_(std::move(texts)) {
    std::sort(texts_.begin(), texts_.end());
}

bool Tags::contains(const std::string& text) const {
    return std::binary_search(texts_.begin(), texts_.end(), text);
}

// Merges the two sorted sequences in one pass. Repeats count: {a, a} is not contained in {a, b}.
bool Tags::contains_all(const Tags& other) const {
    return std::includes(texts_.begin(), texts_.end(), other.texts_.begin(), other.texts_.end());
}

// For {a, b, c}, other {b} gives 2 and other {d} gives 3. An empty other also gives 3, so a result
// equal to size() does not by itself prove a mismatch.
unsigned Tags::mismatch_size(const Tags& other) const {
    if (!contains_all(other))
        return static_cast<unsigned>(texts_.size());
    return static_cast<unsigned>(texts_.size() - other.texts_.size());
}

// Inserts after any equal texts, so duplicates are kept and no new sort is needed.
void Tags::add(const std::string& text) {
    texts_.insert(std::upper_bound(texts_.begin(), texts_.end(), text), text);
}

// Appends everything and sorts once, instead of finding a place for each text.
void Tags::add_all(const std::vector<std::string>& texts) {
    texts_.insert(texts_.end(), texts.begin(), texts.end());
    std::sort(texts_.begin(), texts_.end());
}

std::string Tags::to_string() const {
    std::string joined;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        if (i)
            joined += ", ";
        joined += texts_[i];
    }
    return joined;
}

std::ostream& operator<<(std::ostream& out, const Tags& tags) {
    return out << tags.to_string();
}

struct CustomerRequest::Impl {
    std::string text;
    int number;
    Tags tags;
    int satisfied = 0;
};

// Impl is filled by position, so its fields must stay in the order text, number, tags, satisfied.
CustomerRequest::CustomerRequest(std::string source, int number, Tags tags)
    : impl_(std::make_unique<Impl>(Impl{std::move(source), number, std::move(tags), 0})) {}
CustomerRequest::CustomerRequest(const CustomerRequest& other)
    : Obj(other), impl_(std::make_unique<Impl>(*other.impl_)) {}
// The Obj part must be assigned explicitly; otherwise the host, position and properties would keep
// their old values.
CustomerRequest& CustomerRequest::operator=(const CustomerRequest& other) {
    if (this != &other) {
        Obj::operator=(other);
        *impl_ = *other.impl_;
    }
    return *this;
}
CustomerRequest::~CustomerRequest() = default;

const std::string& CustomerRequest::text() const noexcept {
    return impl_->text;
}
int CustomerRequest::number() const noexcept {
    return impl_->number;
}
Tags& CustomerRequest::tags() noexcept {
    return impl_->tags;
}
const Tags& CustomerRequest::tags() const noexcept {
    return impl_->tags;
}
std::string CustomerRequest::tags_text() const {
    return impl_->tags.to_string();
}
int CustomerRequest::satisfied() const noexcept {
    return impl_->satisfied;
}
// No setter clears the flag again; assigning another request over this one replaces it.
void CustomerRequest::set_satisfied() noexcept {
    impl_->satisfied = 1;
}

struct CustomerOrder::Impl {
    int kind = kOrderNone;
    std::vector<CustomerRequest> requests;
};

CustomerOrder::CustomerOrder() : impl_(std::make_unique<Impl>()) {}
CustomerOrder::CustomerOrder(int kind) : impl_(std::make_unique<Impl>()) {
    impl_->kind = kind;
}
CustomerOrder::CustomerOrder(const CustomerOrder& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
CustomerOrder& CustomerOrder::operator=(const CustomerOrder& other) {
    if (this != &other)
        *impl_ = *other.impl_;
    return *this;
}
CustomerOrder::~CustomerOrder() = default;

int CustomerOrder::kind() const noexcept {
    return impl_->kind;
}
// Growing the vector may invalidate iterators taken earlier from requests_begin or requests_end.
void CustomerOrder::add_request(const CustomerRequest& request) {
    impl_->requests.push_back(request);
}
void CustomerOrder::add_request(const CustomerRequest& request, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        impl_->requests.push_back(request);
}
CustomerOrder::iterator CustomerOrder::requests_begin() noexcept {
    return impl_->requests.begin();
}
CustomerOrder::iterator CustomerOrder::requests_end() noexcept {
    return impl_->requests.end();
}
CustomerOrder::const_iterator CustomerOrder::requests_begin() const noexcept {
    return impl_->requests.begin();
}
CustomerOrder::const_iterator CustomerOrder::requests_end() const noexcept {
    return impl_->requests.end();
}
unsigned CustomerOrder::requests_number() const noexcept {
    return static_cast<unsigned>(impl_->requests.size());
}
unsigned CustomerOrder::satisfied_number() const noexcept {
    return static_cast<unsigned>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                               [](const auto& r) { return r.satisfied() != 0; }));
}
// Cannot wrap below zero, since the satisfied requests are a subset of all; both figures are taken
// afresh.
unsigned CustomerOrder::unsatisfied_number() const noexcept {
    return requests_number() - satisfied_number();
}
bool CustomerOrder::empty() const noexcept {
    return impl_->requests.empty();
}

}  // namespace ostra::varnwick::logic
