/*
 * Pins down the follower sprite pack: its byte layout, the limits on books and sheets, and how
 * frames and appearances are looked up. Most tests start from the same four-sheet book, write it
 * to bytes and read it back, or damage one field of those bytes and check which error case comes
 * out. The offsets in the tests follow a 12-byte header and then, for each sheet, a 44-byte record
 * head and one byte per pixel.
 */
#include "PrylWorld/follower/FollowerSpriteBook.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace prylworld {
namespace {

using PackCase = FollowerPackError::Case;
using Sheet = FollowerSpriteBook::Sheet;

// The mask keeps bit 15 clear, since a colour with that bit set is refused. Seed 1 gives 257,
// 1288, 2319 and so on.
std::vector<std::uint16_t> packTestPalette(std::uint16_t seed)
{
    std::vector<std::uint16_t> palette;
    for (std::uint16_t colour = 0; colour < 16; ++colour)
        palette.push_back(static_cast<std::uint16_t>((seed * 257 + colour * 1031) & 0x7FFF));
    return palette;
}

// Pixels stay within 0 to 15, and each frame is shifted by 3 from the one before, so swapped
// frames would show up in a comparison. With seed 1, pixel 10 of frame 2 is (1 + 6 + 10) % 16 = 1.
Sheet packTestSheet(int size, std::size_t frameCount, std::uint8_t seed)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        std::vector<std::uint8_t> pixels;
        for (int pixel = 0; pixel < size * size; ++pixel)
            pixels.push_back(
                static_cast<std::uint8_t>((seed + frame * 3 + static_cast<std::size_t>(pixel)) % 16));
        frames.push_back(pixels);
    }
    return Sheet(size, size, frames, packTestPalette(seed));
}

// Four sheets inserted out of pack order: a female, a shiny, a 64-pixel and a 6-frame sheet.
FollowerSpriteBook packTestBook()
{
    std::map<FollowerAppearance, Sheet> sheets;
    sheets.emplace(FollowerAppearance { 450, 0, false, true }, packTestSheet(32, 8, 1));
    sheets.emplace(FollowerAppearance { 25, 0, true, false }, packTestSheet(64, 8, 2));
    sheets.emplace(FollowerAppearance { 25, 0, false, false }, packTestSheet(32, 6, 3));
    sheets.emplace(FollowerAppearance { 201, 27, false, false }, packTestSheet(32, 8, 4));
    return FollowerSpriteBook(std::move(sheets));
}

