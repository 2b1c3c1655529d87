// Error information chains and the failure they make.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "base/foundation/error_info.h"
#include "platform/types.h"

namespace {

// Checks how error information becomes text, alone, chained and inside a thrown stream failure.
// The helper fills its buffer with '#' before the call, so a description left without a terminator
// shows up as a length that differs from the returned one. The tests use it for full texts, for
// texts cut to small buffers and for system errors; the last test reads the same kind of text from
// a caught failure.
std::string describe(const ostra::ErrorInfo& info, std::size_t size = 512) {
    std::string buffer(size, '#');
    const std::size_t n = info.describe(buffer.data(), size);
    EXPECT_EQ(std::strlen(buffer.c_str()), n);
    return buffer.c_str();
}

TEST(ErrorInfo, DescriptionsOfTheChain) {
    const ostra::ErrorInfo empty;
    const ostra::TextualErrorInfo text("abc", "x");
    const ostra::TextualErrorInfo plain("plain");
    // This link has a context but no text of its own, so the words come from the plain error and
    // the file name from here.
    const ostra::ErrorInfo wrapped("data/a.bin", &plain);
    const ostra::ErrorInfo empty_context("", &plain);
    // The value is above the signed 32-bit maximum, so it must be printed as unsigned.
    const ostra::io::InvalidFactoryNameLengthError length(4000000000u);
    const ostra::io::InvalidFactoryIdError id(7, 3);
    const ostra::ErrorInfo id_in_file("saves/profiles.dat", &id);
    const ostra::SystemErrorInfo no_error(0);

    EXPECT_EQ(describe(empty), "");
    EXPECT_EQ(describe(text), "abc ('x')");
    EXPECT_EQ(describe(wrapped), "plain ('data/a.bin')");
    EXPECT_EQ(describe(empty_context), "plain");
    EXPECT_EQ(describe(length), "Invalid factory name length (4000000000).");
    EXPECT_EQ(describe(id_in_file),
              "Invalid factory id (7) while loading object. There are 3 factories loaded at this time. "
              "('saves/profiles.dat')");
    EXPECT_EQ(describe(no_error), "");
}

TEST(ErrorInfo, DescriptionsAreCutToTheBuffer) {
    const ostra::TextualErrorInfo text("abcdef", "context");
    EXPECT_EQ(describe(text, 4), "abc");
    // Nine bytes hold eight characters and the terminator: "abcdef (" out of "abcdef ('context')".
    EXPECT_EQ(describe(text, 9), "abcdef (");
    const ostra::io::InvalidFactoryIdError id(123456, 2);
    EXPECT_EQ(describe(id, 16), "Invalid factory");
    EXPECT_EQ(text.describe(nullptr, 10), 0u);
    char one = 'z';
    // Size 0 must leave even the first byte alone, while size 1 has room for just the terminator.
    EXPECT_EQ(text.describe(&one, 0), 0u);
    EXPECT_EQ(one, 'z');
    EXPECT_EQ(text.describe(&one, 1), 0u);
    EXPECT_EQ(one, '\0');
}

TEST(ErrorInfo, SystemErrorsUseTheSystemText) {
    ostra::SystemErrorInfo info;
    // Nothing may come between this call and set(), since another system call could replace the
    // thread's last error.
    SetLastError(ERROR_FILE_NOT_FOUND);
    info.set();
    EXPECT_EQ(info.code(), ERROR_FILE_NOT_FOUND);
    const std::string text = describe(info);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    std::ostringstream out;
    out << info;
    EXPECT_EQ(out.str(), text);
}

TEST(ErrorInfo, StreamFailuresNameTheStream) {
    struct Case {
        const ostra::ErrorInfo* detail;
        const char* display_name;
        const char* message;
    };
    const ostra::TextualErrorInfo own_context("bad data", "inner.bin");
    const ostra::io::InvalidFactoryNameLengthError length(9);
    // The stream's name is only a fallback context: own_context keeps 'inner.bin' over
    // "outer.bin", while length has none and takes 'f.dat'.
    const Case cases[] = {
        {nullptr, "saves/profiles.dat", "i/o error ('saves/profiles.dat')"},
        {nullptr, nullptr, "i/o error"},
        {nullptr, "", "i/o error"},
        {&own_context, "outer.bin", "bad data ('inner.bin')"},
        {&length, "f.dat", "Invalid factory name length (9). ('f.dat')"},
    };
    for (const Case& c : cases) {
        try {
            ostra::io::throw_stream_failure(c.detail, c.display_name);
            FAIL() << "no throw";
        } catch (const ostra::io::Failure& failure) {
            EXPECT_STREQ(failure.what(), c.message);
        }
    }
}

}  // namespace
