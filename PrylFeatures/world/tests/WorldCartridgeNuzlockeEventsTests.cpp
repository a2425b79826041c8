// The world cartridge's nuzlocke game raises the run rules' events from a player's keys, as a game's battles
// do: each event stops the game until it is answered, and the game's state passes the checkpoint the rules
// take of it. A save rebuilt from a checkpoint through FireRed's save routines, which the cartridge has at
// FireRed's addresses, follows the game's own save and is one the game continues from.

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFeatures/world/tests/RunningWorldCartridge.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace worldcartridgetest {
namespace {

namespace game = veskcore::worldcartridge;
using Event = prylcore::NuzlockeNativeEvent;
using Checkpoint = prylcore::NuzlockeNativeCheckpoint;
using RebuiltSave = prylcore::NuzlockeNativeRecoveredSave;
using Kind = Event::Kind;
using prylcore::GBAKeys;

constexpr std::size_t recordBytes = Event::partyRecordBytes;
constexpr std::size_t hpOffset = 86;
// The personalities of the new game's Pikachu and Bulbasaur.
constexpr std::uint32_t pikachu = 24000;
constexpr std::uint32_t bulbasaur = 120000;

std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The personalities of the party the app reads from a rebuilt save, which the game's save profile accepts.
std::vector<std::uint32_t> savedParty(const RebuiltSave& save)
{
    const auto validated = worldprofile::nuzlocke::saveProfile().validate(save.image);
    const prylruntime::FireRedSavedParty party(validated, validated.lineage);
    std::vector<std::uint32_t> personalities;
    for (std::size_t slot = 0; slot < party.countByte(); ++slot)
        personalities.push_back(word(party.bytes(), slot * recordBytes));
    return personalities;
}

class WorldCartridgeNuzlockeEventsTest : public ::testing::Test {
protected:
    template <typename T> T run(QCoro::Task<T> task) { return testsupport::runTask(std::move(task)); }

    // Holds `keys` until the game took them and lets them go; the event the game then stops at. The game may
    // stop at it before the keys are let go, which refuses new keys but not letting go of them.
    Event raise(GBAKeys keys)
    {
        run(session.setKeys(keys));
        EXPECT_TRUE(cartridge.frameWhere(
            [&](const auto& frame) { return frame.memory().read32(game::keysAddress) == keys.rawValue; }));
        run(session.cancelScriptAndReleaseKeys());
        return next();
    }

    // The event the game stops at next, with the checkpoint the rules take of every kind but a battle's end.
    Event next()
    {
        std::optional<Event> event;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            event = run(session.pendingNuzlockeEvent(generation));
            return event.has_value();
        }));
        if (!event)
            throw std::runtime_error("the game raised no nuzlocke event");
        checkpoint.reset();
        if (event->kind != Kind::encounterEnd) {
            checkpoint = run(session.captureNuzlockeCheckpoint(*event));
            EXPECT_EQ(checkpoint->eventSequence, event->sequence);
            EXPECT_EQ(checkpoint->kind, event->kind);
        }
        return *event;
    }

    void answer(const Event& event, std::optional<bool> captureAllowed = std::nullopt)
    {
        run(session.acknowledgeNuzlockeEvent(event, captureAllowed));
    }

    // A wild battle's start, answered with whether its Pokémon may be caught.
    Event startBattle(bool catchable)
    {
        const Event start = raise(GBAKeys::l);
        EXPECT_EQ(start.kind, Kind::wildStart);
        answer(start, catchable);
        return start;
    }

    // The next frame the game plays after the events were answered.
    std::optional<prylcore::FrameSnapshot> frameAfterBattle()
    {
        return cartridge.frameWhere(
            [](const auto& frame) { return frame.memory().read32(game::nuzlocke::battleStep) == 0; });
    }

    // The player saves through the start menu and plays on; the flash then holds the game's own first save.
    void saveTheGame()
    {
        ASSERT_TRUE(cartridge.saveThroughTheMenu());
        run(session.resume());
    }

    // The first frame of the game loaded again with `save` as its flash: it continues from that save.
    std::optional<prylcore::FrameSnapshot> continueFrom(const RebuiltSave& save)
    {
        cartridge.restart(prylruntime::Bytes(save.image.begin(), save.image.end()));
        return cartridge.started();
    }

    RunningWorldCartridge cartridge { worldprofile::nuzlocke::cartridgeROM(), prylruntime::Bytes(32, 0x5A) };
    prylruntime::EmulatorSession& session = cartridge.session();
    const std::uint64_t generation = run(session.cartridgeIdentity()).generation;
    // The checkpoint of the event `next` returned last, but a battle's end.
    std::optional<Checkpoint> checkpoint;
};

