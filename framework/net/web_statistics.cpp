/*
 * Collects events as text lines, keeps them in a queue that outlives the run in a file, and posts
 * them in batches from a background thread. start() loads the file and queues the opening lines,
 * update() counts time and starts a send at each period, and finish() queues the last line, saves
 * and waits; the latter two do nothing before start(). A recursive lock guards the queue and the
 * identity texts shared with the sender. A line leaves the queue only after the poster has
 * accepted it.
 */
#include "framework/net/web_statistics.h"

#include <cstdio>
#include <cstring>

#include <sys/utsname.h>
#include <unistd.h>

#include "base/crypt/md5.h"
#include "base/foundation/log.h"
#include "base/util/Utilities.h"
#include "framework/net/curl_library.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/time.h"
#include "platform/window.h"

namespace ostra::lark {

std::string WebStatisticsRequest::encode(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // Three characters per byte is the worst case, so the string does not have to grow in the
    // loop.
    out.reserve(text.size() * 3);
    // The bytes are taken as unsigned so that c >> 4 stays between 0 and 15 for values above 127:
    // E9 becomes "%e9". For example "a b&c" becomes "a%20b%26c".
    for (unsigned char c : text) {
        // strchr() also finds the zero that ends its string, so without the test for '\0' a zero
        // byte would be kept as it is instead of becoming "%00".
        const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c != '\0' && std::strchr("~!*()'", c) != nullptr);
        if (kept) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

std::string WebStatisticsRequest::leading_pairs(const std::string& user_id, const std::string& publisher,
                                                const std::string& title, const std::string& language,
                                                const std::string& version) {
    return "user=" + user_id + "&publisher=" + publisher + "&title=" + title + "&language=" + language +
           "&version=" + version;
}

// Takes lines from the front of the queue without removing them; count tells the caller how many
// went into the body and may be dropped once the post succeeds.
WebStatisticsPost WebStatisticsRequest::next_post(const std::string& leading,
                                                  const std::deque<std::string>& queue) {
    WebStatisticsPost post;
    post.body = leading;
    for (std::size_t k = 0; k < kMaxLinesPerPost && k < queue.size(); ++k) {
        post.body += "&post" + std::to_string(k) + "=" + encode(queue[k]);
        ++post.count;
        // The size is tested after a line is added, so a body can pass the limit by part of its
        // last line. In return a single line longer than the limit still goes out instead of
        // blocking the queue for good.
        if (post.body.size() > kMaxPostLength)
            break;  // the line just added stays in this post
    }
    return post;
}

}  // namespace ostra::lark

// ---- The service ------------------------------------------------------------------------------

namespace ostra::lark {

namespace {

const ostra::LogChannel& statistics_log() {
    static ostra::LogChannel channel("ostra.ws", ostra::kLogInfoFlag, 0);
    return channel;
}

// The statistics service answers nothing the program reads; its reply is dropped.
size_t drop_reply(char*, size_t size, size_t count, void*) {
    return size * count;
}

bool curl_post(const std::string& url, const std::string& body) {
    const CurlLibrary* api = curl_library();
    CURL* curl = api ? api->easy_init() : nullptr;
    // Without libcurl or a handle the post counts as failed, and send_loop_() leaves the lines
    // queued.
    if (!curl)
        return false;
    api->easy_setopt(curl, CURLOPT_URL, url.c_str());
    api->easy_setopt(curl, CURLOPT_USERAGENT, WebStatisticsRequest::kUserAgent);
    api->easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    api->easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // These limits also bound how long wait_for_sender() can be held up by one post.
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    api->easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, drop_reply);
    // No size is set, so libcurl measures the body up to its first zero byte. A zero in a queued
    // line does not cut it short, because encode() has turned it into "%00".
    api->easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    const CURLcode result = api->easy_perform(curl);
    long status = 0;
    api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    api->easy_cleanup(curl);
    // A server that did not take the post (an error status) keeps the lines queued.
    return result == CURLE_OK && status >= 200 && status < 300;
}

std::int64_t now_ms() {
    return static_cast<std::int64_t>(GetTickCount64());
}

// Lowest byte first, the order Reader::u32() expects.
void append_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(value >> (8 * i));
}

void put_string(std::string& out, const std::string& text) {
    append_u32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Little-endian reads over the bytes, each bounded by what remains.
struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    // at moves only after a bounds test, so it never passes the end and this subtraction cannot
    // wrap round.
    std::size_t left() const { return bytes.size() - at; }
    bool u32(std::uint32_t& value) {
        if (left() < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += 4;
        return true;
    }
    bool i64(std::int64_t& value) {
        std::uint32_t low = 0, high = 0;
        if (!u32(low) || !u32(high))
            return false;
        value = static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
        return true;
    }
    bool string(std::string& text) {
        std::uint32_t length = 0;
        // Checked before the text is copied, so a damaged length cannot ask for more than the file
        // holds.
        if (!u32(length) || length > left())
            return false;
        text.assign(bytes, at, length);
        at += length;
        return true;
    }
    // A count of items of at least four bytes each.
    bool count(std::uint32_t& value) {
        if (!u32(value))
            return false;
        // This value is a marker: the real count then follows in the next four bytes.
        if (value == 0xFFFFFFFEu && !u32(value))
            return false;
        // Each string has a length of four bytes, so 100 remaining bytes can hold 25 items at
        // most. A larger count is damage and is refused before the loop starts.
        return value <= left() / 4;
    }
};

std::string read_file(const std::string& path, bool& exists) {
    std::FILE* file = platform::fopen(path, "rb");
    exists = file != nullptr;
    std::string bytes;
    if (!file)
        return bytes;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, n);
    std::fclose(file);
    return bytes;
}

// The identity texts are read by the sender thread: each is written under the service's lock.
void assign_locked(std::recursive_mutex& lock, std::string& field, const std::string& text) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    field = text;
}

}  // namespace

