#include "game/desktop/order_generator.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/logic/items.h"

namespace ostra::varnwick::gui {
namespace {

constexpr int kPrediction = logic::kOrderByPrediction;
constexpr int kTag = logic::kOrderByTag;
constexpr int kCount = logic::kOrderByCount;
constexpr int kImage = logic::kOrderByItemImage;
constexpr int kRequest = logic::kOrderByRequest;

struct FakeSource : OrderSource {
    std::vector<std::shared_ptr<logic::Item>> items;
    int max_requests = 3;
    std::map<float, int> kinds;
    std::vector<RequestTemplate> pack;
    std::map<std::string, int> counts;

    std::vector<std::shared_ptr<logic::Item>> available_items() const override { return items; }
    int max_requests_per_order() const override { return max_requests; }
    std::map<float, int> order_kinds() const override { return kinds; }
    std::vector<RequestTemplate> templates() const override { return pack; }
    int order_count(const std::string& id) const override {
        const auto it = counts.find(id);
        return it == counts.end() ? 0 : it->second;
    }
    void count_order(const std::string& id) override { ++counts[id]; }

    void item(const std::string& id, std::vector<std::string> tags, int count = 0) {
        items.push_back(std::make_shared<logic::Item>(id, 1, 2, logic::Tags(std::move(tags))));
        if (count)
            counts[id] = count;
    }
    void request(int number, std::vector<std::string> tags) {
        pack.push_back({"pack-0", number, logic::Tags(std::move(tags))});
    }
};

// A generator over a fake source with scripted draws (0 once the script runs out).
struct Fixture {
    FakeSource* source = new FakeSource;
    std::vector<int> script;
    std::size_t drawn = 0;
    OrderGenerator generator{std::unique_ptr<OrderSource>(source),
                             [this] { return drawn < script.size() ? script[drawn++] : (++drawn, 0); }};
};

// "kind: tags | tags ..." for each order.
std::string describe(const logic::CustomerOrder* orders, unsigned n) {
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        if (i)
            out += "; ";
        out += std::to_string(orders[i].kind()) + ":";
        for (auto it = orders[i].requests_begin(); it != orders[i].requests_end(); ++it)
            out += " " + it->tags().to_string() + (it + 1 != orders[i].requests_end() ? " |" : "");
    }
    return out;
}

TEST(OrderGenerator, OneOrderByKind) {
    struct Case {
        const char* name;
        std::function<void(FakeSource&)> setup;
        std::vector<int> draws;
        const char* orders;
    };
    const Case cases[] = {
        {"only prediction weighed: nothing",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kPrediction}};
             s.item("a", {"x"});
             s.request(0, {"x"});
         },
         {},
         ""},
        {"no kind table: nothing",
         [](FakeSource& s) {
             s.item("a", {"x"});
             s.request(0, {"x"});
         },
         {},
         ""},
        {"a draw of 32767 with the last key 1.0 takes the last kind",
         [](FakeSource& s) {
             s.kinds = {{0.5f, kRequest}, {1.0f, kImage}};
             s.max_requests = 1;
             s.item("a", {"x"});
         },
         {32767},
         "3: a"},
        {"by request: a template some item fits",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kRequest}};
             s.item("a", {"book", "red"});
             s.request(0, {"pen"});
             s.request(1, {"book"});
         },
         {},
         "4: book"},
        {"by count: copies of one template, between 2 and the maximum",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kCount}};
             s.item("a", {"book"});
             s.request(0, {"book"});
         },
         {0, 32767},
         "2: book | book | book"},
        {"by count with a maximum of 1 still asks once",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kCount}};
             s.max_requests = 1;
             s.item("a", {"book"});
             s.request(0, {"book"});
         },
         {0, 32767},
         "2: book"},
        {"by tag: the templates sharing a tag",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kTag}};
             s.item("a", {"book", "red"});
             s.request(0, {"book"});
             s.request(1, {"pen"});
             s.request(2, {"book", "red"});
         },
         {},
         "1: book | book, red"},
        {"by tag with a maximum of 1",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kTag}};
             s.max_requests = 1;
             s.item("a", {"book", "red"});
             s.request(0, {"book"});
             s.request(2, {"book", "red"});
         },
         {},
         "1: book"},
        {"by tag with no tag in two templates falls back to by request",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kTag}};
             s.item("a", {"book", "red"});
             s.request(0, {"book"});
             s.request(1, {"red"});
         },
         {},
         "4: red"},
        {"by item image: the item's id, up to the maximum",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kImage}};
             s.item("a", {"book"});
             s.item("b", {"pen"});
         },
         {0, 0, 32767},
         "3: b | a | b"},
        {"items never ordered come first",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kRequest}};
             s.item("old", {"pen"}, 2);
             s.item("new", {"book"});
             s.request(0, {"pen"});
             s.request(1, {"book"});
         },
         {},
         "4: book"},
        {"when none of them fits, the items ordered once",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kRequest}};
             s.item("new", {"book"});
             s.item("once", {"pen"}, 1);
             s.item("twice", {"ink"}, 2);
             s.request(0, {"ink"});
             s.request(1, {"pen"});
         },
         {},
         "4: pen"},
        {"no item in the shop",
         [](FakeSource& s) {
             s.kinds = {{1.0f, kRequest}};
             s.request(0, {"pen"});
         },
         {},
         ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.setup(*f.source);
        f.script = c.draws;
        logic::CustomerOrder order;
        const unsigned made = f.generator.generate(&order, 1);
        EXPECT_EQ(describe(&order, made), c.orders) << c.name;
    }
}

