/*
 * Tests Base64 in both directions with known pairs, with all 256 byte values and with malformed
 * text. Decoding returns an optional, so a refusal appears as nullopt, while empty text decodes to
 * an empty vector.
 */
#include "PrylCore/Base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

TEST(Base64, MatchesTheStandardExamples)
{
    // RFC 4648, section 10.
    const std::pair<std::string, std::string> examples[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
    };
    for (const auto& [plain, encoded] : examples) {
        EXPECT_EQ(prylcore::base64Encoded(bytesOf(plain)), encoded);
        EXPECT_EQ(prylcore::base64Decoded(encoded), bytesOf(plain));
    }
}

TEST(Base64, CoversTheWholeAlphabet)
{
    std::vector<std::uint8_t> bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<std::uint8_t>(value));
    const std::string text = prylcore::base64Encoded(bytes);
    // 256 bytes are 85 groups of three and one byte over. The last full group FC FD FE gives
    // "/P3+", and the lone FF gives "/w==".
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    EXPECT_EQ(prylcore::base64Decoded(text), bytes);
    // These 24 bits split into 62, 63, 62, 63, the two symbols that the URL-safe alphabet
    // replaces.
    EXPECT_EQ(prylcore::base64Encoded(std::vector<std::uint8_t> { 0xFB, 0xFF, 0xBF }), "+/+/");
}

TEST(Base64, RefusesAnythingButPaddedGroupsOfTheAlphabet)
{
    // Covers missing or surplus padding, data after padding, white space, and foreign characters
    // in the first, middle and last groups.
    for (const char* text : { "Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm9v\n", "Zm-v", "Zm_v",
             "Zm 9v", "Zm9v!m9v", "Zm9vZm9!", "Zm9vZ!==" })
        EXPECT_EQ(prylcore::base64Decoded(text), std::nullopt) << text;
}

} // namespace
