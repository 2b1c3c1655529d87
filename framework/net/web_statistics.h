// The usage-statistics service (WebStatistics) and its request building: the form encoding of a
// queued line and the cut of the queue into posts. A post carries the five leading pairs, then "&post<k>="
// with the k-th line, numbered from 0 in every post; it ends with the line that takes it past kMaxPostLength
// characters, or after kMaxLinesPerPost lines.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace ostra::lark {

struct WebStatisticsPost {
    std::string body;
    std::size_t count = 0;  // queued lines the body carries, from the front of the queue
};

class WebStatisticsRequest {
public:
    static constexpr std::size_t kMaxPostLength = 10000;
    static constexpr std::size_t kMaxLinesPerPost = 250;
    static constexpr const char* kUserAgent = "WebStatistics 1";
    static constexpr const char* kPath = "/ws/ws.php";

    // Keeps 0-9, A-Z, a-z and ~ ! * ( ) '; every other byte becomes "%" and two lower-case
    // hexadecimal digits.
    static std::string encode(const std::string& text);

    // "user=...&publisher=...&title=...&language=...&version=...", the values as they are.
    static std::string leading_pairs(const std::string& user_id, const std::string& publisher,
                                     const std::string& title, const std::string& language,
                                     const std::string& version);

    // The next post of the queue; count 0 when the queue is empty. The lines stay queued until
    // the post has been sent.
    static WebStatisticsPost next_post(const std::string& leading, const std::deque<std::string>& queue);
};

}  // namespace ostra::lark

namespace ostra::lark {

// The usage-statistics service: a process-wide queue of event lines, sent in posts by a sender
// thread over libcurl and kept between runs in a data file of the per-user folder. Nothing is
// read, written or sent before start().
//
//     auto& ws = WebStatistics::instance();
//     ws.set_endpoint("https://stats.example.com");
//     ws.start(user_path("ws.dat"));
//     ws.heatmap("menu", "play", 10, 20);
//     ws.update();                        // regularly; sends every five minutes
//     ws.finish();                        // "#exit", save, last send awaited
class WebStatistics {
public:
    static WebStatistics& instance();

    // A separate service (tests); instance() is the one the program uses.
    WebStatistics();
    // Runs finish().
    ~WebStatistics();
    WebStatistics(const WebStatistics&) = delete;
    WebStatistics& operator=(const WebStatistics&) = delete;

    void start(const std::string& data_path);
    void finish();
    void update();
    void new_game();
    void heatmap(const std::string& group, const std::string& location, int x, int y);
    void add_event(const std::string& text);
    void add_event_once(const std::string& text);

    void set_enabled(bool enabled) { enabled_ = enabled; }
    void set_title(const std::string& text);
    void set_publisher(const std::string& text);
    void set_language(const std::string& text);
    void set_version(const std::string& text);
    // Scheme, host and port of the statistics server; the path "/ws/ws.php" is appended.
    // Empty (the default): nothing is sent and the events stay queued.
    void set_endpoint(const std::string& base_url);

    // What a post is handed to; the default posts over libcurl (5 s connect, 30 s total,
    // certificates checked). True when the server took it.
    using Poster = std::function<bool(const std::string& url, const std::string& body)>;
    void set_poster(Poster poster);

    // Starts a sender when none runs and lines wait.
    void send_now();
    // Waits for a running sender.
    void wait_for_sender();

    // Loads the data file (a missing, damaged or newer one gives a new user id and is written
    // again at once); save writes it. Both under the statistics lock.
    void load();
    void save();

    // Accounts whole seconds of play time (update does this from its own clock).
    void add_time(std::int64_t seconds);

    std::deque<std::string> queue() const;
    const std::set<std::string>& sent_once() const { return sent_once_; }
    const std::string& user_id() const { return user_id_; }
    std::uint32_t session() const { return session_; }
    std::uint32_t game() const { return game_; }
    std::int64_t total_time() const { return total_time_; }
    void set_total_time(std::int64_t seconds) { total_time_ = seconds; }
    bool started() const { return started_; }

    // The data file's contents; read_data bounds every count and length by the bytes that
    // remain and fails on a version above kFileVersion (the fields read before stay set).
    struct Data {
        std::deque<std::string> queue;
        std::set<std::string> sent_once;
        std::string user_id;
        std::int64_t total_time = 0;
        std::uint32_t session = 0;
    };
    static bool read_data(const std::string& bytes, Data& data);
    static std::string write_data(const Data& data);

    // A new user id: the MD5 digest of a new GUID in its 38-character registry form, as 32
    // lowercase hexadecimal digits.
    static std::string make_user_id();

    static constexpr std::uint32_t kFileVersion = 0;
    static constexpr std::int64_t kHourSeconds = 4200;
    static constexpr std::int64_t kSendPeriodMs = 300000;

private:
    void send_loop_();
    std::string line_for_(const std::string& text) const;

    mutable std::recursive_mutex lock_;
    std::deque<std::string> queue_;
    std::set<std::string> sent_once_;
    std::string user_id_;
    std::uint32_t session_ = 0;
    std::uint32_t game_ = 0;
    std::int64_t game_time_ = 0;
    std::int64_t session_time_ = 0;
    std::int64_t total_time_ = 0;
    std::string title_;
    std::string publisher_;
    std::string language_;
    std::string version_;
    std::string endpoint_;
    std::string data_path_;
    std::int64_t send_timer_start_ms_ = 0;
    std::int64_t clock_start_ms_ = 0;
    std::atomic<bool> sending_{false};
    bool finished_ = true;
    bool enabled_ = true;
    bool started_ = false;
    Poster poster_;
    std::thread sender_;
};

}  // namespace ostra::lark
