/*
 * Builds save images with a known party in section 1 and checks what FireRedSavedParty reads from
 * them. saveWithParty writes a count byte and 600 patterned bytes four further on, validates the
 * image, and the constructor then takes the validated image with the lineage the caller expects.
 * The successful reads compare count, records and origin, while saveRefusal turns a thrown
 * SaveError into its case for the refusals.
 */
#include "PrylRuntime/saves/AddedGameProfiles.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "SaveFixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace prylruntime;
using namespace savefixtures;
using testsupport::Gen3SaveImage;

// Byte i is i + seed modulo 256, so different seeds give different records: with seed 3 the bytes
// begin 3, 4, 5, and byte 253 wraps to 0. saveWithParty passes the count as the seed.
Bytes partyRecords(std::uint8_t seed)
{
    Bytes records(600);
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i] = static_cast<std::uint8_t>(i + seed);
    return records;
}

// A save whose section 1 holds `count` and the records at `countOffset`.
ValidatedSaveImage saveWithParty(const GameSaveProfile& profile, std::size_t countOffset, std::uint8_t count,
    const std::function<void(Gen3SaveImage&)>& edit = {})
{
    return profile.validate(gameSave(profile, 8, 0x1234, 0, [&](Gen3SaveImage& image) {
        image.setPayload(0, 1, countOffset, Bytes { count });
        image.setPayload(0, 1, countOffset + 4, partyRecords(count));
        if (edit)
            edit(image);
    }));
}

// An action that throws nothing records a test failure here. The io returned afterwards just
// satisfies the return type; no caller expects it, so the comparison fails as well.
SaveError::Case saveRefusal(const std::function<void()>& action)
{
    try {
        action();
    } catch (const SaveError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "accepted";
    return SaveError::Case::io;
}

TEST(FireRedSavedParty, ReadsThePartyWhereEachCartridgeKeepsIt)
{
    struct Row {
        const GameSaveProfile* profile;
        std::size_t countOffset;
    };
    const Row rows[] = { { &GameSaveProfile::fireRed10(), 52 }, { &GameSaveProfile::liquidCrystal(), 52 },
        { &GameSaveProfile::radicalRed(), 52 }, { &GameSaveProfile::redux(), 52 },
        { &GameSaveProfile::emerald(), 564 }, { &GameSaveProfile::inclementEmerald(), 564 } };
    for (const Row& row : rows) {
        const ValidatedSaveImage image = saveWithParty(*row.profile, row.countOffset, 3);
        const FireRedSavedParty party(image, 0x1234);
        EXPECT_EQ(party.countByte(), 3) << row.profile->name();
        EXPECT_EQ(party.bytes(), partyRecords(3)) << row.profile->name();
        EXPECT_EQ(party.generation(), 8u);
        EXPECT_EQ(party.imageDigest(), image.digest);
        EXPECT_EQ(party.lineage(), 0x1234u);
    }
    // An empty party is valid: a count of 0 is read back, not refused.
    EXPECT_EQ(FireRedSavedParty(saveWithParty(GameSaveProfile::emerald(), 564, 0), 0x1234).countByte(), 0);
}

TEST(FireRedSavedParty, ReadsAnAddedGameOnlyWhenItsEntrySaysWhereThePartyIs)
{
    GameSaveProfile::PayloadLengths lengths {};
    lengths.fill(3968);
    const GameSaveProfile placed("7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e", "Placed party", lengths, 10);
    const GameSaveProfile unplaced("e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7", "Unplaced party", lengths, 10);
    const SaveCompletionSymbols symbols = SaveCompletionSymbols::forROM(romA);
    addGameProfile({ placed, symbols, 200 });
    addGameProfile({ unplaced, symbols, std::nullopt });

    const FireRedSavedParty party(saveWithParty(placed, 200, 4), 0x1234);
    EXPECT_EQ(party.countByte(), 4);
    EXPECT_EQ(party.bytes(), partyRecords(4));
    EXPECT_EQ(party.romSHA1(), placed.romSHA1());
    // The records lie at 52, where the FireRed profile above is read, yet the refusal is
    // wrongGame. An entry without a party offset therefore gets no default one.
    EXPECT_EQ(saveRefusal([&] { FireRedSavedParty(saveWithParty(unplaced, 52, 4), 0x1234); }),
        SaveError::Case::wrongGame);
}

TEST(FireRedSavedParty, RefusesInconsistentParties)
{
    const GameSaveProfile& fireRed = GameSaveProfile::fireRed10();
    const ValidatedSaveImage good = saveWithParty(fireRed, 52, 2);
    // These copies are altered after validation, so the constructor has to compare identity and
    // digest itself instead of relying on validate having run.
    ValidatedSaveImage foreign = good;
    foreign.romSHA1 = romA;
    ValidatedSaveImage staleDigest = good;
    staleDigest.digest = std::string(64, '0');
    // A second copy of section 1 with the same counter and one different record byte.
    const ValidatedSaveImage twoParties = saveWithParty(fireRed, 52, 2, [](Gen3SaveImage& image) {
        image.writeSector(1, 1, 1, 8);
        image.setPayload(1, 1, 52, Bytes { 2 });
        Bytes records = partyRecords(2);
        // The difference sits in the last of the 600 bytes, so a comparison of the two copies that
        // stops early would miss it.
        records[599] ^= 1;
        image.setPayload(1, 1, 56, records);
    });
    EXPECT_EQ(saveRefusal([&] { FireRedSavedParty(foreign, 0x1234); }), SaveError::Case::wrongGame);
    EXPECT_EQ(saveRefusal([&] { FireRedSavedParty(good, 0x1235); }), SaveError::Case::unexpectedLineage);
    EXPECT_EQ(saveRefusal([&] { FireRedSavedParty(saveWithParty(fireRed, 52, 7), 0x1234); }),
        SaveError::Case::invalidLayout);
    EXPECT_EQ(saveRefusal([&] { FireRedSavedParty(staleDigest, 0x1234); }), SaveError::Case::invalidLayout);
    EXPECT_EQ(saveRefusal([&] { FireRedSavedParty(twoParties, 0x1234); }), SaveError::Case::invalidLayout);
}

} // namespace
