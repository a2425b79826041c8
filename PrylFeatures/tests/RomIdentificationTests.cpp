/*
 * Builds small cartridge images in memory and checks how they are identified, classified and
 * described. A header is laid out at its fixed offsets by gbaImage, then goes either straight to
 * classify with a chosen digest or through make, which takes the digest from the image itself. The
 * split matters because a real digest cannot be produced from a synthetic image, so known
 * cartridges are reachable only through classify.
 */
#include "PrylFeatures/profiles/RomIdentification.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prylfeatures {
namespace {

using Base = RomIdentification::Base;
using HackKind = RomIdentification::HackKind;
using Classification = RomIdentification::Classification;
using Bytes = std::vector<std::uint8_t>;

// The header byte at 0xB2 must hold this value; the table below shows that an image with 0x00 or
// 0x97 there is unsupported.
constexpr std::uint8_t gbaFixedValue = 0x96;

// The defaults give a valid header of version 0, so a case names only the fields it changes.
struct Header {
    Bytes title;
    std::string gameCode;
    std::uint8_t fixedValue = gbaFixedValue;
    std::uint8_t version = 0;
};

// The size must reach past offset 0xBC, the last byte written. Nothing here checks that, so
// smaller images have to be made another way.
Bytes gbaImage(const Header& header, std::size_t size = 192)
{
    Bytes image(size, 0);
    // The title field is 12 bytes long, from 0xA0 up to the game code at 0xAC. A shorter title is
    // followed by zeros, and a longer one would run into the game code, which is written
    // afterwards.
    std::ranges::copy(header.title, image.begin() + 0xA0);
    std::ranges::copy(header.gameCode, image.begin() + 0xAC);
    // These two characters are the maker code, which is read back as "01".
    image[0xB0] = '0';
    image[0xB1] = '1';
    image[0xB2] = header.fixedValue;
    image[0xBC] = header.version;
    return image;
}

Bytes text(std::string_view characters)
{
    return { characters.begin(), characters.end() };
}

struct ClassificationCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* label;
    std::string sha1;
    Header header;
    Classification expected;
    bool usesBaseLayout;
};

class RomClassification : public testing::TestWithParam<ClassificationCase> { };

TEST_P(RomClassification, ClassifiesByHeaderAndDigest)
{
    // The span refers to this local image, which must stay alive during the call. It takes exactly
    // 192 bytes, the default size of gbaImage.
    const auto image = gbaImage(GetParam().header);
    const auto classification = RomIdentification::classify(std::span(image).first<192>(), GetParam().sha1);
    EXPECT_EQ(classification, GetParam().expected) << classification.description();
    EXPECT_EQ(classification.usesBaseGameMemoryLayout(), GetParam().usesBaseLayout);
}

// Forty hex digits that match no known cartridge, which leaves the header's game code to decide
// the result.
const std::string unlisted = "0123456789abcdef0123456789abcdef01234567";

