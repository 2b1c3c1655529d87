// The statistics service: its queue and data file across runs, the posts its sender makes and
// what a failed post keeps.
#include "framework/net/web_statistics.h"

#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace {

using ostra::lark::WebStatistics;

// Takes the posts a sender makes; refuses them while `refuse` is set.
struct FakeServer {
    // The returned function holds a pointer to this object, so the server must outlive every
    // WebStatistics that uses it. Tests declare it first, which destroys it last.
    WebStatistics::Poster poster() {
        return [this](const std::string& url, const std::string& body) {
            std::lock_guard<std::mutex> hold(lock);
            // The address is noted before the refusal, so urls counts every attempt while bodies
            // holds only the accepted posts.
            urls.push_back(url);
            if (refuse)
                return false;
            bodies.push_back(body);
            return true;
        };
    }
    std::mutex lock;
    std::vector<std::string> urls;
    std::vector<std::string> bodies;
    bool refuse = false;
};

std::vector<std::string> values(const std::deque<std::string>& queue) {
    std::vector<std::string> out;
    for (const std::string& line : queue)
        out.push_back(line.substr(line.find("&value=") + 7));
    return out;
}

class WebStatisticsServiceTest : public ::testing::Test {
protected:
    std::string data_path() const { return folder.path("stats/ws.dat"); }
    // Each test gets a new folder, while WebStatistics objects within one test share its data
    // file. That is how a second run is played.
    test_support::TempFolder folder{"varnwick-ws"};
};

TEST_F(WebStatisticsServiceTest, RunsShareTheFileTheUserIdAndTheOnceOnlyEvents) {
    std::string id;
    {
        // The block is the first run. Its end destroys the object, which queues "#exit" and saves
        // the queue for the run below.
        WebStatistics ws;
        ws.start(data_path());
        id = ws.user_id();
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
        EXPECT_EQ(ws.session(), 1u);
        const auto queued = values(ws.queue());
        ASSERT_EQ(queued.size(), 2u);
        EXPECT_EQ(queued[0], "#start");
        EXPECT_TRUE(std::regex_match(
            queued[1], std::regex("#hardware&lx=\\d+&ly=\\d+&mem=\\d+&cores=\\d+&os=\\d+\\.\\d+")))
            << queued[1];
        EXPECT_EQ(ws.queue().front().rfind("session=1&game=0&stime=0&gtime=0&value=", 0), 0u);
        ws.heatmap("menu", "play", 10, 20);
        EXPECT_EQ(values(ws.queue()).back(), "#heatmap&group=menu&location=play&x=10&y=20");
        ws.new_game();
        // The game counter goes up before the event is queued, so the "#new_game" line itself
        // already carries game=1.
        EXPECT_EQ(ws.queue().back().rfind("session=1&game=1&", 0), 0u);
        // No endpoint: nothing is sent; finish saves the exit with the rest.
    }
    WebStatistics ws;
    ws.start(data_path());
    EXPECT_EQ(ws.user_id(), id);
    EXPECT_EQ(ws.session(), 2u);
    const std::vector<std::string> expected = {
        "#start", values(ws.queue())[1], "#heatmap&group=menu&location=play&x=10&y=20", "#new_game", "#exit",
        "#start"};
    EXPECT_EQ(values(ws.queue()), expected);  // the hardware line is not queued again
}

TEST_F(WebStatisticsServiceTest, PostsCarryTheQueueInOrderAndAFailedPostKeepsIt) {
    FakeServer server;
    WebStatistics ws;
    ws.set_title("Varnwick");
    ws.set_publisher("pub");
    ws.set_language("en");
    ws.set_version("1.0");
    ws.set_poster(server.poster());
    ws.start(data_path());  // no endpoint yet: nothing sent
    EXPECT_TRUE(server.urls.empty());
    // With "#start" and "#hardware" already queued, these make 302 lines, enough to need several
    // posts.
    for (int i = 0; i < 300; ++i)
        ws.add_event("#line-" + std::to_string(i) + std::string(40, 'x'));

    server.refuse = true;
    ws.set_endpoint("https://stats.example");
    ws.send_now();
    ws.wait_for_sender();
    // One address means that the sender gave up after the first refusal instead of trying the rest
    // of the queue, and all 302 lines are still there.
    ASSERT_EQ(server.urls.size(), 1u);
    EXPECT_EQ(server.urls[0], "https://stats.example/ws/ws.php");
    EXPECT_EQ(ws.queue().size(), 302u);

    // The flag is changed without the lock, which is sound only because wait_for_sender() has
    // returned and no post is running.
    server.refuse = false;
    ws.send_now();
    ws.wait_for_sender();
    EXPECT_TRUE(ws.queue().empty());
    ASSERT_GE(server.bodies.size(), 3u);
    const std::string leading =
        "user=" + ws.user_id() + "&publisher=pub&title=Varnwick&language=en&version=1.0";
    std::size_t lines = 0;
    for (const std::string& body : server.bodies) {
        EXPECT_EQ(body.rfind(leading + "&post0=session%3d1", 0), 0u);
        // Each post ends with the line that takes it past the limit.
        const std::size_t last = body.rfind("&post");
        // The offset of the last "&post" is the length of the body without its final line, and
        // that much must fit the limit. Values cannot contain a false match, since & is encoded as
        // %26.
        EXPECT_LE(last, ostra::lark::WebStatisticsRequest::kMaxPostLength);
        // Numbers start at 0 in each post, so the last one plus 1 is its line count: "&post41="
        // gives 42. The 5 skips "&post" and stoi stops at the equals sign. A sum of 302 shows that
        // no line was lost or sent twice.
        lines += static_cast<std::size_t>(std::stoi(body.substr(last + 5))) + 1;
    }
    EXPECT_EQ(lines, 302u);
    EXPECT_NE(server.bodies[0].find("%23start"), std::string::npos);
    EXPECT_NE(server.bodies.back().find("%23line%2d299"), std::string::npos);

    // What was sent is gone from the file too.
    WebStatistics::Data data;
    // The file is read while ws is still alive, so the emptied queue must have been saved after
    // sending and not by the destructor.
    ASSERT_TRUE(WebStatistics::read_data(test_support::read_file(data_path()), data));
    EXPECT_TRUE(data.queue.empty());
}

