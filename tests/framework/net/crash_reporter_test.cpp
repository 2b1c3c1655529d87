// The crash reporter: what it asks, what it sends with the user's consent, retries, and the
// upload's refusal of anything but a verified HTTPS server.
#include "framework/net/crash_upload.h"

#include "base/util/CrashCatcher.h"
#include "platform/headless.h"
#include "platform/messagebox.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using ostra::lark::CrashReporterOptions;
using ostra::lark::CrashUploadResult;

// Answers the reporter's questions from a script and keeps what it was shown.
struct ScriptedUser {
    // The callbacks hold a pointer to this object, so it has to outlive the reporter run.
    // Questions and retry questions draw on the same list of answers in the order they are asked;
    // a message that is merely told uses up no answer but is kept in the same list of shown texts.
    ostra::lark::CrashReporterUser user() {
        ostra::lark::CrashReporterUser u;
        u.ask = [this](const std::string& text, const std::string&) {
            shown.push_back(text);
            return next();
        };
        u.ask_retry = u.ask;
        u.tell = [this](const std::string& text, const std::string&) { shown.push_back(text); };
        return u;
    }
    // Once the script has run out the answer is no. The bound is tested first, so the index
    // neither moves on nor reads past the end.
    bool next() { return answer < answers.size() && answers[answer++]; }
    std::vector<bool> answers;
    std::size_t answer = 0;
    std::vector<std::string> shown;
};

class CrashReporterTest : public ::testing::Test {
protected:
    // Writes the files a run would leave behind into the temporary folder and points the options
    // at them. Without withDemo or withServer the field keeps its default, which is how a test
    // says there is no recording or no server.
    CrashReporterOptions Options(bool withDemo, bool withServer) {
        CrashReporterOptions o;
        o.report_file = folder.write("crash.txt", "Exception: ACCESS_VIOLATION\r\nat main\r\n");
        o.title = "Exception at 0001:00001234";
        // The length is given because the recording contains a zero byte: built from the literal
        // alone, the string would stop after "DEMO", at 4 of its 10 bytes.
        if (withDemo)
            o.demo_file = folder.write("larkapp.dmo", std::string("DEMO\0BYTES", 10));
        if (withServer)
            o.server = "https://reports.example";
        o.product = "Varnwick";
        o.version = "1.0.0.0";
        return o;
    }
    test_support::TempFolder folder{"varnwick-reporter"};
};

TEST_F(CrashReporterTest, SendsOnlyWhatTheUserAgreedTo) {
    const std::string report = "Exception: ACCESS_VIOLATION\r\nat main\r\n";
    const std::string demo("DEMO\0BYTES", 10);
    // The answers come in the order of the questions: first whether to send, then whether to
    // attach the recording. With no recording there is no second question, so "no demo" needs a
    // single answer.
    struct Case {
        const char* name;
        bool withDemo, withServer;
        std::vector<bool> answers;
        bool sent;
        bool demoSent;
    };
    const Case cases[] = {
        {"no server", true, false, {}, false, false},
        {"declined", true, true, {false}, false, false},
        {"no demo", false, true, {true}, true, false},
        {"demo declined", true, true, {true, false}, true, false},
        {"demo agreed", true, true, {true, true}, true, true},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        user.answers = c.answers;
        std::vector<std::string> bodies;
        // The upload is passed in as a function, so nothing goes over the network; this one keeps
        // the body and reports success.
        const int exit =
            ostra::lark::run_crash_reporter(Options(c.withDemo, c.withServer), user.user(),
                                            [&](const std::string& url, const std::string& body) {
                                                EXPECT_EQ(url, "https://reports.example");
                                                bodies.push_back(body);
                                                return CrashUploadResult{true, 200, {}};
                                            });
        EXPECT_EQ(exit, c.sent ? 0 : 1) << c.name;
        // Stops the test before bodies[0] is read when the number of uploads is not the expected
        // one.
        ASSERT_EQ(bodies.size(), c.sent ? 1u : 0u) << c.name;
        ASSERT_FALSE(user.shown.empty()) << c.name;
        // The complete report text must be in the first thing shown, also in the case without a
        // server, where nothing can be sent.
        EXPECT_NE(user.shown[0].find(report), std::string::npos) << c.name;
        // The first question says whether a recording of the run goes with the report.
        EXPECT_EQ(user.shown[0].find("error.dmo") != std::string::npos, c.withDemo && c.withServer) << c.name;
        // The expected body comes from the same builder the product uses, so this checks which
        // data goes in and not the format. The empty text is the user's description, which the
        // scripted user does not give, and a null recording means it was not agreed to.
        if (c.sent) {
            EXPECT_EQ(bodies[0],
                      Lark::BuildCrashReportBody({}, "Varnwick", "1.0.0.0", "", "Exception at 0001:00001234",
                                                 report, c.demoSent ? &demo : nullptr))
                << c.name;
        }
    }
}

