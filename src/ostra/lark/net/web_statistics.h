// The usage-statistics service's request building: the form encoding of a queued line and the
// cut of the queue into posts. A post carries the five leading pairs, then "&post<k>=" with the
// k-th line, numbered from 0 in every post; it ends with the line that takes it past
// kMaxPostLength characters, or after kMaxLinesPerPost lines.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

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