// The fixed header byte is checked first: a retail digest with 0x97 there is unsupported. Next
// comes the digest, which outweighs the game code, as fireRedThird has an empty code and is still
// retail. Only then does the code count, and BPRE or BPGE gives a likely FireRed hack. Digests
// compare by exact case, so the uppercase one falls through to that last step. The base layout is
// expected for retail cartridges and the binary patch, not for rebuilds or guesses.
INSTANTIATE_TEST_SUITE_P(Cases, RomClassification,
    testing::Values(
        ClassificationCase { "fireRed10", "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc",
            { text("POKEMON FIRE"), "BPRE" }, { Classification::Retail { Base::fireRed } }, true },
        ClassificationCase { "fireRedOther", "dd5945db9b930750cb39d00c84da8571feebf417", { {}, "BPRE" },
            { Classification::Retail { Base::fireRed } }, true },
        ClassificationCase { "fireRedThird", "574fa542ffebb14be69902d1d36f1ec0a4afd71e", { {}, "" },
            { Classification::Retail { Base::fireRed } }, true },
        ClassificationCase { "fireRedFourth", "7862c67bdecbe21d1d69ce082ce34327e1c6ed5e", { {}, "BPGE" },
            { Classification::Retail { Base::fireRed } }, true },
        ClassificationCase { "emerald", "f3ae088181bf583e55daf962a92bb46f4f1d07b7", { {}, "BPEE" },
            { Classification::Retail { Base::emerald } }, true },
        ClassificationCase { "liquidCrystal", "7acf9d4c14b570a375402cb4dd2619f910a8a45b", { {}, "BPRE" },
            { Classification::KnownHack { "Pokémon Liquid Crystal", Base::fireRed, HackKind::binaryPatch } },
            true },
        ClassificationCase { "inclementEmerald", "207ed266cf2ebd209da0c0076eeda9c828d880f1", { {}, "BPEE" },
            { Classification::KnownHack {
                "Pokémon Inclement Emerald", Base::emerald, HackKind::decompRebuild } },
            false },
        ClassificationCase { "redux", "891496dd316484c2bc99d63abe64b35a13ba34ce", { {}, "BPRE" },
            { Classification::KnownHack {
                "Pokémon Crystal Advance Redux", Base::fireRed, HackKind::decompRebuild } },
            false },
        ClassificationCase { "radicalRed", "964f951a0fdaf209e4ea1344883ef0d557bb3a80", { {}, "BPRE" },
            { Classification::KnownHack {
                "Pokémon Radical Red 4.1", Base::fireRed, HackKind::decompRebuild } },
            false },
        ClassificationCase { "likelyFireRedHack", unlisted, { text("MY HACK"), "BPRE" },
            { Classification::LikelyHack { Base::fireRed } }, false },
        ClassificationCase { "likelyLeafGreenHack", unlisted, { {}, "BPGE" },
            { Classification::LikelyHack { Base::fireRed } }, false },
        ClassificationCase { "likelyEmeraldHack", unlisted, { {}, "BPEE" },
            { Classification::LikelyHack { Base::emerald } }, false },
        ClassificationCase {
            "otherGame", unlisted, { {}, "AXVE" }, { Classification::Unsupported {} }, false },
        ClassificationCase {
            "notGBAHeader", unlisted, { {}, "BPRE", 0x00 }, { Classification::Unsupported {} }, false },
        ClassificationCase { "retailDigestWithoutGBAHeader", "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc",
            { {}, "BPRE", 0x97 }, { Classification::Unsupported {} }, false },
        ClassificationCase { "uppercaseDigest", "41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC", { {}, "BPRE" },
            { Classification::LikelyHack { Base::fireRed } }, false }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RomIdentification, IdentifiesOnlyImagesOfACartridgesSize)
{
    struct Case {
        std::size_t size;
        bool identified;
    };
    // Both limits are tried on either side: 191 bytes is one short of a header, and 33,554,432
    // bytes (32 MiB) is the largest accepted image.
    for (const auto [size, identified] : { Case { 0, false }, Case { 191, false }, Case { 192, true },
             Case { 33'554'432, true }, Case { 33'554'433, false } }) {
        // Sizes below 192 get plain filler, because gbaImage would write past the end of an empty
        // image.
        const auto image = size >= 192 ? gbaImage({ text("ABC"), "BPRE" }, size) : Bytes(size, 0x96);
        const auto identification = RomIdentification::make(image);
        EXPECT_EQ(identification.has_value(), identified) << size;
        if (identification) {
            EXPECT_EQ(identification->sha1(), platform::sha1Hex(image)) << size;
            EXPECT_EQ(identification->title(), "ABC");
        }
    }
}

TEST(RomIdentification, ReadsHeaderTextFields)
{
    struct Case {
        Bytes title;
        std::string expected;
    };
    // A zero ends the title, so "AB" hides the "CD" behind it. Bytes outside printable ASCII
    // become one question mark each, and spaces at the ends are trimmed. A tab is replaced and not
    // trimmed, which is why space, tab, A reads as "?A". The 12-character title has no terminator
    // and must stop at the game code.
    for (const auto& [title, expected] : {
             Case { text("ABC"), "ABC" },
             Case { { 'A', 0x01, 'B' }, "A?B" },
             Case { { 'A', 0x80, 0xFF, 'B' }, "A??B" },
             Case { text("  FIRE RED  "), "FIRE RED" },
             Case { { 'A', 'B', 0, 'C', 'D' }, "AB" },
             Case { text("POKEMONFIRER"), "POKEMONFIRER" },
             Case { { ' ', 0x09, 'A' }, "?A" },
             Case { {}, "" },
         }) {
        const auto identification = RomIdentification::make(gbaImage({ title, "BPRE", gbaFixedValue, 1 }));
        ASSERT_TRUE(identification);
        EXPECT_EQ(identification->title(), expected);
        EXPECT_EQ(identification->gameCode(), "BPRE");
        EXPECT_EQ(identification->makerCode(), "01");
        EXPECT_EQ(identification->version(), 1);
    }
}

TEST(RomIdentification, DescribesItselfAndItsClassification)
{
    // The digest is taken over the full 4096 bytes and is not a listed one, so the BPGE code leads
    // to a likely hack. The description shows its first eight digits.
    const auto image = gbaImage({ text("MY HACK"), "BPGE", gbaFixedValue, 3 }, 4096);
    const auto identification = RomIdentification::make(image);
    ASSERT_TRUE(identification);
    EXPECT_FALSE(identification->usesBaseGameMemoryLayout());
    EXPECT_EQ(identification->description(),
        "BPGE v3 \"MY HACK\" [" + platform::sha1Hex(image).substr(0, 8) + "] unverified hack on FireRed");

    EXPECT_EQ(Classification { Classification::Retail { Base::fireRed } }.description(), "retail FireRed");
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ((Classification { Classification::KnownHack {
                                    "Pokémon Radical Red 4.1", Base::fireRed, HackKind::decompRebuild } }
                      .description()),
        "known hack \"Pokémon Radical Red 4.1\" on FireRed (decompRebuild)");
    EXPECT_EQ(Classification { Classification::Unsupported {} }.description(), "unsupported");
}

TEST(RomIdentification, BaseRawValuesRoundTrip)
{
    for (const auto base : { Base::fireRed, Base::emerald })
        EXPECT_EQ(RomIdentification::baseFromRawValue(RomIdentification::rawValue(base)), base);
    // Raw values have their own spelling, apart from the enumerator names: "fireRed" is not
    // accepted.
    EXPECT_EQ(RomIdentification::rawValue(Base::emerald), "Emerald");
    EXPECT_EQ(RomIdentification::baseFromRawValue("fireRed"), std::nullopt);
}

} // namespace
} // namespace prylfeatures
