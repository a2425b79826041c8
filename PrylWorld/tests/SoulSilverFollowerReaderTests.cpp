/*
 * Tests FollowerSpriteBook::loadSoulSilver against images built in memory. Two tests read a valid
 * image and compare its sheets, pixels and palettes with the formulas that generated them. The
 * others break one thing at a time in the image header, name table, archive or a texture file, and
 * soulSilverFailure turns the thrown error into a case to compare. Inner layers are damaged before
 * the outer ones are built round them, so the outer sizes and offsets still agree.
 */
#include "PrylWorld/follower/FollowerSpriteBook.hpp"
#include "SyntheticDsImage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace prylworld {
namespace {

using RomCase = SoulSilverImportError::Case;
using namespace prylworld::testing;
using Offsets = SyntheticTextureOffsets;

// Index of the one texture file drawn at 64 x 64 instead of 32 x 32. The pixel test reads it as
// species 3, shiny and female, and expects that size there.
constexpr std::size_t largeFollowerMember = 300; // species 4

const std::vector<std::vector<std::uint8_t>>& defaultFollowerMembers()
{
    // Built once, on the first call, and shared, because generating 566 texture files takes time.
    // A test that damages members has to work on its own copy.
    static const auto members = syntheticFollowerMembers(largeFollowerMember);
    return members;
}

SyntheticDsImage imageOfMembers(const std::vector<std::vector<std::uint8_t>>& members)
{
    return syntheticSoulSilverImage(syntheticNarc(members), syntheticNameTable(soulSilverDirectories()));
}

RomCase soulSilverFailure(const std::vector<std::uint8_t>& image)
{
    try {
        FollowerSpriteBook::loadSoulSilver(image);
    } catch (const SoulSilverImportError& error) {
        return error.errorCase();
    }
    // Reached only if nothing was thrown. The failure is recorded here because the value returned
    // next is a case some tests expect, so an accepted image would otherwise pass for a refused
    // one.
    ADD_FAILURE() << "the image was read";
    return RomCase::unsupportedROM;
}

// Members 297 to 862 are 566 texture files, and each gives a normal and a shiny sheet: 566 * 2 =
// 1132. The lookups probe both sides of the last form or variant of a species, where one entry too
// many or too few would shift the members after it.
TEST(SoulSilverFollowerReader, readsEverySpeciesFormAndVariant)
{
    const auto book = FollowerSpriteBook::loadSoulSilver(imageOfMembers(defaultFollowerMembers()).bytes);
    EXPECT_EQ(book.sheetCount(), 1132u);
    EXPECT_EQ(book.speciesCount(), 493u);
    for (std::uint8_t form = 0; form <= 27; ++form)
        for (bool shiny : { false, true })
            EXPECT_NE(book.sheets().find({ 201, form, shiny, false }), book.sheets().end()) << int(form);
    EXPECT_NE(book.sheets().find({ 25, 0, false, true }), book.sheets().end());
    EXPECT_EQ(book.sheets().find({ 26, 0, false, true }), book.sheets().end());
    for (std::uint8_t form = 0; form <= 3; ++form)
        EXPECT_NE(book.sheets().find({ 386, form, true, false }), book.sheets().end()) << int(form);
    EXPECT_EQ(book.sheets().find({ 386, 4, false, false }), book.sheets().end());
    EXPECT_NE(book.sheets().find({ 493, 17, false, false }), book.sheets().end());
}

TEST(SoulSilverFollowerReader, decodesPixelsInSheetOrderWithBothPalettes)
{
    const auto book = FollowerSpriteBook::loadSoulSilver(imageOfMembers(defaultFollowerMembers()).bytes);
    // Species 1 to 3 use members 297 to 300: 3 has a female variant at 300, species 4 starts at 301.
    struct Case {
        FollowerAppearance appearance;
        std::size_t member;
        int size;
    };
    const std::vector<Case> cases = {
        { { 1, 0, false, false }, 297, 32 },
        { { 3, 0, true, true }, 300, 64 },
        { { 4, 0, false, false }, 301, 32 },
        { { 493, 17, true, false }, 862, 32 },
    };
    // Frame i of a sheet comes from texture fileTextureOfFrame[i] of the file: frame 0 is the
    // third texture stored and frame 2 the first. From frame 4 on both orders agree.
    constexpr int fileTextureOfFrame[] = { 2, 3, 0, 1, 4, 5, 6, 7 };
    for (const auto& testCase : cases) {
        const auto found = book.sheets().find(testCase.appearance);
        ASSERT_NE(found, book.sheets().end()) << testCase.member;
        const auto& sheet = found->second;
        // The generator seeds each file with its member index cut to 8 bits: 862 becomes 862 - 3 *
        // 256 = 94.
        const auto seed = static_cast<std::uint8_t>(testCase.member);
        EXPECT_EQ(sheet.width(), testCase.size);
        ASSERT_EQ(sheet.frames().size(), 8u);
        for (int frame = 0; frame < 8; ++frame)
            EXPECT_EQ(sheet.frames()[static_cast<std::size_t>(frame)],
                syntheticTexturePixels(testCase.size, seed, fileTextureOfFrame[frame]))
                << testCase.member << " frame " << frame;
        for (int colour = 0; colour < 16; ++colour)
            EXPECT_EQ(sheet.basePalette()[static_cast<std::size_t>(colour)],
                syntheticPaletteColour(seed, testCase.appearance.shiny ? 1 : 0, colour))
                << testCase.member;
    }
}

TEST(SoulSilverFollowerReader, refusesDamagedImages)
{
    // Returns a damage step that overwrites a 32-bit field. The inner lambda captures by value
    // because it runs after setIn has returned.
    const auto setIn = [](std::size_t offset, std::uint32_t value) {
        return [=](SyntheticDsImage& image) { putU32(image.bytes, offset, value); };
    };
    struct Case {
        std::string name;
        std::function<void(SyntheticDsImage&)> damage;
        RomCase expected;
    };
    // Offset 68 holds the name table's size, 72 and 76 the allocation table's offset and size. 12
    // is no multiple of the 8-byte entry; 1'048'576 + 8 is one, so that case breaks the limit and
    // not the entry size.
    const std::vector<Case> cases = {
        { "511 bytes", [](auto& image) { image.bytes.resize(511); }, RomCase::unsupportedROM },
        { "revision 1", [](auto& image) { image.bytes[30] = 1; }, RomCase::unsupportedROM },
        { "other game", [](auto& image) { image.bytes[15] = 'J'; }, RomCase::unsupportedROM },
        { "other maker", [](auto& image) { image.bytes[17] = '2'; }, RomCase::unsupportedROM },
        { "allocation table of 12 bytes", setIn(76, 12), RomCase::invalidROM },
        { "empty allocation table", setIn(76, 0), RomCase::invalidROM },
        { "allocation table past the end", setIn(72, 0x7FFFFFF0), RomCase::invalidROM },
        { "allocation table over 1 MiB", setIn(76, 1'048'576 + 8), RomCase::excessiveSize },
        { "name table over 1 MiB", setIn(68, 1'048'577), RomCase::excessiveSize },
        { "archive ending at its start",
            [](auto& image) {
                // The archive is file 2, whose entry has its start at 2 * 8 = 16 and its end at
                // 20. An end equal to the start makes the file empty.
                putU32(image.bytes, image.allocationTable + 20, static_cast<std::uint32_t>(image.archive));
            },
            RomCase::invalidROM },
        { "archive past the end",
            [](auto& image) {
                putU32(image.bytes, image.allocationTable + 20,
                    static_cast<std::uint32_t>(image.bytes.size() + 1));
            },
            RomCase::invalidROM },
        { "archive over 16 MiB",
            [](auto& image) {
                // One byte above 16 MiB. This range also runs past the image, so the expected case
                // depends on the limit being checked before the bounds.
                putU32(image.bytes, image.allocationTable + 20,
                    static_cast<std::uint32_t>(image.archive + 16'777'217));
            },
            RomCase::excessiveSize },
        { "archive length field", [](auto& image) { image.bytes[image.archive + 8] ^= 1; },
            RomCase::invalidArtwork },
        { "archive magic", [](auto& image) { image.bytes[image.archive] = 'M'; }, RomCase::invalidArtwork },
    };
    const auto valid = imageOfMembers(defaultFollowerMembers());
    for (const auto& testCase : cases) {
        auto image = valid;
        testCase.damage(image);
        EXPECT_EQ(soulSilverFailure(image.bytes), testCase.expected) << testCase.name;
    }
}

TEST(SoulSilverFollowerReader, refusesBrokenNameTables)
{
    auto fileInMiddle = soulSilverDirectories();
    fileInMiddle[1].entries = { { "0", std::nullopt } };
    auto directoryAtEnd = soulSilverDirectories();
    directoryAtEnd[3].entries = { { "1", 0 } };
    auto twice = soulSilverDirectories();
    twice[3].entries.push_back({ "1", std::nullopt });
    auto missing = soulSilverDirectories();
    missing[3].entries.pop_back();
    auto unprintable = soulSilverDirectories();
    // Changes the root's file x, which is not on the path to the archive, so names are checked
    // beyond the ones being looked up.
    unprintable[0].entries.front().name = "\x7F";
    auto badDirectoryId = soulSilverDirectories();
    badDirectoryId[0].entries.back().directory = 4;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> table;
        RomCase expected;
    };
    std::vector<Case> cases = {
        { "a file where a directory belongs", syntheticNameTable(fileInMiddle), RomCase::invalidROM },
        { "a directory where the file belongs", syntheticNameTable(directoryAtEnd), RomCase::invalidROM },
        { "a name twice", syntheticNameTable(twice), RomCase::invalidROM },
        { "a missing file", syntheticNameTable(missing), RomCase::invalidROM },
        { "an unprintable name", syntheticNameTable(unprintable), RomCase::invalidROM },
        { "a directory id beyond the count", syntheticNameTable(badDirectoryId), RomCase::invalidROM },
    };
    auto noDirectories = syntheticNameTable(soulSilverDirectories());
    putU16(noDirectories, 6, 0);
    cases.push_back({ "no directories", noDirectories, RomCase::invalidROM });
    auto subTableInsideMain = syntheticNameTable(soulSilverDirectories());
    // Directory 1 has its entry at byte 8, beginning with the offset of its sub-table. The main
    // table takes 4 * 8 = 32 bytes, so a sub-table at 8 would overlap it.
    putU32(subTableInsideMain, 8, 8);
    cases.push_back({ "a sub-table inside the main table", subTableInsideMain, RomCase::invalidROM });

