// Language texts: lookups, missing texts, edits, listeners, saving and the file lock.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/properties/language_text.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::LanguageText;

// The space around both "Play" texts matters: the tests expect it trimmed in the element and kept
// in the attribute.
const char* const kTexts =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<root>\n"
    "  <title>\n   Play  \n</title>\n"
    "  <menu><play label=\"  Play \" hint=\"h\" key=\"p\"/></menu>\n"
    "</root>\n";

// Keeps the notices in order as one string apiece: "path=text" for a change, "-path" for a
// removal. Copying wide characters into a narrow string works here because the texts are plain
// ASCII.
struct Recorder : ostra::lark::LanguageTextListener {
    std::vector<std::string> events;
    void text_changed(const std::string& path, const std::wstring& text) override {
        events.push_back(path + "=" + std::string(text.begin(), text.end()));
    }
    void text_removed(const std::string& path) override { events.push_back("-" + path); }
};

struct LanguageTexts : ::testing::Test {
    test_support::TempFolder folder;
    std::string file;
    boost::shared_ptr<LanguageText> texts;
    void SetUp() override {
        file = folder.write("texts.xml", kTexts);
        texts = LanguageText::open(file);
    }
    // The setting is static and so shared by the LanguageText objects; without the reset, a test
    // that turns it on would change how later ones see missing texts.
    void TearDown() override { LanguageText::set_create_missing(false); }
};

TEST_F(LanguageTexts, ElementTextsAreTrimmedAttributesAreNot) {
    EXPECT_EQ(texts->text("root/title"), L"Play");
    EXPECT_EQ(texts->text("root/menu/play/@label"), L"  Play ");
    EXPECT_TRUE(texts->has_text("root/menu/play/@hint"));
    EXPECT_TRUE(texts->has_text("root/menu"));
    EXPECT_FALSE(texts->has_text("root/menu/quit"));
    EXPECT_FALSE(texts->dirty());
    EXPECT_TRUE(texts->locked());
}

TEST_F(LanguageTexts, MissingTextsShowTheirPathOrAreCreated) {
    EXPECT_EQ(texts->text("root/menu/quit/@label"), L"root/menu/quit/@label");
    EXPECT_EQ(texts->text("root/nothing"), L"root/nothing");
    EXPECT_FALSE(texts->dirty());

    LanguageText::set_create_missing(true);
    // A created attribute takes its own name, without the @, as its text; a created element, as
    // below, is empty. With the setting off, a read gives back the path and changes nothing.
    EXPECT_EQ(texts->text("root/menu/quit/@label"), L"label");
    EXPECT_TRUE(texts->has_text("root/menu/quit/@label"));
    EXPECT_EQ(texts->text("root/about"), L"");
    EXPECT_TRUE(texts->has_text("root/about"));
    EXPECT_TRUE(texts->dirty());
}

TEST_F(LanguageTexts, EditsMoveAttributesAndTellListeners) {
    Recorder recorder;
    texts->add_listener(&recorder);
    texts->set_text("root/menu/play/@label", L"Go");
    // An empty text for a new attribute is replaced by the attribute's name, so the event and the
    // file both say "new".
    texts->set_text("root/menu/play/@new", L"");
    texts->set_text("root/credits/line", L"Me");
    texts->set_text("", L"ignored");
    texts->remove_text("root/menu/play/@hint");
    texts->remove_text("root/missing");
    // Takes root/credits/line with it but is told as one removal.
    texts->remove_text("root/credits");
    // The recorder is local and was passed by address, so it must be taken off before the test
    // returns; the title change after this leaves no event.
    texts->remove_listener(&recorder);
    texts->set_text("root/title", L"Start");
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"root/menu/play/@label=Go", "root/menu/play/@new=new",
                                        "root/credits/line=Me", "-root/menu/play/@hint", "-root/credits"}));
    EXPECT_EQ(texts->text("root/title"), L"Start");
    EXPECT_FALSE(texts->has_text("root/credits/line"));

    texts->save();
    const std::string saved = test_support::read_file(file);
    EXPECT_NE(saved.find("<play key=\"p\" label=\"Go\" new=\"new\" />"), std::string::npos) << saved;
    EXPECT_TRUE(texts->locked());
    EXPECT_TRUE(texts->dirty());  // saving does not clear it
    LanguageText reread;
    reread.load(file);
    EXPECT_EQ(reread.text("root/menu/play/@label"), L"Go");
}

TEST_F(LanguageTexts, UnlockedTextsAreNotSaved) {
    // The edit stays in memory when the unlocked save writes nothing, so once locked again the
    // next save writes it.
    texts->set_text("root/title", L"Changed");
    texts->set_locked(false);
    EXPECT_FALSE(texts->locked());
    texts->save();
    EXPECT_EQ(test_support::read_file(file), kTexts);
    texts->set_locked(true);
    texts->save();
    EXPECT_NE(test_support::read_file(file).find("Changed"), std::string::npos);
}

TEST_F(LanguageTexts, HeldFileKeepsWritersOutAndAWriterStopsTheSave) {
    // flock() locks belong to the open file, not the process, so this second descriptor is refused
    // the lock the texts hold even though both are in one process. LOCK_NB makes the call fail at
    // once instead of waiting.
    const int writer = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    EXPECT_NE(::flock(writer, LOCK_EX | LOCK_NB), 0);
    texts->set_locked(false);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    texts->set_locked(true);  // a writer holds it: no lock, no save
    EXPECT_FALSE(texts->locked());
    texts->set_text("root/title", L"Changed");
    texts->save();
    EXPECT_EQ(test_support::read_file(file), kTexts);
    ::close(writer);
}

TEST(LanguageTextFiles, MissingAndMalformedFiles) {
    test_support::TempFolder folder;
    const auto missing = LanguageText::open(folder.path("none.xml"));
    EXPECT_EQ(missing->text("root/title"), L"root/title");
    EXPECT_FALSE(missing->locked());

    const std::string bad = folder.write("bad.xml", "<root><title></root>");
    const std::size_t before = LanguageText::registry()->size();
    EXPECT_THROW(LanguageText::open(bad), std::runtime_error);
    // The object joins the registry even though open() threw, and it answers with paths like one
    // whose file is missing.
    ASSERT_EQ(LanguageText::registry()->size(), before + 1);
    EXPECT_EQ(LanguageText::registry()->back()->text("root/title"), L"root/title");
}

}  // namespace
