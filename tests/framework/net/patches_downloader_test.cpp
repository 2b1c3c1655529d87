// The patch-list check against an HTTPS server on the loopback interface.
#include "framework/net/patches_downloader.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/framework/net/tls_loopback.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"

namespace {

using net_test::TlsLoopback;
using ostra::lark::patches::Environment;
using ostra::lark::patches::Patch;
using ostra::lark::patches::PatchesDownloader;
using test_support::TempFolder;

// These tests check how a patch list is fetched and filtered. The list below serves both the
// direct parse_reply() calls and the loopback servers that send it as an HTTP body. Each download
// test gives the downloader an environment whose user folder is temporary, calls wait(), and then
// looks at the parsed patches, the request the server received and the files left in the folder.
// The last two tests cover the ways a check can end without a list.
const char* const kReply =
    "<root><patches>"
    "<patch languages='en; de' game_version='0.9' id='p1' patch_size='1234' url='u1' md5='m1'/>"
    "<patch languages='en; de' game_version='1.1' id='p2'/>"
    "<patch languages='fr' id='p3'/>"
    "<patch languages=' de ;fr' id='p4'/>"
    "</patches></root>";

// The program's environment with its per-user files in the folder; the rest as the defaults.
Environment environment_in(const std::string& folder) {
    Environment environment;
    environment.user_folder = folder;
    environment.product = "Varnwick";
    return environment;
}

// Content-Length is taken from the body, so kReply can change without touching the header.
std::string ok_reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(PatchesDownloaderTest, SplitsServerAndLanguageLists) {
    // Blanks around an entry are trimmed and entries left empty are dropped, so a trailing blank
    // adds nothing and " ; " gives an empty list.
    EXPECT_EQ(PatchesDownloader::split_list("http://a/x;  http://b/y "),
              (std::vector<std::string>{"http://a/x", "http://b/y"}));
    EXPECT_EQ(PatchesDownloader::split_list("en; de"), (std::vector<std::string>{"en", "de"}));
    EXPECT_TRUE(PatchesDownloader::split_list(" ; ").empty());
}

TEST(PatchesDownloaderTest, ReplyKeepsPatchesForTheLanguageAndVersion) {
    struct Case {
        const char* language;
        const char* version;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"de", "1.0.0.0", {"p1", "p4"}},
        {"en", "1.0.0.0", {"p1"}},
        {"en", "1.2", {"p1", "p2"}},
        {"ru", "1.0.0.0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language + std::string(" ") + c.version);
        std::vector<Patch> patches;
        ASSERT_TRUE(PatchesDownloader::parse_reply(kReply, c.language, c.version, patches));
        std::vector<std::string> ids;
        for (const Patch& p : patches)
            ids.push_back(p.id);
        EXPECT_EQ(ids, c.ids);
    }
    std::vector<Patch> patches;
    ASSERT_TRUE(PatchesDownloader::parse_reply(kReply, "de", "1.0.0.0", patches));
    // Patches keep the order of the document, so index 0 is p1, the entry that carries a size, an
    // address and a checksum.
    EXPECT_EQ(patches[0].patch_size, 1234u);
    EXPECT_EQ(patches[0].url, "u1");
    EXPECT_EQ(patches[0].md5, "m1");
    // A well-formed document without patches still counts as a reply; empty text and unclosed
    // elements do not.
    EXPECT_TRUE(PatchesDownloader::parse_reply("<root/>", "de", "1.0.0.0", patches));
    EXPECT_FALSE(PatchesDownloader::parse_reply("", "de", "1.0.0.0", patches));
    EXPECT_FALSE(PatchesDownloader::parse_reply("<root><unclosed>", "de", "1.0.0.0", patches));
}

TEST(PatchesDownloaderTest, AsksTheServerAndKeepsItsIdentifier) {
    TempFolder folder;
    // The identifier is kept outside the block because the first downloader and its server are
    // gone before the second run. Only the folder links the two runs, so an equal identifier must
    // come from what the first one stored there.
    std::string first_id;
    {
        TlsLoopback server(ok_reply(kReply));
        Environment environment = environment_in(folder.path());
        // The server's certificate is self-signed, so the client accepts it only when told to
        // trust this very file.
        environment.ca_file = server.certificate_file();
        PatchesDownloader downloader("https://" + server.address() + "/patches/patches.php", "ostravel42",
                                     "ne", "de", environment);
        downloader.wait();
        EXPECT_TRUE(downloader.reply_parsed());
        EXPECT_TRUE(downloader.finished());
        // The two are p1 and p4, the same pair that parse_reply() gives for "de" at 1.0.0.0.
        ASSERT_EQ(downloader.patches().size(), 2u);
        first_id = downloader.installation_id();
        EXPECT_EQ(first_id.size(), 38u);
        // finish() joins the serving thread, so the request is complete when it is read. It also
        // stops the listener, so it must come after wait().
        const std::string request = server.finish();
        EXPECT_NE(request.find("GET /patches/patches.php HTTP/1.1\r\n"), std::string::npos);
        // The header joins its fields with semicolons: the identifier, the product, the second
        // constructor argument, the version, two fields this test does not set, and the two
        // language arguments. An empty field keeps its place between the semicolons.
        EXPECT_NE(request.find("User-Agent: " + first_id + ";Varnwick;ostravel42;1.0.0.0;1054;;ne;de\r\n"),
                  std::string::npos)
            << request;
        EXPECT_TRUE(std::filesystem::is_directory(folder.path() + "/patches"));
        EXPECT_TRUE(std::filesystem::exists(folder.path() + "/guid_path/guid.bin"));
    }
    TlsLoopback server(ok_reply(kReply));
    Environment environment = environment_in(folder.path());
    environment.ca_file = server.certificate_file();
    PatchesDownloader again("https://" + server.address() + "/", "ostravel42", "ne", "de", environment);
    again.wait();
    EXPECT_EQ(again.installation_id(), first_id);
}

// The list is asked for over HTTPS from a verified server only: a plain address is not even
// connected to, and a server whose certificate is not trusted is not asked.
TEST(PatchesDownloaderTest, OnlyAVerifiedHttpsServerIsAsked) {
    TempFolder folder;
    {
        TlsLoopback server(ok_reply(kReply));
        Environment environment = environment_in(folder.path());
        environment.ca_file = server.certificate_file();
        // The capture starts before the downloader exists, so that the line about the skipped
        // server lands in it.
        test_support::CapturedLog log(folder.path("run.log"));
        PatchesDownloader downloader("http://" + server.address() + "/", "p", "ne", "de", environment);
        downloader.wait();
        EXPECT_FALSE(downloader.reply_parsed());
        // connected() first stops the listener and joins its thread, so false is a final answer
        // and not just a client that has yet to arrive.
        EXPECT_FALSE(server.connected());
        EXPECT_NE(log.text().find("patch server \"http://" + server.address() +
                                  "/\" skipped: the patch list is asked for over HTTPS only"),
                  std::string::npos)
            << log.text();
    }
    {
        TlsLoopback server(ok_reply(kReply));
        // No client calls this second server; it only lends its certificate. Its destructor wakes
        // the waiting accept().
        TlsLoopback other(ok_reply(kReply));
        Environment environment = environment_in(folder.path());
        environment.ca_file = other.certificate_file();  // trusts another server's certificate
        PatchesDownloader downloader("https://" + server.address() + "/", "p", "ne", "de", environment);
        downloader.wait();
        EXPECT_FALSE(downloader.reply_parsed());
        EXPECT_TRUE(downloader.patches().empty());
        // The client may connect here, but the handshake fails on the certificate, so no request
        // head ever arrives. That is why the text is checked and not connected().
        EXPECT_EQ(server.finish(), "");
    }
}

TEST(PatchesDownloaderTest, FailuresListNothing) {
    TempFolder folder;
    Environment environment = environment_in(folder.path());
    {
        // An error page is not read, even when it holds a patch list.
        TlsLoopback server("HTTP/1.1 500 Oops\r\nContent-Length: " +
                           std::to_string(std::string(kReply).size()) + "\r\n\r\n" + kReply);
        // The trusted certificate goes into a copy, so the cases below still start from an
        // environment without one.
        Environment trusting = environment;
        trusting.ca_file = server.certificate_file();
        PatchesDownloader downloader("https://" + server.address() + "/", "p", "ne", "de", trusting);
        downloader.wait();
        EXPECT_FALSE(downloader.reply_parsed());
        EXPECT_TRUE(downloader.patches().empty());
        // The patches folder appears only after a good reply; the successful run above checks that
        // it does.
        EXPECT_FALSE(std::filesystem::exists(folder.path() + "/patches"));
    }
    {
        // No server: no request, and the check still finishes.
        PatchesDownloader downloader(" ; ", "p", "ne", "de", environment);
        downloader.wait();
        EXPECT_TRUE(downloader.finished());
        EXPECT_FALSE(downloader.reply_parsed());
    }
    {
        // A per-user folder that cannot be written: the identifier lives in memory.
        const std::string blocked = folder.write("blocked", "a file, not a folder");
        // The user folder is the path of a plain file, so nothing can be created beneath it. An
        // identifier of the usual length is expected all the same.
        PatchesDownloader downloader("", "p", "ne", "de", environment_in(blocked));
        downloader.wait();
        EXPECT_EQ(downloader.installation_id().size(), 38u);
    }
}

}  // namespace