TEST_F(CrashReporterTest, AFailedUploadIsRetriedOrGivenUp) {
    for (bool retry : {true, false}) {
        ScriptedUser user;
        // Yes to sending, no to the recording, and then the answer to the retry question after the
        // failed upload.
        user.answers = {true, false, retry};
        int uploads = 0;
        const int exit = ostra::lark::run_crash_reporter(
            Options(true, true), user.user(), [&](const std::string&, const std::string&) {
                ++uploads;
                // Only the first attempt fails, so a retry ends with two uploads and exit code 0,
                // and giving up with one upload and exit code 1.
                if (uploads == 1)
                    return CrashUploadResult{false, 0, "refused"};
                return CrashUploadResult{true, 200, {}};
            });
        EXPECT_EQ(uploads, retry ? 2 : 1);
        EXPECT_EQ(exit, retry ? 0 : 1);
        // Index 2 is the third text shown, right after the two questions, so the failure is
        // explained in the retry question itself.
        EXPECT_NE(user.shown[2].find("Failed to connect to server."), std::string::npos);
    }
}

// The reporter program's own user on the headless back-end: the questions are message boxes
// answered by the script, the description is typed into its prompt and goes into the report's
// "usertext" field; an empty description is sent as such, Escape in the prompt sends nothing.
TEST_F(CrashReporterTest, TheDescriptionTypedByTheUserGoesWithTheReport) {
    const std::string report = "Exception: ACCESS_VIOLATION\r\nat main\r\n";
    struct Case {
        const char* name;
        std::vector<int> boxes;  // answers to "send?" and "attach the recording?"
        const char* typed;
        UINT closingKey;
        bool sent;
        std::string description;
    };
    // Escape gives up the whole report even though sending was already agreed to, while an empty
    // description closed with Return still sends it. The last case answers a single box, since no
    // recording question follows a refusal.
    const Case cases[] = {
        {"described", {IDYES, IDNO}, "I sold a hat", VK_RETURN, true, "I sold a hat"},
        {"empty description", {IDYES, IDNO}, "", VK_RETURN, true, ""},
        {"backed out", {IDYES, IDNO}, "never mind", VK_ESCAPE, false, ""},
        {"declined before the prompt", {IDNO}, "unused", VK_RETURN, false, ""},
    };
    for (const Case& c : cases) {
        // Clears what an earlier case left queued. The declined case does not reach the prompt, so
        // its typed text would otherwise run into the next one.
        platform::headless::reset();
        for (int answer : c.boxes)
            platform::headless::push_message_box_answer(answer);
        // Typing and the closing key are queued before the reporter starts, because the call below
        // returns only when the whole conversation is over.
        platform::headless::type_text(c.typed);
        platform::headless::key_down(c.closingKey);
        platform::headless::key_up(c.closingKey);
        std::vector<std::string> bodies;
        const int exit =
            ostra::lark::run_crash_reporter(Options(true, true), ostra::lark::desktop_crash_reporter_user(),
                                            [&](const std::string&, const std::string& body) {
                                                bodies.push_back(body);
                                                return CrashUploadResult{true, 200, {}};
                                            });
        EXPECT_EQ(exit, c.sent ? 0 : 1) << c.name;
        ASSERT_EQ(bodies.size(), c.sent ? 1u : 0u) << c.name;
        // The recording is null in the expected body because both cases that send answer the
        // second box with IDNO.
        if (c.sent)
            EXPECT_EQ(bodies[0], Lark::BuildCrashReportBody({}, "Varnwick", "1.0.0.0", c.description,
                                                            "Exception at 0001:00001234", report, nullptr))
                << c.name;
    }
    platform::headless::reset();
}

