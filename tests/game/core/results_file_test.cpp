// The best-results table: ranking, the file's bytes, damaged files and safe saves.
#include <gtest/gtest.h>

#include "game/core/level_result.h"
#include "game/core/results_file.h"
#include "game/core/safe_save.h"
#include "tests/game/core/core_archive_bytes.h"
#include "tests/support/temp_folder.h"

namespace core = ostra::varnwick::core;
using core::BestResult;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;
using varnwick_test::Bytes;

namespace {

// Builds one row as the file holds it: a zero word, the name's length in UTF-16 units, the units,
// then days and money. With four bytes to a word, the row for u"a", 1, 1 is 4 + 4 + 2 + 4 + 4 = 18
// bytes, and an empty name leaves 16.
std::string row_bytes(const std::u16string& name, std::uint32_t days, std::int32_t money) {
    Bytes b;
    b.u32(0).u32(static_cast<std::uint32_t>(name.size()));
    // Each unit goes out low byte first, so a Cyrillic letter takes two meaningful bytes.
    for (char16_t unit : name)
        b.raw({unit & 0xFF, unit >> 8});
    // The cast keeps the bit pattern of negative money: -1 is written as 0xFFFFFFFF.
    return b.u32(days).u32(static_cast<std::uint32_t>(money));
}

// Narrows each name unit to one char, so it suits only plain ASCII names.
std::string ranking(const std::vector<BestResult>& rows) {
    std::string text;
    for (const BestResult& row : rows)
        text += std::string(row.name().begin(), row.name().end()) + std::to_string(row.n_days()) + ":" +
                std::to_string(row.money()) + " ";
    return text;
}

}  // namespace

TEST(BestResults, RankingAndLimit) {
    struct Case {
        std::vector<BestResult> added;
        unsigned max;
        std::string expected;
    };
    // Fewer days rank first, then more money, then the earlier addition. In the first row b leads
    // with 2 days, and c passes a on 300 against 100. Rows three and four add the same results in
    // different orders and must agree. Read as signed, 0xFFFFFFF0 days would be -16 and would
    // wrongly come first.
    const Case cases[] = {
        {{{u"a", 3, 100}, {u"b", 2, 50}, {u"c", 3, 300}}, 10, "b2:50 c3:300 a3:100 "},
        {{{u"a", 3, 100}, {u"b", 2, 50}, {u"c", 3, 300}}, 2, "b2:50 c3:300 "},
        {{{u"A", 5, 100}, {u"B", 5, 300}, {u"C", 4, 50}}, 10, "C4:50 B5:300 A5:100 "},
        {{{u"C", 4, 50}, {u"A", 5, 100}, {u"B", 5, 300}}, 10, "C4:50 B5:300 A5:100 "},
        {{{u"x", 1, 5}, {u"y", 1, 5}}, 10, "x1:5 y1:5 "},
        {{{u"x", 1, 5}, {u"y", 1, 5}}, 1, "x1:5 "},  // an exact tie with the last row is cut
        {{{u"big", 0xFFFFFFF0u, 9}, {u"small", 1, -5}}, 10, "small1:-5 big4294967280:9 "},  // days unsigned
    };
    for (const Case& c : cases) {
        std::vector<BestResult> rows;
        for (const BestResult& row : c.added)
            core::add_best_result(rows, row, c.max);
        EXPECT_EQ(ranking(rows), c.expected);
    }
}

TEST(BestResults, FileBytesAndLoading) {
    TempFolder folder;
    const std::string path = folder / "saves/results.bin";
    // The second row covers an empty name and negative money in the written bytes.
    const std::vector<BestResult> rows = {{u"Анна", 12, 3400}, {u"", 0, -1}};
    ASSERT_TRUE(core::save_best_results(path, rows));
    const std::string expected =
        Bytes().header().u32(0).u32(2).raw(row_bytes(u"Анна", 12, 3400)).raw(row_bytes(u"", 0, -1));
    EXPECT_EQ(read_file(path), expected);

    const std::string four = Bytes()
                                 .header()
                                 .u32(0)
                                 .u32(4)
                                 .raw(row_bytes(u"a", 1, 1))
                                 .raw(row_bytes(u"b", 2, 2))
                                 .raw(row_bytes(u"c", 3, 3))
                                 .raw(row_bytes(u"d", 4, 4));
    struct Case {
        const char* what;
        std::string bytes;
        std::string loaded;
    };
    // The value 0xFFFFFFFE in the count's place means that the real count follows it. A name
    // length of 0xFFFFFFFF takes no units, so 7 and 8 are read as days and money. The cut drops 24
    // bytes, the 18 of row d and the last 6 of row c, and leaves two whole rows.
    const Case cases[] = {
        {"saved", expected, "Анна"},
        {"count escape",
         Bytes().header().u32(0).u32(0xFFFFFFFE).u32(2).raw(row_bytes(u"a", 1, 1)).raw(row_bytes(u"b", 2, 2)),
         "a1:1 b2:2 "},
        {"name length -1 reads empty", Bytes().header().u32(0).u32(1).u32(0).u32(0xFFFFFFFF).u32(7).u32(8),
         "7:8 "},
        {"cut inside the third of four rows", four.substr(0, four.size() - 14 - 10), "a1:1 b2:2 "},
        {"not an archive", "xyz", ""},
        {"missing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = folder / "r.bin";
        // All cases share one path, so the previous case's file must go or "missing" would read
        // it.
        std::filesystem::remove(file);
        if (!c.bytes.empty())
            write_file(file, c.bytes);
        const std::vector<BestResult> loaded = core::load_best_results(file);
        // The Cyrillic name would not survive ranking(), so this case compares the fields
        // directly.
        if (std::string(c.what) == "saved") {
            ASSERT_EQ(loaded.size(), 2u);
            EXPECT_EQ(loaded[0].name(), u"Анна");
            EXPECT_EQ(loaded[1].money(), -1);
        } else {
            EXPECT_EQ(ranking(loaded), c.loaded);
        }
    }
}

TEST(BestResults, InterruptedSaveKeepsTheOldFile) {
    TempFolder folder;
    const std::string path = folder / "results.bin";
    ASSERT_TRUE(core::save_best_results(path, {{u"old", 1, 1}}));
    // The hook stops the save at the step that writes the temporary file, before the old results
    // are replaced.
    core::set_save_interruption([](core::SaveStep step) { return step == core::SaveStep::write_temporary; });
    EXPECT_FALSE(core::save_best_results(path, {{u"new", 2, 2}}));
    // The hook outlasts the save it was set for, so it is cleared before anything else saves.
    core::set_save_interruption(nullptr);
    EXPECT_EQ(ranking(core::load_best_results(path)), "old1:1 ");
}
