// The dormant shader side: key order, the dictionary's archive form and the constant table.
#include "base/device/shaders.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/foundation/io_stream.h"

namespace {

using namespace ostra::g::d3d;

// Writes shader dictionaries to an in-memory archive and reads them back, and checks the order of
// their keys and the table of shader constants. write() and read() here are the two halves of the
// round trip and pass the archive as a string, which lets a test compare its bytes or cut it
// short. read() returns whatever the dictionary holds afterwards and does not report a stream
// failure.
std::string write(const ShadersDictionary& dictionary) {
    std::stringbuf buffer(std::ios::out | std::ios::in | std::ios::binary);
    {
        // The stream lives in its own block, so it is destroyed before the bytes are taken from
        // the buffer and cannot hold any of them back.
        ostra::io::OStream out(static_cast<std::streambuf*>(&buffer));
        dictionary.write(out);
        EXPECT_TRUE(out.good());
    }
    return buffer.str();
}

ShadersDictionary read(const std::string& bytes) {
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    ostra::io::IStream in(static_cast<std::streambuf*>(&buffer));
    ShadersDictionary dictionary;
    dictionary.read(in);
    return dictionary;
}

// Sets one signed and one unsigned field and leaves the rest at their defaults, so two keys differ
// only in what the test passes.
ShaderType key(std::int32_t first, std::uint32_t last) {
    ShaderType k;
    k.ints[0] = first;
    k.extra[1] = last;
    return k;
}

TEST(D3dShaders, KeysCompareAsUnsignedInFieldOrder) {
    EXPECT_TRUE(key(1, 0) < key(-1, 0)) << "-1 is the largest unsigned value";
    EXPECT_TRUE(key(0, 5) < key(1, 0));
    EXPECT_TRUE(key(0, 5) < key(0, 6));
    EXPECT_FALSE(key(0, 6) < key(0, 6));
    EXPECT_EQ(key(3, 4), key(3, 4));
}

TEST(D3dShaders, EmptyDictionaryArchive) {
    const std::string bytes = write(ShadersDictionary{});
    // The length is given because the text consists of zero bytes; without it the string would end
    // at the first one and be empty.
    EXPECT_EQ(bytes, std::string("\0\0\0\0\0", 5)) << "version 0 and count 0";
    EXPECT_TRUE(read(bytes).pairs.empty());
}

TEST(D3dShaders, SharedPairIsStoredOnce) {
    ShadersDictionary dictionary;
    ostra::Ptr<ShaderPair> pair(new ShaderPair);
    dictionary.pairs[key(1, 2)] = pair;
    dictionary.pairs[key(-7, 9)] = pair;
    const std::string bytes = write(dictionary);
    const ShadersDictionary back = read(bytes);
    ASSERT_EQ(back.pairs.size(), 2u);
    // The keys come back in unsigned order: -7 counts as 0xFFFFFFF9 and therefore sorts after 1.
    EXPECT_EQ(back.pairs.begin()->first, key(1, 2));
    EXPECT_EQ(back.pairs.rbegin()->first, key(-7, 9));
    EXPECT_NE(back.pairs.begin()->second.get(), nullptr);
    // Sharing must survive the round trip: both keys lead to one object again, not to two equal
    // copies.
    EXPECT_EQ(back.pairs.begin()->second.get(), back.pairs.rbegin()->second.get());
}

TEST(D3dShaders, TruncatedArchiveKeepsWhatWasRead) {
    ShadersDictionary dictionary;
    dictionary.pairs[key(1, 2)] = ostra::Ptr<ShaderPair>(new ShaderPair);
    dictionary.pairs[key(3, 4)] = ostra::Ptr<ShaderPair>(new ShaderPair);
    const std::string bytes = write(dictionary);
    // Tries every shorter length, from no bytes up to all but the last. Even one missing byte must
    // cost the second pair, and no length may throw.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_LE(read(bytes.substr(0, cut)).pairs.size(), 1u) << cut;
}

TEST(D3dShaders, ConstantTable) {
    const auto& table = shader_constants();
    ASSERT_EQ(table.size(), 20u);
    EXPECT_STREQ(table.front().name, "light_ambient");
    EXPECT_STREQ(table[17].declared_as, "world_view_proj");
    EXPECT_STREQ(table.back().declared_as, "bones[48]");
    // A bone takes 4 registers, so 48 bones take 192. Starting at 64 they end at 64 + 192 - 1 =
    // 255, and one more bone would not fit.
    EXPECT_EQ(table.back().first_register + 48 * 4 - 1, 255) << "the bones end at the last vertex register";
    EXPECT_EQ(table.back().is_array, 1);
}

}  // namespace
