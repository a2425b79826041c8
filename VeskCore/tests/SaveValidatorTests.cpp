/*
 * Tests vesk_save_validate on save images composed by Gen3SaveImage, which signs slots and can
 * then damage single sectors. A case builds an image with its section sizes as an Input, and
 * validate() passes both to the validator as raw pointers. Accepted images must give the expected
 * counter and slot. Refused ones must give the status of the first failed check, in the order null
 * pointers, image length, section sizes, signatures, counters, intact slot.
 */
#include "VeskCore/VeskSave.h"

#include "tests/support/Gen3SaveImage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::Gen3SaveImage;

// Owns the image and the sizes separately, so a case can damage one without the other and even
// pass the wrong number of sizes.
struct Input {
    std::vector<std::uint8_t> image;
    std::vector<std::uint64_t> sizes;
};

Input inputOf(const Gen3SaveImage& save)
{
    return { save.bytes(), { save.sectionSizes().begin(), save.sectionSizes().end() } };
}

VeskSaveValidationResult validate(const Input& input)
{
    return vesk_save_validate(input.image.data(), input.image.size(), input.sizes.data(), input.sizes.size());
}

// Gives every section the same length. The accepted lengths are multiples of 4 from 4 to 4,084,
// where the sector's footer begins.
Gen3SaveImage uniformSizes(std::uint64_t size)
{
    Gen3SaveImage::SectionSizes sizes;
    sizes.fill(size);
    return Gen3SaveImage(sizes);
}

// Holds a builder instead of an image, so the image is made in the loop while the case's name is
// already being traced.
struct ValidCase {
    std::string name;
    std::function<Gen3SaveImage()> build;
    std::uint32_t counter;
    std::int64_t slot;
};

