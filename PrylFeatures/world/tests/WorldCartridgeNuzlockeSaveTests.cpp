// A nuzlocke run's caught lines and its quarantine of the dead, on saves the world cartridge writes itself:
// the party and the PC boxes are set up in its memory and saved through its start menu.

#include "WorldCartridgeSession.hpp"

#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeInventory.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeQuarantine.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSaveSections.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeNativeMons.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestSave.hpp"

#include <algorithm>
#include <set>

namespace worldcartridgetest {
namespace {

namespace game = veskcore::worldcartridge;
using prylfeatures::NuzlockePokemonID;
using pryltrade::fixtures::MonFields;

// The cartridge writes FireRed's sections; the PC storage begins with 4 bytes before the boxed records.
constexpr std::size_t boxesOffset = 4;
constexpr std::size_t boxesSize
    = prylfeatures::NuzlockeQuarantine::boxedSize * prylfeatures::NuzlockeQuarantine::boxSlots;

MonFields mon(std::uint16_t species, std::uint32_t personality, std::uint16_t currentHP = 20)
{
    MonFields fields;
    fields.species = species;
    fields.personality = personality;
    fields.currentHP = currentHP;
    return fields;
}

NuzlockePokemonID identity(const MonFields& fields)
{
    return { fields.personality, fields.otId, false };
}

// What a save holds of a run: its party, its boxes and the lines a run reads as caught from it.
struct SavedRun {
    pryltrade::TradePartyImage party;
    std::vector<std::uint8_t> boxes;
    std::set<std::int64_t> caughtLines;
};

SavedRun readSave(const prylruntime::Bytes& image, std::uint32_t counter)
{
    prylfeatures::NuzlockeSectionLengths lengths;
    std::ranges::copy(nuzlocketest::fireRedSave.sizes, lengths.begin());
    const prylfeatures::NuzlockeSaveSections sections
        = prylfeatures::readNuzlockeSaveSections(image, counter, lengths);
    std::vector<std::uint8_t> gameData;
    for (std::size_t section = 1; section <= 4; ++section)
        gameData.insert(gameData.end(), sections[section].begin(), sections[section].end());
    std::vector<std::uint8_t> storage;
    for (std::size_t section = 5; section <= 13; ++section)
        storage.insert(storage.end(), sections[section].begin(), sections[section].end());

    prylcore::NuzlockeNativeRecoveredSave save {
        .image = { image.begin(), image.end() },
        .nativeGeneration = 1,
        .eventSequence = 1,
        .battleSerial = 1,
        .saveCounter = counter,
        .deliveryLocation = std::nullopt,
        .terminal = false,
        .captureDelivered = false,
        .originalPokemon = std::vector<std::uint8_t>(100),
        .deliveredPokemon = std::vector<std::uint8_t>(100),
    };
    const auto party = std::span(gameData).subspan(nuzlocketest::fireRedSave.party, 600);
    return { pryltrade::TradePartyImage(party, gameData[nuzlocketest::fireRedSave.partyCount]),
        { storage.begin() + boxesOffset, storage.begin() + boxesOffset + boxesSize },
        prylfeatures::NuzlockeInventory::caughtLines(save, nuzlocketest::fireRedRules(), false) };
}

using WorldCartridgeNuzlockeSave = WorldCartridgeSession;

// The dead Raichu goes from the party into the first free box slot; the game takes the plan back, saves
// it, and the save still shows every line as caught.
TEST_F(WorldCartridgeNuzlockeSave, CaughtLinesAndQuarantineOnTheGamesOwnSaves)
{
    ASSERT_TRUE(started);
    const MonFields ivysaur = mon(2, 0x10);
    const MonFields raichu = mon(26, 0x20, 0);
    const MonFields wartortle = mon(8, 0x30);
    const MonFields pidgeotto = mon(17, 0x40);
    const MonFields egg = [] {
        MonFields fields = mon(133, 0x50);
        fields.flags = 0x06;
        return fields;
    }();
    std::vector<std::uint8_t> party(600, 0);
    for (std::size_t slot = 0; const MonFields* member : { &ivysaur, &raichu, &wartortle })
        std::ranges::copy(nuzlocketest::record(*member), party.begin() + 100 * slot++);
    std::vector<std::uint8_t> boxes(boxesSize, 0);
    for (std::size_t slot = 0; const MonFields* boxed : { &pidgeotto, &egg })
        std::ranges::copy_n(nuzlocketest::record(*boxed).begin(), 80, boxes.begin() + 80 * slot++);
    run(session->execute(prylcore::RAMWrite(game::partyCount, { 3 })));
    run(session->execute(prylcore::RAMWrite(game::party, party)));
    run(session->execute(prylcore::RAMWrite(game::storage + boxesOffset, boxes)));

    const prylruntime::Bytes firstImage = saveThroughTheMenu();
    const SavedRun first = readSave(firstImage, 1);
    ASSERT_FALSE(HasFailure());
    // Bulbasaur's, Pikachu's, Squirtle's and Pidgey's lines; the egg shows none.
    const std::set<std::int64_t> lines { 1, 25, 7, 16 };
    EXPECT_EQ(first.caughtLines, lines);
    EXPECT_EQ(first.party.countByte(), 3);
    EXPECT_EQ(first.boxes, boxes);

    const prylfeatures::NuzlockeQuarantinePlan plan
        = prylfeatures::NuzlockeQuarantine::plan(first.party, first.boxes, { identity(raichu) });
    EXPECT_EQ(plan.moved, std::vector { identity(raichu) });
    ASSERT_EQ(plan.partyAfter.countByte(), 2);
    EXPECT_TRUE(std::ranges::equal(plan.partyAfter.slot(0), nuzlocketest::record(ivysaur)));
    EXPECT_TRUE(std::ranges::equal(plan.partyAfter.slot(1), nuzlocketest::record(wartortle)));
    EXPECT_TRUE(std::ranges::all_of(plan.partyAfter.slot(2), [](std::uint8_t byte) { return byte == 0; }));
    const std::vector<std::uint8_t> raichuRecord = nuzlocketest::record(raichu);
    EXPECT_TRUE(
        std::ranges::equal(std::span(plan.boxesAfter).subspan(2 * 80, 80), std::span(raichuRecord).first(80)))
        << "the first free box slot holds the dead Raichu";

    // The game continues from its save, takes the plan and saves again.
    cartridge.restart(firstImage);
    ASSERT_TRUE(started);
    run(session->execute(prylcore::RAMWrite(game::partyCount, { plan.partyAfter.countByte() })));
    run(session->execute(prylcore::RAMWrite(game::party, plan.partyAfter.bytes())));
    run(session->execute(prylcore::RAMWrite(game::storage + boxesOffset, plan.boxesAfter)));
    const SavedRun second = readSave(saveThroughTheMenu(), 2);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(second.party, plan.partyAfter);
    EXPECT_EQ(second.boxes, plan.boxesAfter);
    EXPECT_EQ(second.caughtLines, lines) << "the dead Raichu's line is caught from its box";
    EXPECT_FALSE(
        prylfeatures::NuzlockeQuarantine::plan(second.party, second.boxes, { identity(raichu) }).needsSave());
}

} // namespace
} // namespace worldcartridgetest