TEST_F(WebStatisticsServiceTest, TheHourIsQueuedOnceAfter4200Seconds) {
    {
        WebStatistics ws;
        ws.start(data_path());
        // Exactly 4200 is not enough: the newest line is still the hardware one. At 4201 the event
        // is queued, and the second update() must not repeat it.
        ws.set_total_time(4200);
        ws.update();
        EXPECT_EQ(values(ws.queue()).back().rfind("#hardware", 0), 0u);
        ws.set_total_time(4201);
        ws.update();
        ws.update();
        EXPECT_EQ(values(ws.queue()).back(), "#hour");
        EXPECT_EQ(values(ws.queue()).size(), 3u);
    }
    WebStatistics ws;
    ws.start(data_path());
    ws.update();
    // The hour of the first run stays queued (nothing was sent) and is not queued again.
    const auto queued = values(ws.queue());
    EXPECT_EQ(std::count(queued.begin(), queued.end(), "#hour"), 1);
}

TEST_F(WebStatisticsServiceTest, ADamagedOrNewerFileGivesANewIdAndIsWrittenAgain) {
    WebStatistics::Data stored;
    stored.user_id = "0123456789abcdef0123456789abcdef";
    stored.session = 7;
    stored.queue = {"a", "b"};
    const std::string good = WebStatistics::write_data(stored);
    std::string newer = good;
    // A written file begins with four zero bytes, as checked below; changing the first makes the
    // format number one this code does not accept.
    newer[0] = 1;
    struct Case {
        const char* name;
        std::string bytes;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"good", good, true},
        {"newer", newer, false},
        {"cut", good.substr(0, good.size() - 3), false},
        {"count past the end", std::string("\0\0\0\0\xff\xff\xff\x0f", 8), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        folder.write("stats/ws.dat", c.bytes);
        WebStatistics ws;
        ws.start(data_path());
        EXPECT_EQ(ws.user_id() == stored.user_id, c.kept) << c.name;
        // A kept file continues from its stored session, 7 + 1 = 8; a rejected one starts over at
        // 1.
        EXPECT_EQ(ws.session(), c.kept ? 8u : 1u) << c.name;
        // start() alone must have replaced the damaged file with a readable one, as ws has not
        // finished yet.
        WebStatistics::Data rewritten;
        ASSERT_TRUE(WebStatistics::read_data(test_support::read_file(data_path()), rewritten)) << c.name;
        EXPECT_EQ(test_support::read_file(data_path()).substr(0, 4), std::string(4, '\0')) << c.name;
        ws.set_enabled(false);
    }
}

TEST_F(WebStatisticsServiceTest, FinishWithoutStartDoesNothing) {
    {
        WebStatistics ws;
        ws.heatmap("g", "l", 1, 2);
        ws.finish();
        // An event is accepted before start() and stays in memory. The single entry shows that
        // finish() added no "#exit", and no file appears either.
        EXPECT_EQ(ws.queue().size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(data_path()));
}

TEST_F(WebStatisticsServiceTest, TheLibcurlPostReachesTheServer) {
    test_support::LoopbackServer server(
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"});
    WebStatistics ws;
    // No poster is set, so the built-in one is used. With the endpoint known beforehand, start()
    // sends by itself and no send_now() is needed.
    ws.set_endpoint("http://" + server.Address());
    ws.start(data_path());
    ws.wait_for_sender();
    const std::string request = server.Request();
    EXPECT_EQ(request.rfind("POST /ws/ws.php HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("User-Agent: WebStatistics 1\r\n"), std::string::npos);
    EXPECT_NE(request.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_TRUE(ws.queue().empty());
    ws.set_enabled(false);
}

}  // namespace
