// Text substitutions, conversions and the stopwatch.
#include <gtest/gtest.h>

#include <string>

#include "base/foundation/stopwatch.h"
#include "base/foundation/text.h"
#include "platform/headless.h"
#include "platform/time.h"

namespace {

// Each case fills a new map and rewrites one text in place. In the first, "%a%" is done before
// "%b%": "%b%-%a%" becomes "%b%-1", then "%a%2-1". The "%a%" brought in by the second value stays,
// because the turn of its key has passed.
TEST(Substitutions, Table) {
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, const char*>> entries;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"keys in ascending order: later keys see earlier values",
         {{"%a%", "1"}, {"%b%", "%a%2"}},
         "%b%-%a%",
         "%a%2-1"},
        {"an empty map changes nothing", {}, "%shop-id%", "%shop-id%"},
        {"every occurrence", {{"%n%", "7"}}, "%n%+%n%=%n%%n%", "7+7=77"},
        {"a value that contains its own key is inserted once per occurrence",
         {{"%a%", "<%a%>"}},
         "%a%-%a%",
         "<%a%>-<%a%>"},
        {"an empty value removes the key", {{"%x%", ""}}, "a%x%b%x%", "ab"},
        {"an empty key is skipped", {{"", "boom"}}, "text", "text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ostra::Substitutions substitutions;
        for (const auto& [key, value] : c.entries)
            substitutions.set(key, value);
        std::string text = c.text;
        substitutions.apply(text);
        EXPECT_EQ(text, c.result);
    }
}

TEST(Substitutions, NumbersAndWideText) {
    ostra::Substitutions narrow;
    narrow.set("%i%", -12);
    // 4000000000 is above the largest signed 32-bit value, 2147483647, so it would print as
    // negative if it passed through an int.
    narrow.set("%u%", 4000000000u);
    narrow.set("%s%", std::string("s"));
    std::string text = "%i%/%u%/%s%";
    narrow.apply(text);
    EXPECT_EQ(text, "-12/4000000000/s");

    ostra::WideSubstitutions wide;
    wide.set(L"%price%", 250);
    // The value holds its own key, so it must go in once for each of the two occurrences and not
    // be expanded again.
    wide.set(L"%name%", L"%name%!");
    wide.set(L"%count%", 3u);
    std::wstring wide_text = L"%name% %price% x%count% %name%";
    wide.apply(wide_text);
    EXPECT_EQ(wide_text, L"%name%! 250 x3 %name%!");
}

TEST(TextConversion, CodePagesAndFailures) {
    std::string narrow = "unchanged";
    // Empty and null input both give -1 and leave the output string as it was.
    EXPECT_EQ(ostra::narrow_from_wide(L"", narrow), -1);
    EXPECT_EQ(narrow, "unchanged");
    EXPECT_EQ(ostra::narrow_from_wide(nullptr, narrow), -1);

    const std::wstring cyrillic = L"Магазин";
    // Without a code page argument each Cyrillic letter becomes one byte, so seven letters give 7.
    ASSERT_EQ(ostra::narrow_from_wide(cyrillic.c_str(), narrow), 7);
    EXPECT_EQ(narrow, "\xCC\xE0\xE3\xE0\xE7\xE8\xED");  // windows-1251
    std::wstring back;
    ASSERT_EQ(ostra::wide_from_narrow(narrow.data(), narrow.size(), back), 7);
    EXPECT_EQ(back, cyrillic);

    // The result counts bytes, not letters: the first three letters take two bytes each in UTF-8,
    // hence 6.
    ASSERT_EQ(ostra::narrow_from_wide(cyrillic.c_str(), 3, narrow, ostra::kCodePageUtf8), 6);
    EXPECT_EQ(narrow, "Маг");

    std::wstring wide = L"kept";
    EXPECT_EQ(ostra::wide_from_narrow("", 0, wide), -1);
    EXPECT_EQ(wide, L"kept");
}

TEST(Stopwatch, MeasuresTheCounter) {
    // A clock moved by hand lets the checks ask for exact times instead of ranges.
    platform::headless::use_virtual_clock(true, 100000);
    ostra::Stopwatch watch;
    watch.restart(0);
    platform::headless::advance_virtual_clock(250);
    EXPECT_EQ(watch.elapsed_ms(), 250);
    // Restarting with an elapsed value makes the watch read it now (once the counter is past it).
    platform::headless::advance_virtual_clock(10000);
    // The argument is in counter ticks, so twice the frequency means two seconds, read back as
    // 2000 ms.
    watch.restart(ostra::Stopwatch::frequency() * 2);
    EXPECT_EQ(watch.elapsed_ms(), 2000);
    platform::headless::advance_virtual_clock(5);
    EXPECT_EQ(watch.elapsed_ms(), 2005);
    // Ends the use of the virtual clock, so it does not carry over into later tests of the same
    // process.
    platform::headless::reset();
}

}  // namespace