TEST_F(CrashReporterTest, AMissingReportIsToldAndNothingSent) {
    CrashReporterOptions o = Options(false, true);
    // Replaces the report that Options has just written with a path in the same folder where no
    // file was made.
    o.report_file = folder.path("missing.txt");
    ScriptedUser user;
    int uploads = 0;
    EXPECT_EQ(ostra::lark::run_crash_reporter(o, user.user(),
                                              [&](const std::string&, const std::string&) {
                                                  ++uploads;
                                                  return CrashUploadResult{true, 200, {}};
                                              }),
              1);
    EXPECT_EQ(uploads, 0);
    // One text and no more: the user is told which file is missing and is not asked whether to
    // send it.
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_NE(user.shown[0].find("missing.txt"), std::string::npos);
}

TEST(CrashReporterArgumentsTest, KnownSwitchesOnly) {
    struct Case {
        // The first entry stands for the program name, as in main.
        std::vector<const char*> argv;
        bool ok;
    };
    // The refused lines are one without a report, one with an unknown switch beside a good one,
    // and a --report without "=" and a value. Blanks inside a value are accepted, as in "a b.dmo".
    const Case cases[] = {
        {{"r", "--report=crash.txt", "--demo=a b.dmo", "--server=https://h:8443"}, true},
        {{"r", "--title=Exception at 0001:00000010", "--report=c.txt"}, true},
        {{"r"}, false},
        {{"r", "--report=c.txt", "--unknown=1"}, false},
        {{"r", "--report"}, false},
    };
    for (const Case& c : cases) {
        CrashReporterOptions o;
        EXPECT_EQ(
            ostra::lark::parse_crash_reporter_arguments(static_cast<int>(c.argv.size()), c.argv.data(), o),
            c.ok)
            << c.argv.back();
    }
    // The table checks only acceptance, so a fresh set of options is parsed here to see that the
    // values arrive whole, with the blank in the file name and the port in the server address.
    CrashReporterOptions o;
    const char* argv[] = {"r", "--report=crash.txt", "--demo=a b.dmo", "--server=https://h:8443"};
    ASSERT_TRUE(ostra::lark::parse_crash_reporter_arguments(4, argv, o));
    EXPECT_EQ(o.demo_file, "a b.dmo");
    EXPECT_EQ(o.server, "https://h:8443");
}

// A peer on the loopback interface that answers in plain text whatever it is sent.
class PlainPeer {
public:
    PlainPeer() {
        // The socket is listening and the port filled in before the thread starts, so a client can
        // connect as soon as the constructor returns.
        mListen = test_support::listen_on_loopback(mPort);
        mThread = std::thread([this] {
            // Serves one connection and ends. A negative result is what the destructor causes when
            // no client has come.
            const int peer = accept(mListen, nullptr, nullptr);
            if (peer < 0)
                return;
            static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            // The answer goes out without waiting for a request, so a client that starts a TLS
            // handshake gets plain text back. The terminating zero is not sent, and MSG_NOSIGNAL
            // keeps a client that has already hung up from ending the test process with SIGPIPE.
            send(peer, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
            close(peer);
        });
    }
    ~PlainPeer() {
        // Shutting the socket down wakes a thread still waiting in accept; without that, the join
        // below could wait forever. The thread uses members of this object, so it has to be
        // finished before they go.
        shutdown(mListen, SHUT_RDWR);
        close(mListen);
        mThread.join();
    }
    int Port() const { return mPort; }

private:
    int mListen = -1;
    int mPort = 0;
    std::thread mThread;
};

TEST(CrashUploadTest, OnlyAVerifiedHttpsServerGetsTheReport) {
    // The exact message shows that the plain http address itself was refused, and not that a
    // connection to it failed.
    const CrashUploadResult plain = ostra::lark::upload_crash_report("http://127.0.0.1:9", "body");
    EXPECT_FALSE(plain.sent);
    EXPECT_EQ(plain.error, "The report server must be reached over HTTPS.");

    // A server that cannot show a certificate is not sent the report.
    PlainPeer peer;
    // The address passes as HTTPS here, so it is the handshake with the plain text peer that has
    // to fail. The test asks for some error text without fixing its wording.
    const CrashUploadResult result =
        ostra::lark::upload_crash_report("https://127.0.0.1:" + std::to_string(peer.Port()), "body");
    EXPECT_FALSE(result.sent);
    EXPECT_FALSE(result.error.empty());
}

}  // namespace
