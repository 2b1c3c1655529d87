/*
 * Builds form bodies from queued lines: next_post() appends encoded lines to the text from
 * leading_pairs() until a limit is reached. The queue is only read, so the caller drops count
 * lines from its front.
 */
#include "ostra/lark/net/web_statistics.h"

#include <cstring>

namespace ostra::lark {

std::string WebStatisticsRequest::encode(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // strchr also finds the terminating zero, so without the '\0' test a zero byte would be
        // kept raw instead of becoming %00.
        const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c != '\0' && std::strchr("~!*()'", c) != nullptr);
        if (kept) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first: a blank, 0x20, gives %20.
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

WebStatisticsPost WebStatisticsRequest::next_post(const std::string& leading,
                                                  const std::deque<std::string>& queue) {
    WebStatisticsPost post;
    post.body = leading;
    for (std::size_t k = 0; k < kMaxLinesPerPost && k < queue.size(); ++k) {
        post.body += "&post" + std::to_string(k) + "=" + encode(queue[k]);
        ++post.count;
        // Tested after the append, so even a single line longer than the limit is taken and cannot
        // stall the queue.
        if (post.body.size() > kMaxPostLength)
            break;  // the line just added stays in this post
    }
    return post;
}

}  // namespace ostra::lark
