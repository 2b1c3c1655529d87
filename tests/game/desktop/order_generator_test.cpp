/*
 * Drives the order generator with a fake shop and a supplied source of random draws, so that the
 * orders it makes can be predicted. A generate call reads items, counts, kinds and templates from
 * the source, writes orders into the caller's array, and reports matching items back through
 * count_order, which changes what later calls prefer. The first tests compare small orders as
 * text; later ones pin long seeded runs by digest and bound the number of lookups. The generator
 * owns its source, so tests keep a plain pointer that is good only while the generator lives.
 */
#include "game/desktop/order_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/logic/items.h"

namespace ostra::varnwick::gui {
namespace {

constexpr int kPrediction = logic::kOrderByPrediction;
// These values appear as the leading digit in the expected texts below: 1 by tag, 2 by count, 3 by
// item image, 4 by request.
constexpr int kTag = logic::kOrderByTag;
constexpr int kCount = logic::kOrderByCount;
constexpr int kImage = logic::kOrderByItemImage;
constexpr int kRequest = logic::kOrderByRequest;

// An in-memory shop whose fields a test may change between calls. Counts live apart from the
// items, so a test can replace them while the stock stays the same.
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
    // An id without an entry counts as never ordered. Looking it up with find keeps the map
    // unchanged, which a const method needs and which keeps unordered items out of the digest
    // text.
    int order_count(const std::string& id) const override {
        const auto it = counts.find(id);
        return it == counts.end() ? 0 : it->second;
    }
    void count_order(const std::string& id) override { ++counts[id]; }

