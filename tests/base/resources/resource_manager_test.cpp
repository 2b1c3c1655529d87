/*
 * Checks the plain resource manager, which picks a loader by kind and makes a new resource for
 * each request, and the Resource base class with its listeners. The fake loader records the paths
 * it is asked for, so the tests can see the order of attempts: the localised path first, then the
 * plain one. Loaders must be registered before the first load of their kind, while a localizer may
 * be set later and applies to the loads that follow.
 */
#include "base/resources/resource_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/foundation/exception.h"
#include "test_resources.h"

namespace {

using ostra::resources::ResourceManager;
using resources_test::FakeLoader;
using resources_test::FolderLocalizer;

TEST(ResourceManager, LocalisedPathFirstThenPlain) {
    struct Case {
        const char* existing;
        std::vector<std::string> calls;
        const char* made_from;
    };
    // When the localised file exists, the plain path is not asked for at all. In the last case
    // neither exists: both are tried, and the caller still gets a resource, an empty one made from
    // the plain path.
    const Case cases[] = {
        {"data_de/gui/a.png", {"data_de/gui/a.png"}, "data_de/gui/a.png"},
        {"data/gui/a.png", {"data_de/gui/a.png", "data/gui/a.png"}, "data/gui/a.png"},
        {"", {"data_de/gui/a.png", "data/gui/a.png"}, "data/gui/a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        ResourceManager manager;
        auto loader = std::make_shared<FakeLoader>();
        loader->existing.insert(c.existing);
        manager.register_loader("lark::image", loader);
        manager.set_path_localizer(std::make_unique<FolderLocalizer>("data_de"));
        const auto resource = manager.load("lark::image", "data/gui/a.png", "x");
        ASSERT_TRUE(resource);
        EXPECT_EQ(loader->calls(), c.calls);
        EXPECT_EQ(resource->path(), c.made_from);
        EXPECT_EQ(resource->data(), "x");
        EXPECT_EQ(resource->is_empty(), std::string(c.existing).empty());
    }
}

TEST(ResourceManager, WithoutLocalizerAPathOutsideDataIsAskedOnce) {
    ResourceManager manager;
    auto loader = std::make_shared<FakeLoader>();
    manager.register_loader("lark::font", loader);
    manager.load("lark::font", "fonts/a.txt");
    // The localizer leaves paths outside data/ as they are. Neither font exists, so a second
    // attempt would show up as an extra call.
    manager.set_path_localizer(std::make_unique<FolderLocalizer>("data_de"));
    manager.load("lark::font", "fonts/b.txt");
    EXPECT_EQ(loader->calls(), (std::vector<std::string>{"fonts/a.txt", "fonts/b.txt"}));
}

TEST(ResourceManager, UnknownKindThrowsWithTheKindNamed) {
    ResourceManager manager;
    try {
        manager.load("lark::nothing", "data/a.png");
        FAIL() << "no exception";
    } catch (const ostra::Exception& failure) {
        // Compares the whole message, so any change to its wording or spacing fails here.
        EXPECT_STREQ(failure.what(), "no loader for typelark::nothing");
    }
}

TEST(ResourceManager, SecondLoaderOfAKindReplacesTheFirst) {
    ResourceManager manager;
    auto first = std::make_shared<FakeLoader>();
    auto second = std::make_shared<FakeLoader>();
    manager.register_loader("lark::image", first);
    manager.register_loader("lark::image", second);
    manager.load("lark::image", "a.png");
    // The new loader does not have the file either, yet the replaced one is not tried as a
    // fallback.
    EXPECT_TRUE(first->calls().empty());
    EXPECT_EQ(second->calls().size(), 1u);
}

TEST(ResourceManager, EveryRequestMakesANewResource) {
    ResourceManager manager;
    auto loader = std::make_shared<FakeLoader>();
    loader->existing.insert("a.png");
    manager.register_loader("lark::image", loader);
    // Both results live until the comparison ends, so different pointers really mean two objects
    // and not a reused address.
    EXPECT_NE(manager.load("lark::image", "a.png"), manager.load("lark::image", "a.png"));
}

TEST(Resource, ListenersRunInKeyOrderAndAnEmptyOneStopsTheWalk) {
    ostra::resources::Resource resource("p", "d");
    std::vector<int> order;
    // Only the addresses serve as keys; the values are never read. Array elements have ascending
    // addresses, which fixes the order of the walk.
    int keys[3];
    resource.add_listener(&keys[2], [&] { order.push_back(2); });
    resource.add_listener(&keys[0], [&] { order.push_back(0); });
    resource.notify_listeners();
    EXPECT_EQ(order, (std::vector<int>{0, 2}));

    // A null callback is accepted when added and throws only when called. Its key lies between the
    // other two, so listener 0 has run and listener 2 is not reached.
    resource.add_listener(&keys[1], nullptr);
    order.clear();
    EXPECT_THROW(resource.notify_listeners(), std::bad_function_call);
    EXPECT_EQ(order, (std::vector<int>{0}));

    resource.remove_listener(&keys[1]);
    EXPECT_EQ(resource.listener_count(), 2u);
}

TEST(Resource, BaseAnswers) {
    ostra::resources::Resource resource("p", "d");
    EXPECT_EQ(resource.memory_size(), 0u);
    EXPECT_FALSE(resource.is_empty());
    EXPECT_FALSE(resource.is_in_use());
    // Has no result to check: the base version just has to return without throwing.
    resource.reload_if_changed();
}

}  // namespace
