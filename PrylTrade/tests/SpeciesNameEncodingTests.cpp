/*
 * Checks the table that maps game text bytes to characters, the reverse table, and the encoder for
 * species names. The tables are held against each other so that each reverse entry leads back to
 * its character, and the encoder must give all bytes of a name or none.
 */
#include "PrylTrade/SpeciesNameEncoding.hpp"

#include <gtest/gtest.h>

namespace pryltrade {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SpeciesNameEncodingTables, HaveTheirRowsAndEntries)
{
    const auto& charmap = SpeciesNameEncoding::charmap();
    // All 256 byte values except the eight from 0xF7 to 0xFE.
    EXPECT_EQ(charmap.size(), 248U);
    for (int byte = 0xF7; byte <= 0xFE; ++byte)
        EXPECT_FALSE(charmap.contains(static_cast<std::uint8_t>(byte))) << byte;
    const std::pair<std::uint8_t, const char*> rows[] { { 0x00, " " }, { 0x0A, "こ" }, { 0x15, "ß" },
        { 0x34, "Lv" }, { 0x50, "っ" }, { 0x56, "Ké" }, { 0x59, "K" }, { 0x84, "ャ" }, { 0xA0, "ッ" },
        { 0xA1, "0" }, { 0xAF, "·" }, { 0xB0, "…" }, { 0xB1, "“" }, { 0xB4, "’" }, { 0xBA, "/" },
        { 0xBB, "A" }, { 0xD4, "Z" }, { 0xD5, "a" }, { 0xEE, "z" }, { 0xEF, "▶" }, { 0xF6, "ü" },
        { 0xFF, "$" } };
    for (const auto& [byte, text] : rows)
        EXPECT_EQ(charmap.at(byte), text) << int(byte);

    const auto& reverse = SpeciesNameEncoding::reverse();
    // Nine of the 248 rows have no reverse entry: 0x34, the seven from 0x53 to 0x59, and 0xFF. "K"
    // stands at both 0x59 and 0xC5, and leaving out the first makes its reverse unambiguous.
    EXPECT_EQ(reverse.size(), 239U);
    EXPECT_EQ(reverse.at("K"), 0xC5);
    EXPECT_FALSE(reverse.contains("$"));
    for (const auto& [character, byte] : reverse) {
        EXPECT_FALSE(byte == 0x34 || (byte >= 0x53 && byte <= 0x59) || byte == 0xFF) << character;
        EXPECT_EQ(charmap.at(byte), character);
    }
}

struct EncodeCase {
    const char* name;
    const char* text;
    // An empty vector is the valid result for empty text; nullopt means the text was refused as a
    // whole.
    std::optional<Bytes> bytes;
};

class SpeciesNameEncodingEncode : public testing::TestWithParam<EncodeCase> { };

TEST_P(SpeciesNameEncodingEncode, EncodesEachCharacterOrNothing)
{
    EXPECT_EQ(SpeciesNameEncoding::encode(GetParam().text), GetParam().bytes);
}

// "Lv" becomes the two letters 0xC6 and 0xEA, not the single byte 0x34. An e followed by a
// combining acute accent encodes like the composed letter, but K with that accent has no entry, so
// nothing is returned, not even the K.
INSTANTIATE_TEST_SUITE_P(Cases, SpeciesNameEncodingEncode,
    testing::Values(EncodeCase { "empty", "", Bytes {} },
        EncodeCase { "mrMime", "MR. MIME", Bytes { 0xC7, 0xCC, 0xAD, 0x00, 0xC7, 0xC3, 0xC7, 0xBF } },
        EncodeCase { "tab", "MR\tMIME", std::nullopt },
        EncodeCase { "asciiApostrophe", "FARFETCH'D", std::nullopt },
        EncodeCase { "dollar", "$", std::nullopt }, EncodeCase { "k", "K", Bytes { 0xC5 } },
        EncodeCase { "lvIsTwoCharacters", "Lv", Bytes { 0xC6, 0xEA } },
        EncodeCase {
            "genderAndQuote", "NIDORAN♀’", Bytes { 0xC8, 0xC3, 0xBE, 0xC9, 0xCC, 0xBB, 0xC8, 0xB6, 0xB4 } },
        EncodeCase { "composedE", "\xC3\xA9", Bytes { 0x1B } },
        EncodeCase { "decomposedE", "e\xCC\x81", Bytes { 0x1B } },
        EncodeCase { "unknownCombination", "K\xCC\x81", std::nullopt },
        EncodeCase { "kana", "ガッ", Bytes { 0x87, 0xA0 } },
        EncodeCase { "invalidUtf8", "A\xFF", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pryltrade
