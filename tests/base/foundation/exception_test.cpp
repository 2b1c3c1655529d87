// Failures: the exception base, the throw helpers with their report, and the boxes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/foundation/error_info.h"
#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "platform/driver_choice.h"
#include "platform/headless.h"
#include "platform/messagebox.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks the way of a failure from its message through the throw helpers to the box the player
// sees. The first tests look at message texts, location texts and the types thrown. The box tests
// run on the headless backend: each queues an answer, makes the call that would show a box, then
// reads the recorded box and the result. Answers, recorded boxes and the assertion box switch
// outlive a single call, so the fixture resets them around each test.
TEST(Exception, MessagesAreCutToTheBufferAndDefaultToTheTypeName) {
    // 2047 characters and a terminator make 2048 bytes; the rest of the 3000 is dropped.
    EXPECT_EQ(std::string(ostra::Exception(std::string(3000, 'm')).what()), std::string(2047, 'm'));
    EXPECT_EQ(std::string(ostra::Exception("short").what()), "short");
    EXPECT_EQ(std::string(ostra::Exception().what()), "ostra::Exception");
    // A null message counts as none, so the type name stands in. The stream failure falls back to
    // "i/o error" in the same way for an empty text.
    EXPECT_EQ(std::string(ostra::Exception(static_cast<const char*>(nullptr)).what()), "ostra::Exception");
    EXPECT_EQ(std::string(ostra::io::Failure("").what()), "i/o error");
    EXPECT_EQ(std::string(ostra::io::Failure(std::string()).what()), "i/o error");
    const ostra::TextualErrorInfo info("from info");
    EXPECT_EQ(std::string(ostra::Exception(info).what()), "from info");
    EXPECT_THROW(ostra::throw_exception("plain"), ostra::Exception);
}

TEST(Exception, LocationTexts) {
    struct Case {
        ostra::SourceLocation where;
        const char* text;
    };
    const Case cases[] = {
        {{"", 0, ""}, ""},
        {{nullptr, 7, nullptr}, ""},
        {{"..\\src\\crypt\\Hash.cpp", 12, "ostra::crypt::Hash::init"},
         "..\\src\\crypt\\Hash.cpp(12) : ostra::crypt::Hash::init : "},
        {{"a.cpp", 3, ""}, "a.cpp(3) : "},
        {{"", 3, "f"}, "f : "},
        // A compiler's full signature is cut to the qualified name.
        {{"b.cpp", 5, "void ns::Shop<int, std::pair<int, int> >::open(const char*) const"},
         "b.cpp(5) : ns::Shop<int, std::pair<int, int> >::open : "},
        {{"c.cpp", 9, "bool ns::Less::operator()(int, int) const"}, "c.cpp(9) : ns::Less::operator() : "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ostra::location_text(c.where), c.text);
}

TEST(Exception, ThrowHelpersThrowTheirKindWithTheWholeMessage) {
    const std::string long_message(3000, 'q');
    try {
        OSTRA_THROW_RUNTIME(long_message);
        FAIL() << "no throw";
    } catch (const std::runtime_error& failure) {
        // All 3000 characters arrive, unlike in ostra::Exception, which cuts at 2047.
        EXPECT_EQ(std::string(failure.what()), long_message);
    }
    EXPECT_THROW(OSTRA_THROW_LOGIC("l"), std::logic_error);
    EXPECT_THROW(OSTRA_THROW_DOMAIN("d"), std::domain_error);
    EXPECT_THROW(OSTRA_THROW_OVERFLOW("o"), std::overflow_error);
    EXPECT_THROW(OSTRA_CHECK(1 + 1 == 3, "arithmetic"), std::logic_error);
    EXPECT_NO_THROW(OSTRA_CHECK(1 + 1 == 2, "arithmetic"));
    EXPECT_THROW(OSTRA_CHECK_RUNTIME(false, "r"), std::runtime_error);
    EXPECT_THROW(OSTRA_REPORT_AND_THROW(ostra::io::Failure("own")), ostra::io::Failure);
}

// A data file's failure names it as it lies on disk, so that the player can find it by the name
// told: every folder and the file in their case on disk, "/" separators, none doubled; a missing
// file as far as its folders exist, the rest as the game looked for it.
TEST(Exception, ADataFileFailureNamesTheFileAsItLiesOnDisk) {
    test_support::TempFolder folder("varnwick-exception");
    std::filesystem::create_directories(folder.path("Data/Items"));
    test_support::write_file(folder.path("Data/Items/Lamp.xml"), "<data/>");
    const std::string root = folder.root();
    // Lamp.xml exists, so its whole path takes the case on disk. cup.xml does not, so only its
    // folders are corrected. Shops-Xml is itself missing, so everything from there on stays as
    // given, wildcard included.
    const struct {
        std::string given;
        std::string named;
    } cases[] = {
        {root + "/data/items/lamp.xml", root + "/Data/Items/Lamp.xml"},
        {root + "\\DATA\\items//LAMP.XML", root + "/Data/Items/Lamp.xml"},
        {root + "/data/items/cup.xml", root + "/Data/Items/cup.xml"},
        {root + "/data/Shops-Xml/shop-descriptor*.xml", root + "/Data/Shops-Xml/shop-descriptor*.xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ostra::DataFileError("message", c.given).file(), c.named) << c.given;
        // The third argument must make no difference to the name.
        EXPECT_EQ(ostra::DataFileError("message", c.given, false).file(), c.named) << c.given;
    }
}

// Fixture for tests that show boxes. It keeps them off the real screen, where a box would wait for
// a user.
class Boxes : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_backend(platform::Backend::headless);
        platform::headless::reset();
    }
    void TearDown() override {
        // Left on, the switch would let throw helpers in later tests ask for a box.
        ostra::set_assertion_box_enabled(false);
        platform::headless::reset();
    }
    static platform::headless::ShownMessageBox last_box() {
        // With no box recorded this returns an empty one, so a test fails on its comparisons
        // instead of calling back() on an empty vector.
        const auto boxes = platform::headless::shown_message_boxes();
        return boxes.empty() ? platform::headless::ShownMessageBox{} : boxes.back();
    }
};

