// Orders and requests: what a customer at the desk wants, and the tags a request names (which
// item answers a request is the items' matching, items.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "game/logic/obj.h"

namespace ostra::varnwick::logic {

enum OrderKind : int {
    kOrderNone = -1,
    kOrderByPrediction = 0,
    kOrderByTag = 1,
    kOrderByCount = 2,
    kOrderByItemImage = 3,
    kOrderByRequest = 4,
};
inline constexpr int kOrderKindsNumber = 5;

// "by_prediction", "by_tag", ...; a kind outside 0-4 is a runtime error.
std::string order_kind_name_of(int kind);

// A multiset of texts kept sorted in ascending byte order.
class Tags {
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    Tags() = default;
    Tags(std::initializer_list<std::string> texts);
    explicit Tags(std::vector<std::string> texts);

    std::size_t size() const noexcept { return texts_.size(); }
    const_iterator begin() const noexcept { return texts_.begin(); }
    const_iterator end() const noexcept { return texts_.end(); }

    bool contains(const std::string& text) const;
    // Every text of other is here, counting equal texts once per occurrence.
    bool contains_all(const Tags& other) const;
    // When contains_all(other): the number of texts here that other lacks; else size().
    unsigned mismatch_size(const Tags& other) const;

    void add(const std::string& text);
    void add_all(const std::vector<std::string>& texts);

    // The texts joined by ", ".
    std::string to_string() const;

    bool operator==(const Tags& other) const = default;

private:
    std::vector<std::string> texts_;
};

std::ostream& operator<<(std::ostream& out, const Tags& tags);

class CustomerRequest : public Obj {
public:
    // source: what the request was made from (an items pack); number: its number there.
    CustomerRequest(std::string source, int number, Tags tags);
    CustomerRequest(const CustomerRequest& other);
    CustomerRequest& operator=(const CustomerRequest& other);
    ~CustomerRequest() override;

    const std::string& text() const noexcept;
    int number() const noexcept;
    Tags& tags() noexcept;
    const Tags& tags() const noexcept;
    std::string tags_text() const;
    int satisfied() const noexcept;
    void set_satisfied() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class CustomerOrder {
public:
    using iterator = std::vector<CustomerRequest>::iterator;
    using const_iterator = std::vector<CustomerRequest>::const_iterator;

    CustomerOrder();
    explicit CustomerOrder(int kind);
    CustomerOrder(const CustomerOrder& other);
    CustomerOrder& operator=(const CustomerOrder& other);
    virtual ~CustomerOrder();

    int kind() const noexcept;

    void add_request(const CustomerRequest& request);
    // n copies appended to the end.
    void add_request(const CustomerRequest& request, unsigned n);

    iterator requests_begin() noexcept;
    iterator requests_end() noexcept;
    const_iterator requests_begin() const noexcept;
    const_iterator requests_end() const noexcept;
    unsigned requests_number() const noexcept;
    unsigned satisfied_number() const noexcept;
    unsigned unsatisfied_number() const noexcept;
    bool empty() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::logic