    const auto archive = syntheticNarc(defaultFollowerMembers());
    for (const auto& testCase : cases)
        EXPECT_EQ(
            soulSilverFailure(syntheticSoulSilverImage(archive, testCase.table).bytes), testCase.expected)
            << testCase.name;
}

TEST(SoulSilverFollowerReader, refusesMalformedArchives)
{
    constexpr std::size_t allocation = 16;
    // Offset of a member's end field: past the section's 12-byte header, the entries before it and
    // its own 4-byte start. For member 5 this is 16 + 16 + 40 = 72.
    const auto memberEnd = [](std::size_t member) { return allocation + 16 + 8 * member; };
    struct Case {
        std::string name;
        std::function<void(std::vector<std::vector<std::uint8_t>>&)> members;
        std::function<void(std::vector<std::uint8_t>&)> archive;
        RomCase expected;
    };
    const auto noMembers = [](auto&) {};
    const auto asIs = [](auto&) {};
    // 863 members need 12 + 8 * 863 = 6916 bytes of allocation section, so 6908 is one entry
    // short. Members lie end to end, so raising an end by 1 reaches into the next member or, for
    // member 862, past the data. Member 10 is a filler and no texture, yet the size limit applies
    // to it.
    const std::vector<Case> cases = {
        { "862 members", [](auto& members) { members.pop_back(); }, asIs, RomCase::invalidArtwork },
        { "allocation section of 6,908 bytes", noMembers,
            [](auto& narc) { putU32(narc, allocation + 4, 6908); }, RomCase::invalidArtwork },
        { "overlapping members", noMembers,
            [&](auto& narc) { putU32(narc, memberEnd(400), readU32(narc, memberEnd(400)) + 1); },
            RomCase::invalidArtwork },
        { "member of 1,048,577 bytes", [](auto& members) { members[10].resize(1'048'577); }, asIs,
            RomCase::excessiveSize },
        { "member ending before its start", noMembers, [&](auto& narc) { putU32(narc, memberEnd(5), 0); },
            RomCase::invalidArtwork },
        { "member past the data", noMembers,
            [&](auto& narc) { putU32(narc, memberEnd(862), readU32(narc, memberEnd(862)) + 1); },
            RomCase::invalidROM },
        { "sections out of order", noMembers, [](auto& narc) { narc[16] = 'X'; }, RomCase::invalidArtwork },
        { "section below 8 bytes", noMembers, [](auto& narc) { putU32(narc, allocation + 4, 7); },
            RomCase::invalidArtwork },
        { "section over 16 MiB", noMembers, [](auto& narc) { putU32(narc, allocation + 4, 16'777'217); },
            RomCase::excessiveSize },
        { "section count 2", noMembers, [](auto& narc) { narc[14] = 2; }, RomCase::invalidArtwork },
    };
    for (const auto& testCase : cases) {
        auto members = defaultFollowerMembers();
        // Member damage comes before packing, which then computes offsets to match. Archive damage
        // comes after it, since packing writes those fields afresh.
        testCase.members(members);
        auto narc = syntheticNarc(members);
        testCase.archive(narc);
        const auto image = syntheticSoulSilverImage(narc, syntheticNameTable(soulSilverDirectories()));
        EXPECT_EQ(soulSilverFailure(image.bytes), testCase.expected) << testCase.name;
    }
}

