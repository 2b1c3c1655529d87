// A player's name between what is typed and shown and what the profiles file and the user
// configuration keep: every name comes back as it was, the code page's names are stored as before
// and read from earlier files unchanged, and no two names share a stored form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/core/player_name.h"
#include "game/core/profiles_store.h"
#include "tests/support/temp_folder.h"

namespace core = ostra::varnwick::core;
using core::shown_player_name;
using core::stored_player_name;

namespace {

// Wide text from UTF-16 units, as typed characters arrive.
std::wstring from_units(std::initializer_list<unsigned> units) {
    std::wstring text;
    for (unsigned unit : units)
        text.push_back(static_cast<wchar_t>(unit));
    return text;
}

}  // namespace

TEST(PlayerName, EveryNameComesBackAndTheCodePagesNamesAreStoredAsBefore) {
    struct Case {
        std::wstring name;
        std::string stored;
    };
    const Case cases[] = {
        {L"Ann", "Ann"},
        // Russian: the code page holds it, byte for byte as earlier versions wrote it.
        {L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439", "\xc4\xec\xe8\xf2\xf0\xe8\xe9"},
        // German and Polish letters the code page lacks: references, never "?".
        {L"J\u00fcrgen", "J&#252;rgen"},
        {L"\u017b\u00f3\u0142w", "&#379;&#243;&#322;w"},
        // A character above U+FFFF, as one code point.
        {L"Ann \U0001F600", "Ann &#128512;"},
        // An "&" is stored plain unless it would read as a reference.
        {L"Tom & Jerry", "Tom & Jerry"},
        {L"&#", "&#"},
        {L"&#65;", "&#65;"},  // "A" is never a reference: the "&" stays plain
        {L"&#252;", "&#38;#252;"},
        {L"&#38;", "&#38;#38;"},
        {L"a&#0252;", "a&#0252;"},  // no reference has a leading zero
        {L"?", "?"},
    };
    std::set<std::string> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(stored_player_name(c.name), c.stored);
        EXPECT_EQ(shown_player_name(c.stored), c.name);
        EXPECT_TRUE(seen.insert(c.stored).second) << "two names share a stored form";
    }
    // Typed text brings a character above U+FFFF as its two UTF-16 units.
    EXPECT_EQ(stored_player_name(from_units({'A', 0xD83D, 0xDE00})), "A&#128512;");
}

// Whatever earlier versions stored reads back to a name that is stored the same way again, so
// an old profile is found by its name and saved unchanged.
TEST(PlayerName, StoredFormsOfEarlierVersionsReadAndStoreUnchanged) {
    const std::string stored[] = {
        "Zed",
        "\xc4\xec\xe8\xf2\xf0\xe8\xe9",
        "J?rgen",
        "Tom&Jerry",
        "&amp;",
        "&#",
        "&#;",
        "&#65;",
        "&#0379;",
        "&#55357;",
        "&#1114112;",
        "&#99999999;",
        std::string("\x98\xff", 2),
    };
    for (const std::string& text : stored)
        EXPECT_EQ(stored_player_name(shown_player_name(text)), text) << text;
}

// The names in the profiles file: saved and loaded again they come back, each its own profile.
TEST(PlayerName, NamesSurviveTheProfilesFile) {
    test_support::TempFolder folder;
    const std::string path = folder / "saves/profiles.dat";
    const std::wstring names[] = {L"J\u00fcrgen", L"J?rgen", L"\u017b\u00f3\u0142w",
                                  L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439", L"Ann \U0001F600"};
    {
        core::ProfilesStore store(path);
        for (const std::wstring& name : names)
            store.add(std::make_shared<core::Profile>(stored_player_name(name)));
        store.save();
    }
    core::ProfilesStore back(path);
    ASSERT_EQ(back.count(), std::size(names));
    for (unsigned i = 0; i < back.count(); ++i)
        EXPECT_EQ(shown_player_name(back.profile_at(i)->name()), names[i]);
}
