// Text substitution searches again after each replacement, so occurrences formed by an inserted
// value and the text around it are replaced; only rewritings that would never end are cut short.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/foundation/text.h"

namespace {

TEST(SubstitutionRescan, OccurrencesFormedByAReplacementAreReplaced) {
    struct Case {
        const char* label;
        std::pair<const char*, const char*> entry;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"a value completing a key with the text after it", {"%a%", "%"}, "%a%a%", "%"},
        {"a shrinking value consumes nested occurrences", {"ab", "a"}, "aabb", "aa"},
        {"occurrences formed on both sides", {"xy", "y"}, "xxxyz", "yz"},
        {"an occurrence formed before the replaced one", {"bc", "c"}, "abbbc", "ac"},
        {"plain keys are unchanged by the rescan", {"%n%", "7"}, "%n%+%n%", "7+7"},
        // These would never end: a value that holds its key is inserted once per occurrence.
        {"a value that contains its own key", {"x", "xx"}, "axbx", "axxbxx"},
        {"a value that contains its key and forms one more", {"%a%", "%a%a%"}, "%a%", "%a%a%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ostra::Substitutions narrow;
        narrow.set(c.entry.first, c.entry.second);
        std::string text = c.text;
        narrow.apply(text);
        EXPECT_EQ(text, c.result);

        ostra::WideSubstitutions wide;
        const std::string key = c.entry.first, value = c.entry.second, original = c.text, result = c.result;
        wide.set(std::wstring(key.begin(), key.end()).c_str(), std::wstring(value.begin(), value.end()));
        std::wstring wide_text(original.begin(), original.end());
        wide.apply(wide_text);
        EXPECT_EQ(wide_text, std::wstring(result.begin(), result.end()));
    }
}

TEST(SubstitutionRescan, ARewritingThatNeverEndsIsCutShort) {
    // "ab" -> "bbaa" keeps forming a new "ab" at the front of what it inserted, so the text would
    // grow forever; the replacements stop at a bound and the rest of the keys still apply.
    ostra::Substitutions substitutions;
    substitutions.set("ab", "bbaa");
    substitutions.set("z", "end");
    std::string text = "aabz";
    substitutions.apply(text);
    EXPECT_EQ(text.size(), 4u + 2u * 65536u + 2u);
    EXPECT_EQ(text.substr(text.size() - 3), "end");
}

}  // namespace