TEST(SoulSilverFollowerReader, refusesMalformedTextures)
{
    struct Case {
        std::string name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        RomCase expected;
    };
    const auto setParameters = [](std::size_t texture, std::uint32_t clear, std::uint32_t set) {
        return [=](std::vector<std::uint8_t>& file) {
            // The old bits are cleared first because a plain OR would merge the two codes: format
            // 3 OR 2 is still 3.
            const std::size_t at = Offsets::textureParameters(texture);
            putU32(file, at, (readU32(file, at) & ~clear) | set);
        };
    };
    // Height code 3 leaves texture 6 at 32 wide and 64 high. The offset of texture 2 drops from 2
    // * 512 / 8 = 128 to 1. The file's last byte is the high half of the last palette colour.
    const std::vector<Case> cases = {
        { "7 textures", [](auto& file) { file[Offsets::textureCount] = 7; }, RomCase::invalidArtwork },
        { "format 2", setParameters(3, 7u << 26, 2u << 26), RomCase::invalidArtwork },
        { "colour 0 opaque", setParameters(1, 1u << 29, 0), RomCase::invalidArtwork },
        { "width code 4", setParameters(0, 7u << 20, 4u << 20), RomCase::invalidArtwork },
        { "height code 3", setParameters(6, 7u << 23, 3u << 23), RomCase::invalidArtwork },
        { "texture offset", setParameters(2, 0xFFFF, 1), RomCase::invalidArtwork },
        { "named tsure_poke.2",
            [](auto& file) {
                // The prefix "tsure_poke." has 11 characters, so the number of texture 1, which is
                // 10, starts at index 11. Writing '2' and a zero byte turns it into 2.
                file[Offsets::textureName(1) + 11] = '2', file[Offsets::textureName(1) + 12] = 0;
            },
            RomCase::invalidArtwork },
        { "name without its end",
            [](auto& file) { std::fill_n(file.begin() + Offsets::textureName(7), 16, 'x'); },
            RomCase::invalidArtwork },
        { "palette colour bit 15", [](auto& file) { file[file.size() - 1] |= 0x80; },
            RomCase::invalidArtwork },
        { "palette named tsure_poke2", [](auto& file) { file[Offsets::textureData - 16 + 10] = '2'; },
            RomCase::invalidArtwork },
        { "section size", [](auto& file) { file[Offsets::section + 4] ^= 1; }, RomCase::invalidArtwork },
        { "file magic", [](auto& file) { file[0] = 'X'; }, RomCase::invalidArtwork },
        { "compressed textures", [](auto& file) { file[Offsets::section + 28] = 1; },
            RomCase::invalidArtwork },
        { "file length", [](auto& file) { file[8] ^= 1; }, RomCase::invalidArtwork },
        { "truncated header", [](auto& file) { file.resize(10); }, RomCase::invalidROM },
    };
    for (const auto& testCase : cases) {
        auto members = defaultFollowerMembers();
        testCase.damage(members[297 + 40]);
        EXPECT_EQ(soulSilverFailure(imageOfMembers(members).bytes), testCase.expected) << testCase.name;
    }
}

TEST(SoulSilverFollowerReader, refusesATextureSectionOver64KiB)
{
    auto members = defaultFollowerMembers();
    auto& file = members[500];
    file.resize(20 + 65'537);
    // Keeps the file's length field correct. The section's own size field still holds the old
    // value, a mismatch the "section size" case expects as invalidArtwork, so excessiveSize needs
    // the limit to be checked first.
    putU32(file, 8, static_cast<std::uint32_t>(file.size()));
    EXPECT_EQ(soulSilverFailure(imageOfMembers(members).bytes), RomCase::excessiveSize);
}

} // namespace
} // namespace prylworld
