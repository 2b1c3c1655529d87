/*
 * Checks small helpers against tables of inputs and results: reducing a ratio, telling wide
 * screens, cutting host and port out of an address, and finding a shell entry in a library. Where
 * a helper answers through its arguments, they are filled with junk first, so a value left unset
 * is noticed. The tests share no state of their own.
 */
#include "engine/resources/AppHelpers.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/modules.h"

namespace {

TEST(Ratio, IsReducedWithTheDividendsSign) {
    struct Case {
        int a, b, numerator, denominator;
    };
    // Both numbers are divided by Euclid's last non-zero remainder, sign included: for 4 and -6
    // that is -2, giving -2/3, while for 6 and -4 it is 2, giving 3/-2. Two zeros stay as they
    // are.
    const Case cases[] = {
        {800, 600, 4, 3}, {1024, 768, 4, 3}, {1280, 720, 16, 9}, {4, 0, 1, 0},
        {0, 5, 0, 1},     {4, -6, -2, 3},    {6, -4, 3, -2},     {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        const Lark::Ratio ratio(c.a, c.b);
        EXPECT_EQ(ratio.mNumerator, c.numerator);
        EXPECT_EQ(ratio.mDenominator, c.denominator);
    }
    EXPECT_EQ(Lark::Ratio(), Lark::Ratio(1, 1));
    EXPECT_FALSE(Lark::IsWideScreen(800, 600));
    EXPECT_TRUE(Lark::IsWideScreen(1280, 720));
}

TEST(ParseTransferUrl, HostAndPort) {
    struct Case {
        const char* url;
        const char* host;
        int port;
    };
    // The port is 80 unless a colon follows the host; a colon without digits gives 0.
    const Case cases[] = {
        {"reports.example.org", "reports.example.org", 80},
        {"http://reports.example.org:8080/dumps/dump.php", "reports.example.org", 8080},
        {"http://reports.example.org", "reports.example.org", 80},
        {"http://reports.example.org:/x", "reports.example.org", 0},
        {"host/path", "host", 80},
    };
    for (const Case& c : cases) {
        std::string host = "old";
        int port = -1;
        Lark::ParseTransferUrl(c.url, host, port);
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

TEST(ShellFolder, LibrariesWithoutTheEntryAreReleased) {
    HMODULE module = reinterpret_cast<HMODULE>(1);
    EXPECT_EQ(Lark::GetSHGetFolderPath("no-such-library.dll", &module), nullptr);
    EXPECT_EQ(module, nullptr);
    module = reinterpret_cast<HMODULE>(1);
    // A library that exists but has no such entry.
    EXPECT_EQ(Lark::GetSHGetFolderPath("j2k-codec.dll", &module), nullptr);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetModuleHandleA("j2k-codec.dll"), nullptr);
}

TEST(ShellFolder, CommonAppDataIsThePerUserDataFolder) {
    EXPECT_EQ(Lark::GetCommonAppDataFolder(), platform::common_data_folder());
}

}  // namespace
