// System libraries opened at their first use: a function found is the library's own, and a library
// or function that is not there fails with a reason naming the library, the first failure kept.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/shared_library.h"

namespace {

struct Case {
    const char* library;
    const char* functions[2];  // looked for in turn; null: not looked for
    bool opened;
    bool found[2];
    const char* error_start;  // what error() starts with once all were looked for
};

TEST(SharedLibrary, FindsFunctionsOrSaysWhichLibraryLacksWhat) {
    const Case cases[] = {
        {"libm.so.6", {"cos", "sin"}, true, {true, true}, ""},
        {"libm.so.6", {"no_such_function", "cos"}, true, {false, true}, "libm.so.6 has no no_such_function"},
        {"libm.so.6", {"cos", "not_here_either"}, true, {true, false}, "libm.so.6 has no not_here_either"},
        {"libvarnwick-not-installed.so.3",
         {"cos", nullptr},
         false,
         {false, false},
         "cannot load libvarnwick-not-installed.so.3: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.functions[0]);
        platform::SharedLibrary library(c.library);
        EXPECT_EQ(library.opened(), c.opened);
        EXPECT_EQ(library.name(), c.library);
        for (int i = 0; i < 2 && c.functions[i]; ++i) {
            double (*function)(double) = nullptr;
            EXPECT_EQ(library.find(c.functions[i], function), c.found[i]) << c.functions[i];
            EXPECT_EQ(function != nullptr, c.found[i]) << c.functions[i];
            if (function)
                EXPECT_EQ(function(0.0), std::string(c.functions[i]) == "cos" ? 1.0 : 0.0);
        }
        EXPECT_EQ(library.error().rfind(c.error_start, 0), 0u) << library.error();
        if (!*c.error_start)
            EXPECT_EQ(library.error(), "");
        else if (!c.opened)
            EXPECT_GT(library.error().size(), std::string(c.error_start).size()) << "and why";
    }
}

}  // namespace

// A table of functions listed once: filled from the library by their own names, or left unusable
// with the reason naming the library (a missing library, or one that lacks a function).
#define SHARED_LIBRARY_TEST_FUNCTIONS(X) \
    X(cos)                               \
    X(sin)

struct MathLibrary {
    SHARED_LIBRARY_TEST_FUNCTIONS(PLATFORM_LIBRARY_SLOT)
};

TEST(SharedLibrary, LoadsATableOfFunctionsOrSaysWhatIsMissing) {
    const auto loaded = platform::load_functions<MathLibrary>(
        "libm.so.6", [](auto& library, auto& table) { SHARED_LIBRARY_TEST_FUNCTIONS(PLATFORM_LIBRARY_FIND) });
    ASSERT_NE(loaded.table(), nullptr) << loaded.error;
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.table()->cos(0.0), 1.0);
    EXPECT_EQ(loaded.table()->sin(0.0), 0.0);

    const struct {
        const char* library;
        const char* error_start;
    } cases[] = {
        {"libvarnwick-not-installed.so.3", "cannot load libvarnwick-not-installed.so.3: "},
        // There, but without the functions.
        {"libc.so.6", "libc.so.6 has no cos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const auto missing = platform::load_functions<MathLibrary>(c.library, [](auto& library, auto& table) {
            SHARED_LIBRARY_TEST_FUNCTIONS(PLATFORM_LIBRARY_FIND)
        });
        EXPECT_EQ(missing.table(), nullptr);
        EXPECT_EQ(missing.error.rfind(c.error_start, 0), 0u) << missing.error;
    }
}
