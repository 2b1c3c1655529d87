// The statistics request: form encoding and the cut of the queue into posts.
#include "framework/net/web_statistics.h"

#include <deque>
#include <string>

#include <gtest/gtest.h>

namespace {

using ostra::lark::WebStatisticsRequest;

TEST(WebStatisticsTest, EncodesAllButTheKeptCharacters) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"a-b_c.d", "a%2db%5fc%2ed"},
        {"AZaz09~!*()'", "AZaz09~!*()'"},
        {"session=1&value=#start", "session%3d1%26value%3d%23start"},
        {"\xff ", "%ff%20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebStatisticsRequest::encode(c.text), c.encoded) << c.text;
    EXPECT_EQ(WebStatisticsRequest::encode(std::string("\0", 1)), "%00");
}

TEST(WebStatisticsTest, PostsEndWithTheLineThatPassesTheLimit) {
    const std::string leading = WebStatisticsRequest::leading_pairs("u", "p", "t", "en", "1.0");
    EXPECT_EQ(leading, "user=u&publisher=p&title=t&language=en&version=1.0");
    // Lines of 70 characters once encoded.
    std::deque<std::string> queue;
    for (int i = 0; i < 300; ++i)
        queue.push_back(std::string(70, 'x'));
    const auto first = WebStatisticsRequest::next_post(leading, queue);
    ASSERT_GT(first.count, 100u);
    ASSERT_LT(first.count, WebStatisticsRequest::kMaxLinesPerPost);
    EXPECT_GT(first.body.size(), WebStatisticsRequest::kMaxPostLength);
    // One line fewer stays within the limit: the cut is at the first line past it.
    const std::string last = "&post" + std::to_string(first.count - 1) + "=" + std::string(70, 'x');
    EXPECT_LE(first.body.size() - last.size(), WebStatisticsRequest::kMaxPostLength);
    EXPECT_EQ(first.body.substr(first.body.size() - last.size()), last);

    // The sent lines leave the queue; the next post numbers from post0 again.
    queue.erase(queue.begin(), queue.begin() + static_cast<long>(first.count));
    const auto second = WebStatisticsRequest::next_post(leading, queue);
    EXPECT_EQ(second.body.rfind(leading + "&post0=", 0), 0u);

    // Short lines stop at the line limit.
    std::deque<std::string> short_lines(300, "a");
    EXPECT_EQ(WebStatisticsRequest::next_post(leading, short_lines).count,
              WebStatisticsRequest::kMaxLinesPerPost);
    EXPECT_EQ(WebStatisticsRequest::next_post(leading, {}).count, 0u);
}

}  // namespace