// Built at the first call and destroyed when the process exits normally, where the destructor
// calls finish().
WebStatistics& WebStatistics::instance() {
    static WebStatistics service;
    return service;
}

WebStatistics::WebStatistics() : poster_(curl_post) {
    send_timer_start_ms_ = clock_start_ms_ = now_ms();
}

WebStatistics::~WebStatistics() {
    // finish() returns early if it has already run or if start() was never called, so the sender
    // is waited for separately. A thread still joinable here would end the program.
    finish();
    wait_for_sender();
}

void WebStatistics::set_title(const std::string& text) {
    assign_locked(lock_, title_, text);
}

void WebStatistics::set_publisher(const std::string& text) {
    assign_locked(lock_, publisher_, text);
}

void WebStatistics::set_language(const std::string& text) {
    assign_locked(lock_, language_, text);
}

void WebStatistics::set_version(const std::string& text) {
    assign_locked(lock_, version_, text);
}

void WebStatistics::set_endpoint(const std::string& base_url) {
    assign_locked(lock_, endpoint_, base_url);
}

void WebStatistics::set_poster(Poster poster) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    poster_ = std::move(poster);
}

std::string WebStatistics::line_for_(const std::string& text) const {
    return "session=" + std::to_string(session_) + "&game=" + std::to_string(game_) +
           "&stime=" + std::to_string(session_time_) + "&gtime=" + std::to_string(game_time_) +
           "&value=" + text;
}

void WebStatistics::add_event(const std::string& text) {
    if (!enabled_)
        return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    queue_.push_back(line_for_(text));
}

void WebStatistics::add_event_once(const std::string& text) {
    if (!enabled_)
        return;
    // add_event() takes the same lock again, which works because the mutex is recursive. Holding
    // it throughout keeps two threads from both finding the text unsent.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (sent_once_.count(text))
        return;
    add_event(text);
    // The set is saved with the queue, so a text is sent once per data file and not once per run.
    sent_once_.insert(text);
}

void WebStatistics::heatmap(const std::string& group, const std::string& location, int x, int y) {
    add_event("#heatmap&group=" + group + "&location=" + location + "&x=" + std::to_string(x) +
              "&y=" + std::to_string(y));
}

void WebStatistics::new_game() {
    // Both counters change before the event is added, so its line belongs to the new game: after
    // game 1 it carries game=2 and gtime=0.
    ++game_;
    game_time_ = 0;
    add_event("#new_game");
}

std::string WebStatistics::make_user_id() {
    const std::string registry_form = platform::guid_text(platform::new_guid());
    ostra::crypt::Md5 md5;
    md5.init();
    md5.update(registry_form.data(), registry_form.size());
    const unsigned char* digest = md5.finish();
    static const char kDigits[] = "0123456789abcdef";
    std::string id;
    // Each of the 16 digest bytes gives two digits, high half first, so the identifier has 32
    // characters; the byte 0F gives "0f".
    for (int i = 0; i < 16; ++i) {
        id += kDigits[digest[i] >> 4];
        id += kDigits[digest[i] & 15];
    }
    return id;
}

