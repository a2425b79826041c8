/*
 * Pins the digest helpers to fixed results: the hash text, the canonical JSON layout and the
 * strict reading of hexadecimal. Request bodies and scope digests are built from these helpers, so
 * a change in their output would change those bytes too.
 */
#include "PrylRegionalPolicy/tests/RegionalFixtures.hpp"

#include "PrylRegionalPolicy/RegionalDigest.hpp"

#include <gtest/gtest.h>

namespace prylregionalpolicy {
namespace {

using fixtures::bytes;
using fixtures::failure;
using fixtures::text;

TEST(RegionalDigestTest, Sha256IsLowercaseHexOfExactlyTheBytes)
{
    EXPECT_EQ(RegionalDigest::sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(RegionalDigest::sha256(bytes("abc")),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RegionalDigestTest, CanonicalBytesSortMembersAtEveryLevelAndKeepSlashes)
{
    // Members go in as b, then a, so the expected text shows sorting and not insertion order. An
    // escaped slash would be equal JSON but different bytes, and so a different digest.
    nlohmann::json value = nlohmann::json::object();
    value["b"] = 1;
    value["a"] = nlohmann::json::array({ true, nullptr, "x/y" });
    EXPECT_EQ(text(RegionalDigest::canonical(value)), R"({"a":[true,null,"x/y"],"b":1})");

    // Puts an object inside an object inside an array, to show that sorting reaches below the top
    // level.
    nlohmann::json nested = nlohmann::json::object();
    nested["z"] = nlohmann::json::object({ { "y", 2 }, { "x", false } });
    nested["region_revision"] = 7;
    EXPECT_EQ(text(RegionalDigest::canonical(nlohmann::json::array({ nested, "" }))),
        R"([{"region_revision":7,"z":{"x":false,"y":2}},""])");
}

TEST(RegionalDigestTest, BytesReadOnlyLowercaseHexOfEvenLength)
{
    EXPECT_EQ(RegionalDigest::bytes(""), std::vector<std::uint8_t> {});
    EXPECT_EQ(RegionalDigest::bytes("00ff"), (std::vector<std::uint8_t> { 0x00, 0xff }));
    EXPECT_EQ(RegionalDigest::bytes("a17f"), (std::vector<std::uint8_t> { 0xa1, 0x7f }));
    // Covers uppercase digits, odd lengths, a letter beyond f and stray spaces. "abc" has valid
    // digits and fails by length alone, while "0g" has an even length and fails by its letter.
    for (const char* refused : { "00FF", "0", "abc", "0g", " 00", "00 " }) {
        // Names the input in a failure message, as all of them share one assertion.
        SCOPED_TRACE(refused);
        EXPECT_EQ(failure([&] { RegionalDigest::bytes(refused); }), invalidManifest);
    }
}

} // namespace
} // namespace prylregionalpolicy
