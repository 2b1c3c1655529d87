// Factories by name: registration chains, namespace abbreviation, the factory failure, deep
// copies through factories, the allocator and the reference-counted pointer.
#include "base/foundation/factory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/foundation/allocator.h"
#include "base/foundation/io_shared.h"
#include "base/foundation/ptr.h"

namespace ostra {
namespace {

// Exercises the making and copying of objects through factories found by type name, then the
// allocator stack and the counted pointer. A factory can be found from its construction until its
// destruction, so the tests control lookup by the lifetime of local factories. Deep copies run
// under a clone context that is current only during clone_obj; copy constructors ask it for clones
// already made, which keeps shared parts shared.
struct Plain {
    int value = 0;
};

// A factory of Plain under any name, for registration tests.
struct NamedFactory : AbstractFactory {
    // Constructing the object is all a test does to register it; there is no separate call.
    explicit NamedFactory(const char* name) : AbstractFactory(name) {}
    // Raw storage with no Plain in it yet; uninitialized_copy constructs one in such storage,
    // while create_obj does both steps at once.
    void* allocate_obj() override { return ::operator new(sizeof(Plain)); }
    void delete_obj(void* object) override { delete static_cast<Plain*>(object); }
    void* create_obj() override { return new Plain(); }
    void uninitialized_copy(void* storage, const void* source) override {
        new (storage) Plain(*static_cast<const Plain*>(source));
    }
    std::size_t object_size() const override { return sizeof(Plain); }
    bool makes_objects() const override { return false; }
};

TEST(Factories, LaterRegistrationWinsUntilDestroyedThenTheNameGoes) {
    const char* name = "class ostra::testing::Twice";
    // Both stay registered under the one name. The later hides the earlier without replacing it,
    // so destroying the second brings the first back.
    auto first = std::make_unique<NamedFactory>(name);
    auto second = std::make_unique<NamedFactory>(name);
    EXPECT_EQ(find_factory(name), second.get());
    second.reset();
    EXPECT_EQ(find_factory(name), first.get());
    first.reset();
    EXPECT_EQ(find_factory(name), nullptr);
}

TEST(Factories, LongNamespaceSpellingsFindTheAbbreviatedRegistration) {
    NamedFactory short_form("class ostra::g::d3d::ShaderPairTest");
    NamedFactory long_form("class ostra::mathematics::LongFormTest");
    EXPECT_EQ(find_factory("class ostra::graphics::direct3d::ShaderPairTest"), &short_form);
    EXPECT_EQ(find_factory("class ostra::g::d3d::ShaderPairTest"), &short_form);
    // Registered with the long form itself: found unchanged.
    EXPECT_EQ(find_factory("class ostra::mathematics::LongFormTest"), &long_form);
    EXPECT_EQ(find_factory("class ostra::NotRegistered"), nullptr);
    EXPECT_EQ(find_factory("class ostra::graphics::NotRegistered"), nullptr);

    struct Case {
        const char* in;
        const char* out;
        bool changed;
    };
    // Each occurrence is shortened, also within template arguments and when repeated:
    // graphics::graphics becomes g::g. The result tells whether the name changed, and io has no
    // short form here.
    const Case cases[] = {
        {"class ostra::mathematics::Vector", "class ostra::math::Vector", true},
        {"class windows::direct3d::Device", "class win::d3d::Device", true},
        {"struct ostra::scene_graph::Node<class ostra::graphics::Image>",
         "struct ostra::sg::Node<class ostra::g::Image>", true},
        {"class ostra::graphics::graphics::X", "class ostra::g::g::X", true},
        {"class ostra::io::Stream", "class ostra::io::Stream", false},
    };
    for (const Case& c : cases) {
        std::string name = c.in;
        EXPECT_EQ(abbreviate_namespaces(name), c.changed) << c.in;
        EXPECT_EQ(name, c.out);
    }
}

TEST(Factories, FactoryFailureNamesTheFactory) {
    try {
        throw_factory_exception(std::string("class ostra::Missing"));
        FAIL() << "nothing thrown";
    } catch (const FactoryExc& failure) {
        EXPECT_STREQ(failure.what(), "Factory<class ostra::Missing> not found");
        EXPECT_EQ(failure.name(), "class ostra::Missing");
    }
    // The counter-block factory cannot copy.
    int object = 0;
    RefsIoFactory<int> refs(&object);
    EXPECT_TRUE(refs.name().empty());
    try {
        refs.uninitialized_copy(nullptr, nullptr);
        FAIL() << "nothing thrown";
    } catch (const FactoryExc& failure) {
        // The explanation travels in the place of a factory name, so it comes out inside
        // "Factory<...> not found".
        EXPECT_STREQ(failure.what(),
                     "Factory<o::Factory::uninitialized_copy(): The factory does not support this "
                     "method.> not found");
    }
}

// A graph node whose copy shares sub-objects the way the source does.
struct Part {
    int value = 0;
};
// The parts are plain pointers that no destructor frees, so whoever holds a Whole must delete
// them.
struct Whole {
    Part* left = nullptr;
    Part* right = nullptr;
    Whole() = default;
    // Copying a Whole that has parts works only while a clone context is current, because copy()
    // uses the context without a null check. Null parts never reach it.
    Whole(const Whole& other) : left(copy(other.left)), right(copy(other.right)) {}
    static Part* copy(Part* part) {
        if (!part)
            return nullptr;
        CloneContext* context = current_clone_context();
        // The lookup must come before cloning. For the shared part, left finds nothing and makes
        // the clone; right, initialized after it, finds that clone and points to the same object.
        if (void* clone = context->find_clone(part))
            return static_cast<Part*>(clone);
        return static_cast<Part*>(context->clone(part, [](const void*) { return std::string("part"); }));
    }
};

TEST(Factories, DeepCopySharesWhatTheSourceShares) {
    // The callbacks below return these names, so both factories must be registered before
    // clone_obj looks them up.
    Factory<Part>::instance("part");
    Factory<Whole>::instance("whole");
    Part shared{5};
    Whole source;
    source.left = &shared;
    source.right = &shared;
    EXPECT_EQ(current_clone_context(), nullptr);
    auto* copy = static_cast<Whole*>(clone_obj(&source, [](const void*) { return std::string("whole"); }));
    EXPECT_EQ(current_clone_context(), nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->left, &shared);
    EXPECT_EQ(copy->left, copy->right);
    EXPECT_EQ(copy->left->value, 5);
    // One delete serves both pointers, as left and right are the same object. It must come before
    // the copy's storage is released, since the pointer is read from there.
    delete copy->left;
    copy->~Whole();
    ::operator delete(copy);

    // No factory has this name, so the copy fails; the context must be back to null even when
    // clone_obj leaves by an exception.
    EXPECT_THROW(clone_obj(&source, [](const void*) { return std::string("unknown"); }), FactoryExc);
    EXPECT_EQ(current_clone_context(), nullptr);
}

TEST(Allocators, NestedAllocatorsServeInTurn) {
    // Counts requests and passes them on to the base. The allocator constructed last serves first,
    // and its destruction hands the work back to the one before.
    struct Counting : Allocator {
        int allocations = 0;
        void* do_allocate(std::size_t size) noexcept override {
            ++allocations;
            return Allocator::do_allocate(size);
        }
    };
    Counting outer;
    {
        Counting inner;
        Allocator::free(Allocator::allocate(8));
        EXPECT_EQ(inner.allocations, 1);
    }
    Allocator::free(Allocator::allocate(8));
    // One, not two: the request made while inner existed did not reach outer.
    EXPECT_EQ(outer.allocations, 1);
}

TEST(Pointers, CountsFollowCopiesAndTheObjectGoesWithTheLast) {
    // Static because a local class cannot use automatic variables of the function around it. It
    // keeps its value between runs, hence the reset to 0 below.
    static int destroyed = 0;
    struct Tracked {
        ~Tracked() { ++destroyed; }
    };
    destroyed = 0;
    Ptr<Tracked> a(new Tracked);
    EXPECT_EQ(a.use_count(), 1);
    {
        Ptr<Tracked> b = a;
        EXPECT_EQ(a.use_count(), 2);
        // Each strong pointer also counts as a weak one, so two pointers give 2 here.
        EXPECT_EQ(a.refs()->weak, 2);
        // Built from the raw object together with its existing counter block, this pointer joins
        // the count. With a block of its own, the object would be destroyed twice.
        Ptr<Tracked> c(a.get(), a.refs());
        EXPECT_EQ(a.use_count(), 3);
    }
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(destroyed, 0);
    // The address of the strong count must lead back to the block that holds it.
    EXPECT_EQ(PtrRefs::from_strong_address(a.refs()->strong_address()), a.refs());
    a.reset();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace ostra
