// The build itself: the checkout the tests run from, and the sanitizers the test build promises.
#include <gtest/gtest.h>

#include <filesystem>

TEST(Build, TestsFindTheCheckout) {
    const std::filesystem::path root(VARNWICK_SOURCE_DIR);
    EXPECT_TRUE(std::filesystem::exists(root / "README.md"));
    EXPECT_TRUE(std::filesystem::exists(root / "scripts" / "setup"));
}

// GCC says it builds with AddressSanitizer by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define VARNWICK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNWICK_ADDRESS_SANITIZER 1
#endif
#endif

TEST(Build, SanitizersStopOnAnOverflow) {
#if defined(VARNWICK_ADDRESS_SANITIZER)
    EXPECT_DEATH(
        {
            volatile char* p = new char[4];
            p[4] = 1;  // one past the end: UBSan or ASan, whichever sees it first
            delete[] p;
        },
        "heap-buffer-overflow|insufficient space");
#else
    GTEST_SKIP() << "not a sanitizer build";
#endif
}
