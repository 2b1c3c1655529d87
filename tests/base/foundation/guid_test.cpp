/*
 * Checks that write_guid prints braces and zero-padded upper-case hex, keeps the last eight bytes
 * in stored order, and returns the stream so that output can be chained.
 */
#include "base/foundation/guid.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(WriteGuid, BracedUpperCaseRegistryForm) {
    const GUID zero{};
    std::ostringstream out;
    ostra::write_guid(out, zero);
    EXPECT_EQ(out.str(), "{00000000-0000-0000-0000-000000000000}");

    const GUID sample{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
    out.str("");
    ostra::write_guid(out, sample) << '!';
    EXPECT_EQ(out.str(), "{6B29FC40-CA47-1067-B31D-00DD010662DA}!");
}

}  // namespace