// Reads the fields in the order write_data() writes them; a change to one needs the same change in
// the other. On false, data may be partly filled, and load() relies on that.
bool WebStatistics::read_data(const std::string& bytes, Data& data) {
    Reader in{bytes};
    std::uint32_t version = 0;
    if (!in.u32(version))
        return false;
    if (version > kFileVersion) {
        statistics_log().record() << "Attempt to load a newer version (" << version
                                  << ") of io-block ws_version. The maximum supported loadable version: "
                                  << kFileVersion << std::endl;
        return false;
    }
    std::uint32_t count = 0;
    if (!in.count(count))
        return false;
    data.queue.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string line;
        if (!in.string(line))
            return false;
        data.queue.push_back(std::move(line));
    }
    if (!in.count(count))
        return false;
    data.sent_once.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string text;
        if (!in.string(text))
            return false;
        data.sent_once.insert(std::move(text));
    }
    return in.string(data.user_id) && in.i64(data.total_time) && in.u32(data.session);
}

// With empty lists and an empty user id the result is 28 bytes: four each for the version, two
// counts, the id's length and the session, and eight for the total time.
std::string WebStatistics::write_data(const Data& data) {
    std::string out;
    append_u32(out, kFileVersion);
    append_u32(out, static_cast<std::uint32_t>(data.queue.size()));
    for (const std::string& line : data.queue)
        put_string(out, line);
    append_u32(out, static_cast<std::uint32_t>(data.sent_once.size()));
    for (const std::string& text : data.sent_once)
        put_string(out, text);
    put_string(out, data.user_id);
    const auto total = static_cast<std::uint64_t>(data.total_time);
    // The low half goes first, as Reader::i64() expects.
    append_u32(out, static_cast<std::uint32_t>(total));
    append_u32(out, static_cast<std::uint32_t>(total >> 32));
    append_u32(out, data.session);
    return out;
}

void WebStatistics::load() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    bool exists = false;
    const std::string bytes = read_file(data_path_, exists);
    Data data;
    data.queue = queue_;
    data.sent_once = sent_once_;
    data.user_id = user_id_;
    data.total_time = total_time_;
    data.session = session_;
    const bool ok = exists && read_data(bytes, data);
    // The lists are taken over even when reading failed, so lines read before the damaged spot are
    // kept. Without a file they are simply the copies made above. A readable file replaces the
    // lists in memory and does not add to them.
    queue_ = data.queue;
    sent_once_ = data.sent_once;
    if (ok) {
        user_id_ = data.user_id;
        total_time_ = data.total_time;
        session_ = data.session;
    } else {
        // The new identifier is saved at once, so the next run finds it even if this one ends
        // early.
        user_id_ = make_user_id();
        save();
    }
}

void WebStatistics::save() {
    // Held until the file is moved, because the sender thread and the caller can both save and
    // would otherwise write the same temporary file.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (data_path_.empty())
        return;
    const std::string folder = Lark::GetPathDirectory(data_path_, false);
    if (!folder.empty())
        platform::create_folders(folder);
    Data data;
    data.queue = queue_;
    data.sent_once = sent_once_;
    data.user_id = user_id_;
    data.total_time = total_time_;
    data.session = session_;
    const std::string bytes = write_data(data);
    // Written beside the file and moved over it, so a failed write leaves the old file whole.
    const std::string temporary = data_path_ + ".tmp";
    std::FILE* file = platform::fopen(temporary, "wb");
    if (!file)
        return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here after
    // fwrite() has succeeded.
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        MoveFileExA(temporary.c_str(), data_path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    else
        DeleteFileA(temporary.c_str());
}

void WebStatistics::start(const std::string& data_path) {
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        finished_ = false;
        data_path_ = data_path;
    }
    load();
    // Comes after load(), which sets session_ from the file; counting earlier would be
    // overwritten. The "#start" line below already carries the new number.
    ++session_;
    add_event("#start");
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf() gives -1 when it does not know, and the result is then 0. The widening comes
    // before the product: 4,194,304 pages of 4,096 bytes give 16,384.
    const long long megabytes =
        pages > 0 && page_size > 0 ? static_cast<long long>(pages) * page_size >> 20 : 0;
    int major = 0, minor = 0;
    utsname names{};
    // A release such as "6.8.0-45-generic" gives 6 and 8; if the call fails both stay 0.
    if (uname(&names) == 0)
        std::sscanf(names.release, "%d.%d", &major, &minor);
    add_event_once("#hardware&lx=" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "&ly=" +
                   std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "&mem=" + std::to_string(megabytes) +
                   "&cores=" + std::to_string(std::thread::hardware_concurrency()) +
                   "&os=" + std::to_string(major) + "." + std::to_string(minor));
    started_ = true;
    // Both clocks restart here so that the time between construction and start() is not counted.
    clock_start_ms_ = send_timer_start_ms_ = now_ms();
    send_now();
    statistics_log().record() << "User id: " << user_id_ << std::endl;
}

