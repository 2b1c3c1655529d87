/*
 * Checks MD5 digests against known answers, and that neither the way input is split nor an earlier
 * computation changes them. Each computation runs init, any number of updates, then finish, whose
 * raw bytes become lowercase hex for comparison. The one-shot helper also serves as the reference
 * for the piecewise case.
 */
#include "base/crypt/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using ostra::crypt::Md5;

std::string hex(const unsigned char* bytes, std::size_t count) {
    std::string text;
    // Two hex digits and the terminating null; a byte such as 0x0a gives "0a", keeping its leading
    // zero.
    char pair[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string md5_of(const std::string& message) {
    Md5 md5;
    md5.init();
    md5.update(message.data(), message.size());
    // The bytes are turned into text while md5 is still alive, so the result does not depend on
    // its lifetime.
    return hex(md5.finish(), Md5::kDigestSize);
}

TEST(Md5, MatchesTheRfc1321TestSuite) {
    const struct {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5_of(c.message), c.digest) << '"' << c.message << '"';
}

TEST(Md5, PiecesAcrossBlockBoundariesGiveTheSameDigest) {
    std::string message;
    for (int i = 0; i < 1 + 63 + 65 + 200; ++i)
        message += static_cast<char>(i * 7 + 3);

    Md5 pieces;
    pieces.init();
    std::size_t at = 0;
    // Running totals are 1, 64, 129, 129 and 329: the second piece exactly fills a 64-byte block,
    // the third spans a whole block plus one byte, and the empty one must change nothing.
    for (std::size_t length : {1, 63, 65, 0, 200}) {
        pieces.update(message.data() + at, length);
        at += length;
    }
    ASSERT_EQ(at, message.size());
    EXPECT_EQ(hex(pieces.finish(), 16), md5_of(message));
}

TEST(Md5, InitAfterFinishStartsAFreshComputation) {
    Md5 md5;
    md5.init();
    md5.update("junk", 4);
    md5.finish();
    md5.init();
    md5.update("abc", 3);
    EXPECT_EQ(hex(md5.finish(), 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, ValueIsTheFirstHalfOfTheDigestInHex) {
    Md5 md5;
    md5.init();
    md5.finish();
    EXPECT_EQ(md5.size(), 16u);
    // Sixteen hex digits cover 8 of the 16 digest bytes.
    EXPECT_EQ(md5.value(), "d41d8cd98f00b204");
}

}  // namespace