// Returns the error case raised by reading the pack. The final return only satisfies the
// signature: ADD_FAILURE has by then failed the test, even if the caller expected invalidPack.
// Exceptions of another type pass through to the test framework.
PackCase packReadFailure(const std::vector<std::uint8_t>& pack)
{
    try {
        FollowerSpriteBook::fromPackData(pack);
    } catch (const FollowerPackError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "the pack was read";
    return PackCase::invalidPack;
}

TEST(FollowerSpritePack, writesRecordsInAppearanceOrderAndReadsBackAnEqualBook)
{
    const auto book = packTestBook();
    const auto pack = book.packData();
    ASSERT_GE(pack.size(), 14u);
    EXPECT_EQ(std::string(pack.begin(), pack.begin() + 8), "QUORFLW1");
    EXPECT_EQ(pack[8], 4);
    // The first record is species 25, form 0, not shiny: the 6-frame 32-pixel sheet.
    EXPECT_EQ(pack[12] | pack[13] << 8, 25);
    // Offset 15 is the flags byte of the first record (12 + 3), and offset 18 is its frame count
    // (12 + 6).
    EXPECT_EQ(pack[15], 0);
    EXPECT_EQ(pack[18], 6);
    // Header, then the 6-frame sheet (6,188 bytes), the 64-pixel sheet (32,812) and two 8-frame
    // sheets of 32 pixels (8,236 each), 55,484 bytes in total.
    EXPECT_EQ(pack.size(), 12 + (44 + 32 * 32 * 6) + (44 + 64 * 64 * 8) + 2 * (44 + 32 * 32 * 8));
    // Written into a buffer of its size: a pack is kept for as long as its artwork is.
    EXPECT_EQ(pack.capacity(), pack.size());

    // Comparing the books shows that nothing is lost, and comparing the bytes shows that writing
    // is repeatable. Species 25 has two sheets, so four sheets make three species.
    const auto read = FollowerSpriteBook::fromPackData(pack);
    EXPECT_EQ(read, book);
    EXPECT_EQ(read.packData(), pack);
    EXPECT_EQ(read.sheetCount(), 4u);
    EXPECT_EQ(read.speciesCount(), 3u);
}

TEST(FollowerSpritePack, refusesEveryMalformedField)
{
    const auto valid = packTestBook().packData();
    // Start of the first record. Within a record the species is at 0, form at 2, flags at 3, width
    // and height at 4 and 5, frame count at 6, a reserved byte at 7, sixteen 2-byte colours from
    // 8, the pixel count at 40 and the pixels from 44.
    constexpr std::size_t record = 12;
    struct Case {
        std::string name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        PackCase expected;
    };
    // Numbers are little-endian: 0x01, 0x10 is a count of 4097, and 0xEE, 1 is species 494. The
    // pixel count of the first record is 6,144, so adding 1 to its low byte makes 6,145 without a
    // carry. The last two cases sit on either side of the size limit: at exactly the limit the
    // pack passes the size check and is refused for the bytes left after its records.
    const std::vector<Case> cases = {
        { "eleven bytes", [](auto& pack) { pack.resize(11); }, PackCase::invalidPack },
        { "other magic", [](auto& pack) { pack[7] = '2'; }, PackCase::invalidPack },
        { "count 0", [](auto& pack) { pack.resize(12), pack[8] = 0; }, PackCase::invalidPack },
        { "count 4097", [](auto& pack) { pack[8] = 0x01, pack[9] = 0x10; }, PackCase::invalidPack },
        { "count above the records", [](auto& pack) { pack[8] = 5; }, PackCase::invalidPack },
        { "species 0", [](auto& pack) { pack[record] = 0; }, PackCase::invalidPack },
        { "species 494", [](auto& pack) { pack[record] = 0xEE, pack[record + 1] = 1; },
            PackCase::invalidPack },
        { "form 28", [](auto& pack) { pack[record + 2] = 28; }, PackCase::invalidPack },
        { "flags 4", [](auto& pack) { pack[record + 3] = 4; }, PackCase::invalidPack },
        { "width 48", [](auto& pack) { pack[record + 4] = 48, pack[record + 5] = 48; },
            PackCase::invalidPack },
        { "height unequal", [](auto& pack) { pack[record + 5] = 64; }, PackCase::invalidPack },
        { "7 frames", [](auto& pack) { pack[record + 6] = 7; }, PackCase::invalidPack },
        { "reserved 1", [](auto& pack) { pack[record + 7] = 1; }, PackCase::invalidPack },
        { "colour bit 15", [](auto& pack) { pack[record + 9] |= 0x80; }, PackCase::invalidPack },
        { "pixel count", [](auto& pack) { pack[record + 40] += 1; }, PackCase::invalidPack },
        { "pixel 16", [](auto& pack) { pack[record + 44] = 16; }, PackCase::invalidPack },
        { "trailing byte", [](auto& pack) { pack.push_back(0); }, PackCase::invalidPack },
        { "truncated", [](auto& pack) { pack.pop_back(); }, PackCase::invalidPack },
        { "same appearance twice",
            [](auto& pack) {
                // The second record (species 25 shiny) loses its shiny flag.
                pack[record + 44 + 32 * 32 * 6 + 3] = 0;
            },
            PackCase::duplicateAppearance },
        { "records out of order",
            [](auto& pack) {
                // The first record (species 25, 6 frames of 32 pixels) moves behind the last.
                std::rotate(pack.begin() + record, pack.begin() + record + 44 + 32 * 32 * 6, pack.end());
            },
            PackCase::invalidPack },
        { "one byte over the limit",
            [](auto& pack) { pack.resize(FollowerSpriteBook::maximumPackBytes + 1); },
            PackCase::excessiveSize },
        { "exactly the limit", [](auto& pack) { pack.resize(FollowerSpriteBook::maximumPackBytes); },
            PackCase::invalidPack },
    };
    // Each case damages a fresh copy, so faults do not add up and the reported case belongs to the
    // named field.
    for (const auto& testCase : cases) {
        auto pack = valid;
        testCase.damage(pack);
        EXPECT_EQ(packReadFailure(pack), testCase.expected) << testCase.name;
    }
}

TEST(FollowerSpritePack, bookRefusesNoSheetsTooManySheetsAndAnOversizedPack)
{
    // Builds `count` distinct appearances from one sheet, with 28 forms to a species: index 4096
    // becomes species 147, form 8. That keeps species and form within range, so the refusal comes
    // from the number or size of the sheets.
    const auto expectFailure = [](std::size_t count, int size, PackCase expected) {
        std::map<FollowerAppearance, Sheet> sheets;
        const auto sheet = packTestSheet(size, 8, 0);
        for (std::size_t index = 0; index < count; ++index)
            sheets.emplace(FollowerAppearance { static_cast<std::uint16_t>(1 + index / 28),
                               static_cast<std::uint8_t>(index % 28), false, false },
                sheet);
        try {
            FollowerSpriteBook book(std::move(sheets));
            ADD_FAILURE() << count << " sheets were accepted";
        } catch (const FollowerPackError& error) {
            EXPECT_EQ(error.errorCase(), expected) << count;
        }
    };
    expectFailure(0, 32, PackCase::invalidPack);
    // 4097 sheets of this size would take 33,742,904 bytes, more than the 1,023 large sheets below
    // that are refused as excessive. Expecting invalidPack therefore also requires the count to be
    // judged before the size.
    expectFailure(4097, 32, PackCase::invalidPack);
    // 12 + 1,023 × (44 + 64 × 64 × 8) bytes pass the limit; one sheet fewer stays below it.
    expectFailure(1023, 64, PackCase::excessiveSize);
    // 1,022 sheets come to 33,533,876 bytes and must be accepted, while the 1,023 above would come
    // to 33,566,688. The limit has to lie between the two.
    std::map<FollowerAppearance, Sheet> largest;
    for (std::uint16_t index = 0; index < 1022; ++index)
        largest.emplace(FollowerAppearance { static_cast<std::uint16_t>(1 + index / 28),
                            static_cast<std::uint8_t>(index % 28), false, false },
            packTestSheet(64, 8, 0));
    EXPECT_EQ(FollowerSpriteBook(std::move(largest)).packData().size(), 12u + 1022u * (44 + 64 * 64 * 8));
}

TEST(FollowerSpritePack, sheetRefusesMalformedArtwork)
{
    const std::vector<std::uint8_t> small(32 * 32, 1);
    // Just one frame in the middle is a pixel short, so a check of the first frame alone would not
    // notice it.
    auto shortFrames = std::vector(8, small);
    shortFrames[5].pop_back();
    struct Case {
        std::string name;
        int width;
        int height;
        std::vector<std::vector<std::uint8_t>> frames;
        std::vector<std::uint16_t> palette;
    };
    // The 48-pixel frames hold 48 × 48 pixels, so the size itself is what gets refused, not a
    // mismatch with the data. Pixel 16 is the first index beyond a 16-colour palette.
    const std::vector<Case> cases = {
        { "width 48", 48, 48, std::vector(8, std::vector<std::uint8_t>(48 * 48)), packTestPalette(1) },
        { "not square", 32, 64, std::vector(8, small), packTestPalette(1) },
        { "7 frames", 32, 32, std::vector(7, small), packTestPalette(1) },
        { "short frame", 32, 32, shortFrames, packTestPalette(1) },
        { "pixel 16", 32, 32, std::vector(8, std::vector<std::uint8_t>(32 * 32, 16)), packTestPalette(1) },
        { "15 colours", 32, 32, std::vector(8, small), std::vector<std::uint16_t>(15) },
        { "colour bit 15", 32, 32, std::vector(8, small), std::vector<std::uint16_t>(16, 0x8000) },
    };
    for (const auto& testCase : cases)
        EXPECT_THROW(
            Sheet(testCase.width, testCase.height, testCase.frames, testCase.palette), FollowerPackError)
            << testCase.name;
}

TEST(FollowerSpritePack, framesFollowFacingStepAndSheetLength)
{
    const auto eight = packTestSheet(32, 8, 0);
    const auto six = packTestSheet(32, 6, 0);
    struct Case {
        const Sheet* sheet;
        int facing;
        int step;
        PrylSpriteSheet::Frame expected;
    };
    // For facings 1 to 4 of an 8-frame sheet the index is (facing - 1) × 2, plus 1 on an odd step:
    // facing 4, step 1 gives 7. A 6-frame sheet has no frames of its own for facing 4 and uses 4
    // and 5, those of facing 3, with the second member true. Facings outside the range, here 0 and
    // 9, are treated as facing 1.
    const std::vector<Case> cases = {
        { &eight, 1, 0, { 0, false } },
        { &eight, 1, 3, { 1, false } },
        { &eight, 2, 1, { 3, false } },
        { &eight, 3, 2, { 4, false } },
        { &eight, 4, 1, { 7, false } },
        { &six, 4, 3, { 5, true } },
        { &six, 4, 0, { 4, true } },
        { &eight, 9, 1, { 1, false } },
        { &six, 0, 0, { 0, false } },
    };
    for (const auto& testCase : cases) {
        const auto frame = testCase.sheet->frame(testCase.facing, testCase.step);
        EXPECT_EQ(frame, testCase.expected) << "facing " << testCase.facing << " step " << testCase.step
                                            << " of " << testCase.sheet->frames().size();
    }
}

// sheet() gives a pointer, so equality here means the very same stored sheet and not just equal
// artwork.
TEST(FollowerSpritePack, femaleFallsBackToMaleButShinyAndFormsNever)
{
    const auto book = packTestBook();
    EXPECT_EQ(book.sheet({ 25, 0, false, true }), book.sheet({ 25, 0, false, false }));
    // Without this check the line above would also hold if both lookups found nothing.
    ASSERT_NE(book.sheet({ 25, 0, false, false }), nullptr);
    EXPECT_EQ(book.sheet({ 25, 0, true, true }), book.sheet({ 25, 0, true, false }));
    EXPECT_NE(book.sheet({ 25, 0, true, false }), book.sheet({ 25, 0, false, false }));
    // The fallback runs one way: a book with just the female sheet of species 450 has nothing for
    // the male. A shiny female finds nothing either, as the plain female sheet is no substitute.
    EXPECT_EQ(book.sheet({ 450, 0, false, false }), nullptr);
    ASSERT_NE(book.sheet({ 450, 0, false, true }), nullptr);
    EXPECT_EQ(book.sheet({ 450, 0, true, true }), nullptr);
    EXPECT_EQ(book.sheet({ 201, 26, false, false }), nullptr);
    EXPECT_EQ(book.sheet({ 201, 27, false, false })->frames().size(), 8u);
}

// Species 450 is left out, while both sheets of 25 and the one of 201 remain. The reduced pack is
// read by the same fromPackData as a full one.
TEST(FollowerSpritePack, legacyPackHoldsOnlySpeciesUpTo386)
{
    const auto legacy = packTestBook().legacyGenerationThreePackData();
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->capacity(), legacy->size());
    const auto legacyBook = FollowerSpriteBook::fromPackData(*legacy);
    EXPECT_EQ(legacyBook.sheetCount(), 3u);
    EXPECT_EQ(legacyBook.sheet({ 450, 0, false, true }), nullptr);
    EXPECT_NE(legacyBook.sheet({ 201, 27, false, false }), nullptr);

    // 387 is the first species past the limit. With no sheet left to write, the result is empty
    // instead of a pack with a count of 0, which the reader would refuse.
    std::map<FollowerAppearance, Sheet> later;
    later.emplace(FollowerAppearance { 387, 0, false, false }, packTestSheet(32, 8, 0));
    EXPECT_FALSE(FollowerSpriteBook(std::move(later)).legacyGenerationThreePackData());
}

} // namespace
} // namespace prylworld