// Every available item that satisfies a request of the new order is counted once.
TEST(OrderGenerator, CountsTheItemsThatCouldSatisfyTheOrder) {
    Fixture f;
    FakeSource& s = *f.source;
    s.kinds = {{1.0f, kImage}};
    s.max_requests = 1;
    s.item("apple", {"fruit"});
    s.item("basket", {"apple", "wicker"}, 1);
    s.item("pear", {"fruit"}, 1);
    logic::CustomerOrder order;
    ASSERT_EQ(f.generator.generate(&order, 1), 1u);
    EXPECT_EQ(describe(&order, 1), "3: apple");
    EXPECT_EQ(s.counts["apple"], 1);
    EXPECT_EQ(s.counts["basket"], 2);
    EXPECT_EQ(s.counts["pear"], 1);
}

// Asked for several orders, the passes never write past the caller's array.
TEST(OrderGenerator, NeverMoreOrdersThanAskedFor) {
    Fixture f;
    FakeSource& s = *f.source;
    s.kinds = {{1.0f, kCount}};
    s.item("a", {"x"});
    s.item("b", {"y", "z"}, 1);
    s.request(0, {"x"});
    s.request(1, {"y"});
    s.request(2, {"z"});
    std::vector<logic::CustomerOrder> orders(3, logic::CustomerOrder(kPrediction));
    EXPECT_EQ(f.generator.generate(orders.data(), 2), 2u);
    EXPECT_EQ(orders[0].kind(), kCount);
    EXPECT_EQ(orders[1].kind(), kCount);
    EXPECT_EQ(orders[2].kind(), kPrediction);
    EXPECT_TRUE(orders[2].empty());
    EXPECT_EQ(f.generator.generate(nullptr, 0), 0u);
}

TEST(OrderGenerator, ZeroRequestsPerOrderIsRefused) {
    Fixture f;
    f.source->max_requests = 0;
    f.source->kinds = {{1.0f, kRequest}};
    logic::CustomerOrder order;
    try {
        f.generator.generate(&order, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("max_requests_per_order should be more zero"),
                  std::string::npos);
    }
    auto bound = f.generator.function();
    f.source->max_requests = 2;
    f.source->item("a", {"x"});
    f.source->request(0, {"x"});
    EXPECT_EQ(bound(&order, 1), 1u);
}

}  // namespace
}  // namespace ostra::varnwick::gui
