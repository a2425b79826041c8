/*
 * Checks how a save image is judged against a game profile and what can be read from it
 * afterwards. The fixtures build an image from a counter and a trainer value, and a callback may
 * then alter single slots, sectors or payload bytes. validate picks the newer of two slots and
 * yields a ValidatedSaveImage, whose payload reads depend on the ROM hash it carries. Refusals are
 * compared as whole SaveError values, so the native status counts as well as the case.
 */
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "Platform/Digest.hpp"
#include "SaveFixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace prylruntime;
using namespace savefixtures;
using testsupport::Gen3SaveImage;

// Turns a throwing call into a value that can be compared. With no exception it records a failure
// and returns an io error just to have something to return; exceptions of other types pass through
// to the test framework.
SaveError errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const SaveError& error) {
        return error;
    }
    ADD_FAILURE() << "no SaveError";
    return SaveError(SaveError::Case::io);
}

TEST(GameSaveProfile, ConstructorChecksEveryInvariant)
{
    const auto lengths = emerald.payloadLengths();
    // Copies the valid lengths and replaces one entry, so a refusal can only come from that entry.
    auto with = [&](int index, int value) {
        auto changed = lengths;
        changed[static_cast<std::size_t>(index)] = value;
        return changed;
    };
    // Four bytes starting at lengths[0] - 4 end exactly at the end of section zero. Starting at
    // lengths[0] - 3, as refused below, they would run one byte past it.
    EXPECT_NO_THROW(GameSaveProfile(romA, "x", lengths, lengths[0] - 4));
    // The hash has the right length of forty hex digits but is in upper case, which the
    // constructor does not accept.
    EXPECT_THROW(GameSaveProfile("41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC", "x", lengths, 10), SaveError);
    // Zero and -4 are not positive, 4,088 is a multiple of four but too long, and 6 is small
    // enough but no multiple of four.
    for (int bad : { 0, 4'088, 6, -4 })
        EXPECT_THROW(GameSaveProfile(romA, "x", with(3, bad), 10), SaveError) << bad;
    EXPECT_THROW(GameSaveProfile(romA, "x", lengths, lengths[0] - 3), SaveError);
    EXPECT_THROW(GameSaveProfile(romA, "x", lengths, -1), SaveError);
}

TEST(GameSaveProfile, MatchingFindsExactIdentitiesOnly)
{
    for (const GameSaveProfile* profile : { &GameSaveProfile::fireRed10(), &GameSaveProfile::liquidCrystal(),
             &GameSaveProfile::emerald(), &GameSaveProfile::inclementEmerald(),
             &GameSaveProfile::radicalRed(), &GameSaveProfile::redux() }) {
        // Compares addresses: matching hands back the shared profile object itself, not an equal
        // copy.
        EXPECT_EQ(GameSaveProfile::matching(profile->romSHA1()), profile);
        std::string upper = profile->romSHA1();
        // Relies on each hash holding at least one letter; a hash of digits alone would come out
        // unchanged and still be found.
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        EXPECT_EQ(GameSaveProfile::matching(upper), nullptr);
    }
    EXPECT_EQ(
        GameSaveProfile::radicalRed().payloadLengths(), GameSaveProfile::liquidCrystal().payloadLengths());
    EXPECT_EQ(GameSaveProfile::inclementEmerald().payloadLengths()[4], 2444);
    // This is the well-known SHA-1 of the three bytes "abc", in the lowercase hex that matching
    // looks up.
    EXPECT_EQ(GameSaveProfile::identify(Bytes { 'a', 'b', 'c' }), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The name becomes the suffix of the generated test's name, so it has to be unique and limited to
// letters, digits and underscores. The image is held as a function and built when its test runs.
struct RefusedImage {
    const char* name;
    std::function<Bytes()> build;
    std::uint32_t status;
};

class GameSaveRefusal : public testing::TestWithParam<RefusedImage> { };

TEST_P(GameSaveRefusal, CarriesTheNativeStatus)
{
    EXPECT_EQ(
        errorOf([] { emerald.validate(GetParam().build()); }), SaveError::invalidImage(GetParam().status));
}

// In countersHalfApart the slots hold 5 and 0x80000005. Their difference is 0x80000000, exactly
// half the 32-bit range, so neither counter is ahead of the other and the image is refused instead
// of a slot being guessed.
INSTANTIATE_TEST_SUITE_P(Images, GameSaveRefusal,
    testing::Values(RefusedImage { "shortImage",
                        [] {
                            Bytes bytes = gameSave(emerald, 1, 1);
                            // One byte short is enough for status 2, the length refusal; the
                            // erased image below has the full 131,072 bytes and gets status 4.
                            bytes.pop_back();
                            return bytes;
                        },
                        2 },
        RefusedImage { "erased", [] { return Bytes(131'072, 0xFF); }, 4 },
        RefusedImage { "countersHalfApart",
            [] { return gameSave(emerald, 5, 1, 0, [](Gen3SaveImage& i) { i.writeSlot(1, 0x80000005); }); },
            5 },
        RefusedImage { "newestSlotDamaged",
            [] {
                return gameSave(emerald, 5, 1, 0, [](Gen3SaveImage& i) {
                    // Slot 1 becomes the newest with 6 against 5, then one of its checksums is
                    // broken. The intact slot 0 is not used as a fallback, since that would
                    // silently return an older save.
                    i.writeSlot(1, 6);
                    i.breakChecksum(1, 3);
                });
            },
            6 }),
    [](const auto& info) { return info.param.name; });

TEST(GameSaveProfile, ValidateSelectsTheNewestSlot)
{
    struct Case {
        std::uint32_t slot0;
        std::uint32_t slot1;
        int expectedSlot;
    };
    // The third case crosses the wrap: 0 - 0xFFFFFFFF is 1 in 32-bit arithmetic, so slot 1 with
    // counter 0 is one step newer.
    for (const Case c : { Case { 5, 6, 1 }, Case { 6, 5, 0 }, Case { 0xFFFFFFFF, 0, 1 } }) {
        const Bytes bytes = gameSave(emerald, c.slot0, 0x11111111, 0, [&](Gen3SaveImage& image) {
            image.writeSlot(1, c.slot1);
            // Gives slot 1 a trainer value of its own, so the lineage check below shows which slot
            // was really read.
            image.setPayload(1, 0, 10, littleEndian(0x22222222));
        });
        const ValidatedSaveImage image = emerald.validate(bytes);
        EXPECT_EQ(image.selectedSlot, c.expectedSlot);
        EXPECT_EQ(image.generation, c.expectedSlot ? c.slot1 : c.slot0);
        EXPECT_EQ(image.lineage, c.expectedSlot ? 0x22222222u : 0x11111111u);
        EXPECT_EQ(image.digest, platform::sha256Hex(bytes));
        EXPECT_EQ(image.romSHA1, emerald.romSHA1());
        EXPECT_EQ(image.bytes, bytes);
    }
}

TEST(GameSaveProfile, SavedIdentityRendersTheTrainerIDInMemoryOrder)
{
    const Bytes bytes = gameSave(emerald, 9, 0x12345678);
    const SavedGameIdentity identity = GameSaveProfile::savedIdentity(emerald.romSHA1(), bytes);
    // The trainer value 0x12345678 lies in memory as the bytes 78 56 34 12, and the text keeps
    // that order. The last field is the save counter, 9.
    EXPECT_EQ(identity, (SavedGameIdentity { emerald.romSHA1(), "78563412", platform::sha256Hex(bytes), 9 }));
    EXPECT_EQ(errorOf([&] { GameSaveProfile::savedIdentity(romA, bytes); }),
        SaveError(SaveError::Case::unsupportedROM));
}

TEST(GameSaveProfile, SavedIdentityRefusesAStaleSectionZeroOfAnotherTrainer)
{
    const Bytes bytes = gameSave(emerald, 9, 0x12345678, 0, [](Gen3SaveImage& image) {
        // Puts a section zero with the same counter 9 but another trainer into slot 1. validate
        // still selects the complete slot 0, yet savedIdentity refuses the image because the two
        // trainers disagree.
        image.writeSector(1, 0, 0, 9);
        image.setPayload(1, 0, 10, littleEndian(0x0BADBEEF));
    });
    EXPECT_EQ(emerald.validate(bytes).lineage, 0x12345678u);
    EXPECT_EQ(errorOf([&] { GameSaveProfile::savedIdentity(emerald.romSHA1(), bytes); }),
        SaveError(SaveError::Case::unexpectedLineage));
}

TEST(ValidatedSaveImage, LogicalPayloadStaysInsideTheSection)
{
    const Bytes bytes = gameSave(emerald, 3, 1, 0, [](Gen3SaveImage& image) {
        image.setPayload(0, 5, 100, Bytes { 0xAA, 0xBB, 0xCC });
    });
    const ValidatedSaveImage image = emerald.validate(bytes);
    EXPECT_EQ(image.logicalPayload(5, 100, 3), (Bytes { 0xAA, 0xBB, 0xCC }));
    const int length = emerald.payloadLengths()[5];
    // An offset equal to the length is allowed when nothing is read; length + 1 is refused below
    // even for zero bytes.
    EXPECT_TRUE(image.logicalPayload(5, length, 0).empty());
    EXPECT_EQ(image.logicalPayload(5, 0, length).size(), static_cast<std::size_t>(length));
    const SaveError invalidLayout(SaveError::Case::invalidLayout);
    // Each request breaks one bound: section 14 or -1, a negative offset or count, and an end past
    // the section. The last one reads from 100 to 100 + length - 99, which is length + 1.
    for (auto request : std::vector<std::array<std::int64_t, 3>> { { 14, 0, 1 }, { -1, 0, 1 }, { 5, -1, 1 },
             { 5, 0, -1 }, { 5, length + 1, 0 }, { 5, 100, length - 99 } })
        EXPECT_EQ(
            errorOf([&] { image.logicalPayload(static_cast<int>(request[0]), request[1], request[2]); }),
            invalidLayout)
            << request[0] << " " << request[1] << " " << request[2];

    // Only the hash changes and the bytes stay valid, so the refusal comes from the profile
    // lookup.
    ValidatedSaveImage foreign = image;
    foreign.romSHA1 = romA;
    EXPECT_EQ(errorOf([&] { foreign.logicalPayload(5, 0, 1); }), SaveError(SaveError::Case::unsupportedROM));
}

TEST(ValidatedSaveImage, LiquidCrystalExtraDataJoinsTheThreeTails)
{
    const GameSaveProfile& liquidCrystal = GameSaveProfile::liquidCrystal();
    // Marks one byte in each of three sections. Offset 3,876 of section 0 lands at index 0 and
    // offset 3,480 of section 4 at index 204, so section 0 supplies 204 bytes, 3,876 up to 4,080.
    // Offset 4,079 of section 13 is the very last byte.
    const Bytes bytes = gameSave(liquidCrystal, 4, 1, 1, [](Gen3SaveImage& image) {
        image.setPayload(1, 0, 3'876, Bytes { 1 });
        image.setPayload(1, 4, 3'480, Bytes { 2 });
        image.setPayload(1, 13, 4'079, Bytes { 3 });
    });
    const ValidatedSaveImage image = liquidCrystal.validate(bytes);
    const Bytes extra = image.liquidCrystalExtraData();
    ASSERT_EQ(extra.size(), 3'780u);
    EXPECT_EQ(extra[0], 1);
    EXPECT_EQ(extra[204], 2);
    EXPECT_EQ(extra.back(), 3);

    const ValidatedSaveImage emeraldImage = emerald.validate(gameSave(emerald, 4, 1));
    EXPECT_EQ(errorOf([&] { emeraldImage.liquidCrystalExtraData(); }), SaveError(SaveError::Case::wrongGame));
}

} // namespace