TEST_F(WorldCartridgeNuzlockeEventsTest, AWildBattleStartsOnItsMapAndItsCatchJoinsTheParty)
{
    ASSERT_TRUE(cartridge.started());
    const Event start = startBattle(true);
    EXPECT_EQ(start.area, game::nuzlocke::area);
    EXPECT_EQ(start.battleFlags, 0u);
    EXPECT_EQ(start.sourceKind, 0) << "an ordinary encounter";
    EXPECT_EQ(start.sourceMapGroup, game::mapGroup);
    EXPECT_EQ(start.sourceMapNumber, game::mapNum);
    EXPECT_EQ(start.partyCount, 2);
    EXPECT_EQ(word(start.pokemon, 0), game::nuzlocke::wildPokemon.personality);
    EXPECT_EQ(word(start.pokemon, 4), game::nuzlocke::wildPokemon.trainerId);

    const Event caught = raise(GBAKeys::r);
    EXPECT_EQ(caught.kind, Kind::caught);
    EXPECT_EQ(caught.battleSerial, start.battleSerial);
    EXPECT_EQ(caught.pokemon, start.pokemon);
    answer(caught);
    const Event delivered = next();
    EXPECT_EQ(delivered.kind, Kind::captureDelivered);
    EXPECT_EQ(delivered.partySlot, 2);
    EXPECT_EQ(delivered.partyCount, 3);
    EXPECT_EQ(delivered.pokemon, start.pokemon);
    answer(delivered);
    const Event end = next();
    EXPECT_EQ(end.kind, Kind::encounterEnd);
    EXPECT_EQ(end.outcome, game::nuzlocke::outcomeCaught);
    answer(end);

    const auto after = frameAfterBattle();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->memory().read8(game::nuzlocke::partyCount), 3);
    EXPECT_EQ(after->memory().read32(game::nuzlocke::party + 2 * recordBytes),
        game::nuzlocke::wildPokemon.personality);
    EXPECT_EQ(after->memory().read32(game::lockFieldControls) & 0xFF, 0u) << "the field is free again";
}

TEST_F(WorldCartridgeNuzlockeEventsTest, AThrowTheRulesRefuseCatchesNothingAndTheBattleIsRunFrom)
{
    ASSERT_TRUE(cartridge.started());
    startBattle(false);
    ASSERT_TRUE(cartridge.press(GBAKeys::r));
    const Event end = raise(GBAKeys::b);
    EXPECT_EQ(end.kind, Kind::encounterEnd) << "no catch before it";
    EXPECT_EQ(end.outcome, 4) << "run from";
    answer(end);

    const auto after = frameAfterBattle();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->memory().read8(game::nuzlocke::partyCount), 2);
}