TEST_F(Boxes, ButtonMasksChooseTheBoxAndAnswersMapToResults) {
    struct Case {
        int mask;
        UINT style;
        int answer;
        int result;
    };
    // The mask bits are 1 for abort, 2 for retry and 4 for ignore, and the result is the bit of
    // the button pressed. Only 7 and 3 get a box with choices here; 5, 1 and 0 get a plain OK box,
    // whose answer gives 0.
    const Case cases[] = {
        {7, MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT, 1},
        {7, MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY, 2},
        {7, MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDIGNORE, 4},
        {3, MB_RETRYCANCEL, IDRETRY, 2},
        {3, MB_RETRYCANCEL, IDCANCEL, 1},
        {5, MB_OK, IDOK, 0},  // abort and ignore: a plain OK box
        {1, MB_OK, IDOK, 0},  // abort alone: a plain OK box
        {0, MB_OK, IDOK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // The answer has to be queued first, because the box is shown and answered inside
        // report_error.
        platform::headless::push_message_box_answer(c.answer);
        EXPECT_EQ(ostra::report_error("message", "Caption", c.mask, nullptr, "details"), c.result);
        const auto box = last_box();
        // The type packs buttons, default button, icon and flags into one value. The masks keep
        // the first two for an exact match; icon and topmost are tested apart below.
        EXPECT_EQ(box.type & (MB_TYPEMASK | MB_DEFMASK), c.style);
        EXPECT_NE(box.type & MB_ICONERROR, 0u);
        EXPECT_NE(box.type & MB_TOPMOST, 0u);
        EXPECT_EQ(box.caption, "Caption");
        EXPECT_EQ(box.text.rfind("message\n\n", 0), 0u) << box.text;
        // "details" is 7 characters long, so this takes the end of the text.
        EXPECT_EQ(box.text.substr(box.text.size() - 7), "details");
    }
}

TEST_F(Boxes, TheErrorBoxShowsTheLastEightLinesOfTheLog) {
    ostra::reset_log_settings_for_tests();
    for (int i = 1; i <= 20; ++i)
        ostra::anonymous_log2.record() << "entry " << i << std::endl;
    // A long record is shown cut and does not hide the newer ones.
    ostra::anonymous_log2.record() << std::string(1000, 'L') << std::endl;
    ostra::anonymous_log2.record() << "after" << std::endl;
    // An info record, which the log keeps in memory a while, is shown too.
    static ostra::LogChannel info("Boxes.Info", ostra::kLogInfoFlag, 0);
    info.record() << "latest" << std::endl;
    // The next line goes through this pointer, so the test must stop here if no stream is open.
    ASSERT_NE(ostra::anonymous_log2.current_stream(), nullptr);
    const std::string path = ostra::anonymous_log2.current_stream()->log_buffer().opened_path();
    ASSERT_FALSE(path.empty());
    platform::headless::push_message_box_answer(IDOK);
    // No caption is given, so the box takes the type name of the exception.
    ostra::report_exception(std::runtime_error("went wrong"), 0, nullptr, nullptr);
    const auto box = last_box();
    EXPECT_EQ(box.caption, "std::runtime_error");
    std::string expected = "went wrong\n\nRecent log entries (\"" + path + "\"):\n";
    // 23 records were written: 20 entries, the long one, "after" and "latest". The last eight are
    // therefore entries 16 to 20 and those three.
    for (int i = 16; i <= 20; ++i)
        expected += "[] error: entry " + std::to_string(i) + "\n";
    // The prefix "[] error: " takes 10 of the 258 characters kept, which leaves 248 of the 1000
    // L's.
    expected +=
        ("[] error: " + std::string(1000, 'L')).substr(0, 258) + "\n[] error: after\n[Boxes.Info] latest\n\n";
    EXPECT_EQ(box.text, expected);
}

TEST_F(Boxes, TheAssertionBoxAnswersBreakGoOnOrAbort) {
    ostra::set_assertion_box_enabled(true);
    const ostra::SourceLocation where{"x.cpp", 10, "ns::f"};

    platform::headless::push_message_box_answer(IDIGNORE);
    // False tells the caller to go on and true, as for the retry answer below, to break into the
    // debugger.
    EXPECT_FALSE(ostra::report_failure(where, std::runtime_error("ignored")));
    auto box = last_box();
    EXPECT_EQ(box.caption, "Assertion failed!");
    EXPECT_NE(box.text.find("File:     x.cpp\nLine:     10\nFunction: ns::f\n\n"
                            "Press 'Abort'  to stop program execution\n"
                            "Press 'Retry'  to debug program\n"
                            "Press 'Ignore' to continue program execution\n"),
              std::string::npos)
        << box.text;

    platform::headless::push_message_box_answer(IDRETRY);
    EXPECT_TRUE(ostra::report_failure(where, std::runtime_error("retried")));
    platform::headless::push_message_box_answer(IDIGNORE);
    EXPECT_FALSE(ostra::report_unknown_failure(where));
    EXPECT_EQ(last_box().text.rfind("Unknown Exception", 0), 0u);

    // With the box on, a retry answer breaks only under a debugger; the helper still throws.
    platform::headless::push_message_box_answer(IDRETRY);
    EXPECT_THROW(ostra::throw_runtime_error(where, "still thrown"), std::runtime_error);

    // Abort ends the process, so this runs in the child process of a death test. Queuing the
    // answer inside the block keeps it out of the parent's queue, where nothing would use it up.
    EXPECT_EXIT(
        {
            platform::headless::push_message_box_answer(IDABORT);
            ostra::report_failure(where, std::runtime_error("aborted"));
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

TEST_F(Boxes, WithTheBoxOffNoBoxIsShown) {
    EXPECT_THROW(ostra::throw_logic_error(ostra::SourceLocation{"y.cpp", 1, "g"}, "quiet"), std::logic_error);
    // This holds only because SetUp cleared the boxes recorded by earlier tests.
    EXPECT_TRUE(platform::headless::shown_message_boxes().empty());
}

}  // namespace