TEST(SaveValidator, ChoosesTheIntactSlotWithTheNewestCounter)
{
    // Newer is judged by distance modulo 2^32: 0 is one step past 0xFFFFFFFF and wins. 0x80000000
    // is 0x7FFFFFFF ahead of 1, the largest distance that still gives an order. With equal
    // counters slot 0 is chosen. Damage in the older slot does not matter.
    const std::vector<ValidCase> cases {
        { "slot 0 alone", [] { return Gen3SaveImage().writeSlot(0, 7); }, 7, 0 },
        { "slot 1 alone, sections rotated", [] { return Gen3SaveImage().writeSlot(1, 3, 5); }, 3, 1 },
        { "newer slot 1", [] { return Gen3SaveImage().writeSlot(0, 7).writeSlot(1, 8); }, 8, 1 },
        { "newer slot 0", [] { return Gen3SaveImage().writeSlot(0, 8).writeSlot(1, 7, 13); }, 8, 0 },
        { "counter wraps to 0", [] { return Gen3SaveImage().writeSlot(0, 0xFFFFFFFF).writeSlot(1, 0); }, 0,
            1 },
        { "equal counters", [] { return Gen3SaveImage().writeSlot(0, 5).writeSlot(1, 5, 2); }, 5, 0 },
        { "older slot damaged",
            [] { return Gen3SaveImage().writeSlot(0, 7).breakChecksum(0, 3).writeSlot(1, 8); }, 8, 1 },
        { "smallest sections", [] { return uniformSizes(4).writeSlot(0, 1); }, 1, 0 },
        { "largest sections", [] { return uniformSizes(4'084).writeSlot(1, 2); }, 2, 1 },
        { "counters half the range apart less one",
            [] { return Gen3SaveImage().writeSlot(0, 1).writeSlot(1, 0x80000000); }, 0x80000000, 1 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto result = validate(inputOf(testCase.build()));
        EXPECT_EQ(result.status, VESK_SAVE_VALID);
        EXPECT_EQ(result.save_counter, testCase.counter);
        EXPECT_EQ(result.slot, testCase.slot);
    }
}

TEST(SaveValidator, IgnoresSectorsPastTheTwoSlots)
{
    auto input = inputOf(Gen3SaveImage().writeSlot(0, 7));
    // A signed sector 28 with a newer counter must neither win nor block the choice.
    const std::size_t sector28 = 28 * Gen3SaveImage::sectorSize;
    // The copy brings along a valid footer with counter 7. Sector 28 starts at 114,688, the first
    // byte after both slots; the image has 32 sectors.
    std::copy_n(input.image.begin(), Gen3SaveImage::sectorSize, input.image.begin() + sector28);
    // Lowest byte of the little-endian counter, so sector 28 now claims 9.
    input.image[sector28 + 4'092] = 9;

    const auto result = validate(input);
    EXPECT_EQ(result.status, VESK_SAVE_VALID);
    EXPECT_EQ(result.save_counter, 7u);
}

// Builds a whole Input, as some refusals come from the sizes and not from the image.
struct RefusalCase {
    std::string name;
    std::function<Input()> build;
    std::int32_t status;
};

// Slot 0 is the newer one and would be accepted, so a refusal comes from the change a case makes
// to it.
Input intact()
{
    return inputOf(Gen3SaveImage().writeSlot(0, 7).writeSlot(1, 6));
}

Input withSize(std::size_t id, std::uint64_t size)
{
    auto input = intact();
    input.sizes[id] = size;
    return input;
}

// Growing the image appends zeros and shrinking cuts its end; the slots fill the first 114,688
// bytes.
Input withImageLength(std::size_t length)
{
    auto input = intact();
    input.image.resize(length);
    return input;
}

TEST(SaveValidator, RefusesInTheOrderOfItsChecks)
{
    // Cases with two faults fix which check comes first. 0x80000001 is exactly 0x80000000 from 1,
    // so neither counter is newer. When the newest slot is damaged the validator refuses and does
    // not fall back on the intact older save.
    const std::vector<RefusalCase> cases {
        { "image length 1 short", [] { return withImageLength(131'071); }, VESK_SAVE_BAD_IMAGE_LENGTH },
        { "image length 1 long", [] { return withImageLength(131'073); }, VESK_SAVE_BAD_IMAGE_LENGTH },
        { "image length before sizes",
            [] {
                // Both the length and the number of sizes are wrong, and the length must be the
                // one reported.
                auto input = withImageLength(65'536);
                input.sizes.pop_back();
                return input;
            },
            VESK_SAVE_BAD_IMAGE_LENGTH },
        { "13 sizes",
            [] {
                auto input = intact();
                input.sizes.pop_back();
                return input;
            },
            VESK_SAVE_BAD_SECTION_SIZES },
        { "15 sizes",
            [] {
                auto input = intact();
                // 4 is an accepted size, so only the count of 15 is at fault.
                input.sizes.push_back(4);
                return input;
            },
            VESK_SAVE_BAD_SECTION_SIZES },
        { "size 0", [] { return withSize(0, 0); }, VESK_SAVE_BAD_SECTION_SIZES },
        { "size 2", [] { return withSize(4, 2); }, VESK_SAVE_BAD_SECTION_SIZES },
        { "size 4,088", [] { return withSize(7, 4'088); }, VESK_SAVE_BAD_SECTION_SIZES },
        { "size not a multiple of 4", [] { return withSize(13, 2'002); }, VESK_SAVE_BAD_SECTION_SIZES },
        { "sizes before signatures",
            [] {
                // The image has no signature either, but sizes of 4,096 are reported first.
                Input input { std::vector<std::uint8_t>(Gen3SaveImage::imageSize), {} };
                input.sizes.assign(14, 4'096);
                return input;
            },
            VESK_SAVE_BAD_SECTION_SIZES },
        { "all zeros", [] { return inputOf(Gen3SaveImage()); }, VESK_SAVE_NO_SIGNATURE },
        { "counters exactly half the range apart",
            [] { return inputOf(Gen3SaveImage().writeSlot(0, 1).writeSector(1, 0, 0, 0x80000001)); },
            VESK_SAVE_UNORDERED_COUNTERS },
        { "counters in a circle",
            [] {
                // Each counter is newer than another: 0x60000000 is ahead of 0, 0xC0000000 is
                // ahead of 0x60000000, and 0 is 0x40000000 ahead of 0xC0000000. Every pair has an
                // order, yet there is no newest.
                return inputOf(Gen3SaveImage()
                                   .writeSector(0, 0, 0, 0)
                                   .writeSector(0, 1, 1, 0x60000000)
                                   .writeSector(0, 2, 2, 0xC0000000));
            },
            VESK_SAVE_UNORDERED_COUNTERS },
        { "newest slot has a bad checksum, older slot intact",
            [] { return inputOf(Gen3SaveImage().writeSlot(0, 7).writeSlot(1, 8).breakChecksum(1, 9)); },
            VESK_SAVE_NO_INTACT_SLOT },
        { "section 5 twice and no section 6",
            [] { return inputOf(Gen3SaveImage().writeSlot(0, 7).setSectionId(0, 6, 5)); },
            VESK_SAVE_NO_INTACT_SLOT },
        { "section id 14", [] { return inputOf(Gen3SaveImage().writeSlot(0, 7).setSectionId(0, 13, 14)); },
            VESK_SAVE_NO_INTACT_SLOT },
        { "one sector unsigned",
            [] { return inputOf(Gen3SaveImage().writeSlot(0, 7).eraseSignature(0, 13)); },
            VESK_SAVE_NO_INTACT_SLOT },
        { "one sector of an older save",
            [] { return inputOf(Gen3SaveImage().writeSlot(0, 7).setCounter(0, 4, 6)); },
            VESK_SAVE_NO_INTACT_SLOT },
        { "checksums over other lengths",
            [] {
                auto input = inputOf(uniformSizes(3'968).writeSlot(0, 7));
                // Section 2 was signed over 3,968 bytes and is now summed over 3,964, so its last
                // word drops out and the checksum no longer matches.
                input.sizes[2] = 3'964;
                return input;
            },
            VESK_SAVE_NO_INTACT_SLOT },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto result = validate(testCase.build());
        EXPECT_EQ(result.status, testCase.status);
        EXPECT_EQ(result.save_counter, 0u);
        // A refusal reports -1, because 0 is a real slot.
        EXPECT_EQ(result.slot, -1);
    }
}

TEST(SaveValidator, RefusesNullPointersFirst)
{
    const auto input = intact();
    // The other arguments are wrong as well, here a length of 0 and 13 sizes and below a length of
    // 1, so the null check must come before the rest.
    const VeskSaveValidationResult nullImage = vesk_save_validate(nullptr, 0, input.sizes.data(), 13);
    const VeskSaveValidationResult nullSizes = vesk_save_validate(input.image.data(), 1, nullptr, 14);
    for (const auto& result : { nullImage, nullSizes }) {
        EXPECT_EQ(result.status, VESK_SAVE_NULL_ARGUMENT);
        EXPECT_EQ(result.save_counter, 0u);
        EXPECT_EQ(result.slot, -1);
    }
}

} // namespace