TEST_F(WorldCartridgeNuzlockeEventsTest, SelectMakesTheFirstLivingPartyPokemonFaintUntilThePartyIsWiped)
{
    ASSERT_TRUE(cartridge.started());
    const Event death = raise(GBAKeys::select);
    EXPECT_EQ(death.kind, Kind::death);
    EXPECT_EQ(death.partySlot, 0);
    EXPECT_EQ(death.partyCount, 2);
    EXPECT_EQ(word(death.pokemon, 0), pikachu);
    answer(death);

    const auto after = cartridge.frameWhere(
        [](const auto& frame) { return frame.memory().read16(game::nuzlocke::party + hpOffset) == 0; });
    ASSERT_TRUE(after) << "the faint's 0 HP is stored";
    EXPECT_NE(after->memory().read16(game::nuzlocke::party + recordBytes + hpOffset), 0) << "the other lives";

    // Bulbasaur, the last one living, faints next: the whole party has fainted.
    const Event last = raise(GBAKeys::select);
    EXPECT_EQ(last.kind, Kind::death);
    EXPECT_EQ(last.partySlot, 1);
    EXPECT_EQ(word(last.pokemon, 0), bulbasaur);
    answer(last);
    const Event wipe = next();
    EXPECT_EQ(wipe.kind, Kind::wipe);
    ASSERT_TRUE(checkpoint);
    EXPECT_TRUE(checkpoint->terminal);
    answer(wipe);
    EXPECT_TRUE(cartridge.frameWhere([](const auto& frame) {
        return frame.memory().read16(game::nuzlocke::party + recordBytes + hpOffset) == 0;
    }));
}

TEST_F(WorldCartridgeNuzlockeEventsTest, TheHeldWildStartsSaveProjectsAsTheGameStandsBeforeTheBattle)
{
    ASSERT_TRUE(cartridge.started());
    ASSERT_NO_FATAL_FAILURE(saveTheGame());
    const Event start = raise(GBAKeys::l);
    ASSERT_EQ(start.kind, Kind::wildStart);
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->saveCounter, 1u) << "the game's own save";
    const RebuiltSave projected = run(session.projectNuzlockeHeldSave(*checkpoint, {}));
    EXPECT_EQ(projected.eventSequence, start.sequence);
    EXPECT_EQ(projected.saveCounter, checkpoint->saveCounter + 1);
    EXPECT_FALSE(projected.deliveryLocation);
    EXPECT_EQ(savedParty(projected), (std::vector<std::uint32_t> { pikachu, bulbasaur }));

    const auto continued = continueFrom(projected);
    ASSERT_TRUE(continued);
    EXPECT_EQ(continued->memory().read32(game::nuzlocke::saveCounter), projected.saveCounter)
        << "the newer save of the two in the flash";
    EXPECT_EQ(continued->memory().read8(game::nuzlocke::partyCount), 2);
    EXPECT_EQ(continued->memory().read32(game::nuzlocke::party), pikachu);
    EXPECT_EQ(continued->memory().read32(game::nuzlocke::battleStep), 0u) << "no battle runs";
}

TEST_F(WorldCartridgeNuzlockeEventsTest, ACheckpointTakenAtTheCatchRecoversIntoASaveWithTheCatchInTheParty)
{
    ASSERT_TRUE(cartridge.started());
    ASSERT_NO_FATAL_FAILURE(saveTheGame());
    startBattle(true);
    const Event caught = raise(GBAKeys::r);
    ASSERT_EQ(caught.kind, Kind::caught);
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->saveCounter, 1u) << "the game's own save";
    const RebuiltSave recovered = run(session.recoverNuzlockeCheckpoint(*checkpoint, {}));
    EXPECT_EQ(recovered.eventSequence, caught.sequence);
    EXPECT_EQ(recovered.saveCounter, checkpoint->saveCounter + 1);
    EXPECT_EQ(recovered.deliveryLocation, std::optional<std::uint16_t>(2)) << "the party's third slot";
    EXPECT_EQ(recovered.originalPokemon, caught.pokemon);
    EXPECT_EQ(word(recovered.deliveredPokemon, 0), game::nuzlocke::wildPokemon.personality);
    EXPECT_EQ(savedParty(recovered),
        (std::vector<std::uint32_t> { pikachu, bulbasaur, game::nuzlocke::wildPokemon.personality }));

    const auto continued = continueFrom(recovered);
    ASSERT_TRUE(continued);
    EXPECT_EQ(continued->memory().read32(game::nuzlocke::saveCounter), recovered.saveCounter)
        << "the newer save of the two in the flash";
    EXPECT_EQ(continued->memory().read8(game::nuzlocke::partyCount), 3);
    EXPECT_EQ(continued->memory().read32(game::nuzlocke::party + 2 * recordBytes),
        game::nuzlocke::wildPokemon.personality);
}

} // namespace
} // namespace worldcartridgetest