    // A count of 0 adds no entry to counts, so the item is listed there only once it has been
    // ordered.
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
    // The generator takes ownership in its initialiser below, so this must be declared before it
    // and must not be deleted here. The same order lets the draw function use script and drawn,
    // which it reaches through this; a copied Fixture would still draw from the original.
    FakeSource* source = new FakeSource;
    std::vector<int> script;
    std::size_t drawn = 0;
    // Past the end of the script drawn keeps rising while the draw is 0, so a case lists draws
    // only up to its last one that matters.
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
        // Requests are separated by a bar, with none after the last. For an image order the
        // request's one tag is the item's id, hence texts such as "3: a".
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
    // An empty text means that no order was made. Unscripted draws are 0, yet 0 does not always
    // select the first candidate: the fallback case ends with "red", the second template. The
    // by-count cases show the range: with a maximum of 3 the highest draw gives three copies, and
    // a maximum of 1 overrides the usual minimum of 2.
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
    // A new fixture per case keeps counts from one order out of the next. The source is filled
    // after the generator is built, which works because generate reads it at call time.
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
    // "apple" is the one item never ordered, so it is chosen, and the request asks for the tag
    // "apple". The item itself goes from 0 to 1 and "basket", which carries that tag, from 1 to 2.
    // "pear" shares only "fruit" with the chosen item, which the request does not ask for, so it
    // stays at 1.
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
    // The item never ordered fits one template and the item ordered once fits two: three
    // candidates for two places, spread over two counts.
    s.kinds = {{1.0f, kCount}};
    s.item("a", {"x"});
    s.item("b", {"y", "z"}, 1);
    s.request(0, {"x"});
    s.request(1, {"y"});
    s.request(2, {"z"});
    // The third order lies past the requested two and starts with a kind that is not in the table,
    // so a write beyond the limit would change it.
    std::vector<logic::CustomerOrder> orders(3, logic::CustomerOrder(kPrediction));
    EXPECT_EQ(f.generator.generate(orders.data(), 2), 2u);
    EXPECT_EQ(orders[0].kind(), kCount);
    EXPECT_EQ(orders[1].kind(), kCount);
    EXPECT_EQ(orders[2].kind(), kPrediction);
    EXPECT_TRUE(orders[2].empty());
    // Asking for nothing is allowed even with a null array.
    EXPECT_EQ(f.generator.generate(nullptr, 0), 0u);
}

// A shop of ten items, some never ordered and some ordered many times with gaps between the
// counts, a pack of templates and every kind of order weighed.
void stock_a_busy_shop(FakeSource& s) {
    // Keys are running sums, so the shares are 0.2, 0.25, 0.25, 0.2 and 0.1. The last tenth draws
    // the prediction kind, which makes no order by itself.
    s.kinds = {{0.2f, kTag}, {0.45f, kCount}, {0.7f, kImage}, {0.9f, kRequest}, {1.0f, kPrediction}};
    s.max_requests = 4;
    s.item("ink", {"pen", "blue"});
    // Counts include ties (2 for two items, 5 for two more) as well as wide gaps such as 41 to
    // 300, so both sharing a count and skipping unused counts are exercised.
    s.item("quill", {"pen", "feather"}, 2);
    s.item("pad", {"paper", "small"}, 5);
    s.item("ream", {"paper", "white"}, 5);
    s.item("card", {"paper", "red"}, 40);
    s.item("clip", {"metal"});
    s.item("stapler", {"metal", "red"}, 9);
    s.item("ruler", {"wood"}, 41);
    s.item("pencil", {"wood", "pen"}, 2);
    s.item("glue", {"white"}, 300);
    s.request(0, {"pen"});
    s.request(1, {"paper"});
    s.request(2, {"paper", "red"});
    s.request(3, {"metal"});
    s.request(4, {"wood"});
    s.request(5, {"white"});
    s.request(6, {"pen", "blue"});
    s.request(7, {"red"});
}

// FNV-1a over the text.
std::uint64_t digest(const std::string& text) {
    // The multiplication wraps modulo 2^64, which is well defined for unsigned values. Reading the
    // text as unsigned char keeps bytes above 127 from being sign-extended into the hash.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// A long day in a busy shop makes the same orders, with the same draws in the same order, for each
// seed: saved demos replay the orders they recorded. Each digest covers every order of 300 calls
// (one to three customers each) and the order counts they leave.
TEST(OrderGenerator, ALongDayMakesTheSameOrdersForTheSameSeed) {
    // A digest depends on the exact number and order of draws, so even one extra draw shifts what
    // follows it. Changing the shop's stock or the format of describe also changes these values.
    const std::pair<unsigned, std::uint64_t> runs[] = {
        {1, 0xf38f7ef13f7db22eull},  {2, 0x6bcd900940bd52abull},    {7, 0x56c4be7db7ee2775ull},
        {42, 0x4e7536a0e0fd4b0full}, {2024, 0x8929389d911b8b73ull},
    };
    for (const auto& [seed, expected] : runs) {
        std::mt19937 draws(seed);
        FakeSource* source = new FakeSource;
        stock_a_busy_shop(*source);
        // The raw engine output is reduced by hand to 0..32767. The standard fixes the sequence of
        // mt19937 but not the results of its distributions, so using one here could give different
        // digests on another library.
        OrderGenerator generator(std::unique_ptr<OrderSource>(source),
                                 [&draws] { return static_cast<int>(draws() % 32768u); });
        std::string made;
        for (unsigned call = 0; call < 300; ++call) {
            std::vector<logic::CustomerOrder> orders(3);
            // Asks for 1, 2, 3, 1, ... orders. The source is kept across the 300 calls, so the
            // counts grow and steer later choices.
            const unsigned n = generator.generate(orders.data(), 1 + call % 3);
            // The number made is part of the text, so a call that makes fewer orders than asked is
            // recorded too.
            made += std::to_string(n) + "{" + describe(orders.data(), n) + "}";
        }
        // The map walks its ids in sorted order, which keeps this part of the text repeatable.
        for (const auto& [id, count] : source->counts)
            made += id + "=" + std::to_string(count) + ";";
        EXPECT_EQ(digest(made), expected) << "seed " << seed << ": " << made.substr(0, 400);
    }
}

// A campaign's order counts grow with every customer; a call reads each item's count once,
// however large the counts are, so that a day costs in proportion to its customers.
TEST(OrderGenerator, ACallReadsEachItemsCountOnce) {
    // Counts the reads on the way to the plain lookup; reads is mutable because order_count is
    // const.
    struct CountingSource : FakeSource {
        mutable unsigned reads = 0;
        int order_count(const std::string& id) const override {
            ++reads;
            return FakeSource::order_count(id);
        }
    };
    auto* source = new CountingSource;
    source->kinds = {{1.0f, kRequest}};
    source->item("old", {"pen"}, 1000000);
    source->item("older", {"ink"}, 2000000);
    source->item("oldest", {"pad"}, 3000000);
    // Just "oldest" fits the single template, so the search has to pass the counts 1000000 and
    // 2000000 before it finds an item at 3000000.
    source->request(0, {"pad"});
    OrderGenerator generator{std::unique_ptr<OrderSource>(source), [] { return 0; }};
    logic::CustomerOrder order;
    ASSERT_EQ(generator.generate(&order, 1), 1u);
    EXPECT_EQ(describe(&order, 1), "4: pad") << "the least ordered item that some template fits";
    // Three items allow three reads. Asking again for each count tried would exceed this at once.
    EXPECT_LE(source->reads, 3u);
}

// A call's work follows the order of the campaign's counts, not their size: the busy shop with
// every count spread out tenfold and raised by a hundred makes the same orders as the shop itself,
// looking up the items of as many counts, call after call (each from the shop's counts) and for
// every seed. A call that walked the counts no item has would look up more as they grow, and a
// day, whose counts grow with its customers, would cost more than in proportion to them.
TEST(OrderGenerator, ACallsWorkDoesNotGrowWithTheCounts) {
    struct Day {
        std::string orders;
        std::vector<unsigned> lookups;
        unsigned made = 0;
    };
    // Plays 40 calls on the busy shop with its counts changed to count * spread + raised. With 10
    // and 100, counts 0, 2, 5 and 300 become 100, 120, 150 and 3100: order and ties are kept while
    // the gaps grow.
    const auto day = [](unsigned seed, int spread, int raised) {
        std::mt19937 draws(seed);
        auto* source = new FakeSource;
        stock_a_busy_shop(*source);
        std::map<std::string, int> counts;
        // Goes over the items, not the counts map, so items never ordered are raised as well.
        for (const auto& item : source->items)
            counts[item->id()] = source->order_count(item->id()) * spread + raised;
        OrderGenerator generator(std::unique_ptr<OrderSource>(source),
                                 [&draws] { return static_cast<int>(draws() % 32768u); });
        Day out;
        for (unsigned call = 0; call < 40; ++call) {
            // The counts must be put back before each call, or the two days would drift apart: two
            // orders of "ink" take it from 0 to 2, level with "quill" in the plain shop, but from
            // 100 to 102 in the grown one, still below 120.
            source->counts = counts;
            std::vector<logic::CustomerOrder> orders(3);
            const unsigned n = generator.generate(orders.data(), 1 + call % 3);
            out.made += n;
            out.orders += std::to_string(n) + "{" + describe(orders.data(), n) + "}";
            // Taken per call, so the comparison below also catches extra work in one call that a
            // total could hide.
            out.lookups.push_back(generator.last_pass_lookups());
        }
        return out;
    };
    for (const unsigned seed : {1u, 2u, 7u, 42u, 2024u}) {
        const Day shop = day(seed, 1, 0);
        const Day grown = day(seed, 10, 100);
        // Guards against comparing nearly empty days. The 40 calls ask for 13 * 6 + 1 = 79 orders,
        // and more than 40 must be made.
        ASSERT_GT(shop.made, 40u) << "seed " << seed << ": too few orders to compare";
        EXPECT_EQ(grown.orders, shop.orders) << "seed " << seed;
        EXPECT_EQ(grown.lookups, shop.lookups) << "seed " << seed;
    }
}

TEST(OrderGenerator, ZeroRequestsPerOrderIsRefused) {
    Fixture f;
    // The error is expected even though the source has neither items nor templates.
    f.source->max_requests = 0;
    f.source->kinds = {{1.0f, kRequest}};
    logic::CustomerOrder order;
    try {
        f.generator.generate(&order, 1);
        // Unlike FAIL, this records the failure and goes on, so the second half of the test still
        // runs.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("max_requests_per_order should be more zero"),
                  std::string::npos);
    }
    // The function is taken while the maximum is still 0, and the source is changed afterwards.
    // The call succeeds, so it works on the same generator and reads the source afresh, and the
    // earlier error left the generator usable.
    auto bound = f.generator.function();
    f.source->max_requests = 2;
    f.source->item("a", {"x"});
    f.source->request(0, {"x"});
    EXPECT_EQ(bound(&order, 1), 1u);
}

}  // namespace
}  // namespace ostra::varnwick::gui