void WebStatistics::add_time(std::int64_t seconds) {
    if (seconds <= 0)
        return;
    session_time_ += seconds;
    total_time_ += seconds;
    // Time before the first new_game() counts for the session and the total, but for no game.
    if (game_ != 0)
        game_time_ += seconds;
}

void WebStatistics::update() {
    if (!enabled_ || !started_)
        return;
    // total_time_ comes from the file, so the hour adds up over several runs. The call repeats on
    // later updates, and the set of sent texts makes those have no effect.
    if (total_time_ > kHourSeconds)
        add_event_once("#hour");
    const std::int64_t now = now_ms();
    if (now - send_timer_start_ms_ > kSendPeriodMs) {
        send_timer_start_ms_ = now;
        send_now();
    }
    const std::int64_t seconds = (now - clock_start_ms_) / 1000;
    if (seconds > 0) {
        add_time(seconds);
        // Only whole seconds are moved on, so the rest is not lost: after 2,700 ms two seconds are
        // added and 700 ms stay for the next update.
        clock_start_ms_ += seconds * 1000;
    }
}

void WebStatistics::send_now() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (sending_.load() || queue_.empty() || endpoint_.empty())
        return;
    // The previous thread has finished its work but must be joined before sender_ can be assigned.
    // Joining under the lock does not block, since that thread needs no lock once sending_ is
    // false.
    if (sender_.joinable())
        sender_.join();
    sending_ = true;
    sender_ = std::thread([this] { send_loop_(); });
}

void WebStatistics::wait_for_sender() {
    std::thread sender;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // The thread is moved out under the lock and joined outside it. The sender takes the same
        // lock for the queue and for save(), so joining while holding it would deadlock.
        sender.swap(sender_);
    }
    if (sender.joinable())
        sender.join();
}

void WebStatistics::send_loop_() {
    std::string leading, url;
    Poster poster;
    {
        // The settings are copied once, so a change made during the posts takes effect at the next
        // send.
        std::lock_guard<std::recursive_mutex> hold(lock_);
        leading = WebStatisticsRequest::leading_pairs(user_id_, publisher_, title_, language_, version_);
        url = endpoint_ + WebStatisticsRequest::kPath;
        poster = poster_;
    }
    for (;;) {
        std::deque<std::string> lines;
        {
            // The lines of one post at most; they are encoded outside the lock.
            std::lock_guard<std::recursive_mutex> hold(lock_);
            const std::size_t n = std::min(queue_.size(), WebStatisticsRequest::kMaxLinesPerPost);
            lines.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        const WebStatisticsPost post = WebStatisticsRequest::next_post(leading, lines);
        if (post.count == 0)
            break;
        // Called without the lock, so a slow server does not hold up add_event(). An empty poster
        // counts as a failure; the lines then wait for a later send or the next run.
        if (!poster || !poster(url, post.body))
            break;
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // New lines are added at the back, so those at the front are the ones just posted. The
        // minimum covers a queue that became shorter during the post.
        queue_.erase(queue_.begin(),
                     queue_.begin() + static_cast<std::ptrdiff_t>(std::min(post.count, queue_.size())));
    }
    // Must come before sending_ is cleared. save() needs the lock, and send_now() joins this
    // thread while holding it as soon as sending_ is false, so the other order could deadlock.
    save();
    sending_ = false;
}

void WebStatistics::finish() {
    if (finished_ || !started_)
        return;
    finished_ = true;
    add_event("#exit");
    // Saved before the last send, so the "#exit" line is on disk even if the process ends during
    // the post.
    save();
    send_now();
    wait_for_sender();
}

std::deque<std::string> WebStatistics::queue() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return queue_;
}

}  // namespace ostra::lark
