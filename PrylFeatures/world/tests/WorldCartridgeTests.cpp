// The world cartridge run by the emulator session and read by the real world session, presence reader and
// save validation through its game profile entry.

#include "WorldCartridgeSession.hpp"

#include "PrylFeatures/world/GameWorldSession.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "tests/support/RunTask.hpp"

#include <array>
#include <optional>

namespace worldcartridgetest {

namespace game = veskcore::worldcartridge;
using prylcore::GBAKeys;
using prylfeatures::GameWorldSession;
using prylfeatures::WorldObservation;

struct PlayerTile {
    std::int64_t x, y, facing;
    bool operator==(const PlayerTile&) const = default;
};

void PrintTo(const PlayerTile& standing, std::ostream* out)
{
    *out << "(" << standing.x << ", " << standing.y << ") facing " << standing.facing;
}

// The cartridge with a world session of its image reading each frame.
class WorldCartridgeTest : public WorldCartridgeSession {
protected:
    std::optional<WorldObservation> pressAndObserve(GBAKeys keys)
    {
        const auto frame = press(keys);
        return frame ? world->observe(*frame) : std::nullopt;
    }

    std::shared_ptr<GameWorldSession> world = GameWorldSession::build(worldprofile::cartridgeROM());
};

// Where the sampler and the presence reader both put the player; they read different records.
std::optional<PlayerTile> sampled(const WorldObservation& observation)
{
    const auto& world = observation.currentWorld;
    const auto& presence = observation.freshPresence;
    if (!world || !presence)
        return std::nullopt;
    EXPECT_EQ(presence->x, world->playerX + game::objectCoordinateOffset);
    EXPECT_EQ(presence->y, world->playerY + game::objectCoordinateOffset);
    EXPECT_EQ(presence->facing, world->playerFacing);
    EXPECT_EQ(
        (std::pair { presence->mapGroup, presence->mapNum }), (std::pair { game::mapGroup, game::mapNum }));
    EXPECT_EQ((std::pair { world->mapGroup, world->mapNum }), (std::pair { game::mapGroup, game::mapNum }));
    return PlayerTile { world->playerX, world->playerY, world->playerFacing };
}

TEST_F(WorldCartridgeTest, TheWorldSessionReadsThePlayerOnTheMapInTheOverworld)
{
    ASSERT_TRUE(world) << "no game profile entry for the world cartridge";
    EXPECT_TRUE(world->cartridge().exactProfile);
    EXPECT_TRUE(world->cartridge().capabilities.session);
    EXPECT_TRUE(world->cartridge().overlaySamplerAvailable);
    ASSERT_TRUE(started);
    const auto observation = world->observe(*started);
    ASSERT_TRUE(observation);
    EXPECT_TRUE(observation->isOnOverworldScreen);
    EXPECT_TRUE(observation->playerIsOnMap);
    EXPECT_FALSE(observation->isBusy);
    EXPECT_EQ(observation->runningGameLineage, game::lineage);
    EXPECT_EQ(sampled(*observation), (PlayerTile { game::startX, game::startY, game::south }));
    ASSERT_TRUE(observation->freshPresence);
    const auto& presence = *observation->freshPresence;
    EXPECT_EQ(presence.trainerName, game::trainerName);
    EXPECT_EQ(presence.avatar, game::playerGraphicsId);
    EXPECT_EQ(presence.party, (std::vector<std::string> { "25:10", "1:8" }));
    ASSERT_EQ(observation->partyDetails.size(), 2u);
    EXPECT_EQ(observation->partyDetails[0], "25:10:0:84.45:29.17.12.22.15.16:0");
    ASSERT_TRUE(observation->mapHeader);
    EXPECT_TRUE(observation->canPublish(world->cartridge().capabilities, std::string(game::lineage)));
}

// The second region's build of the cartridge is another game to the profiles, and its player stands on
// another map, so two apps playing the two tell each other's regions apart.
TEST(WorldCartridgeSecondRegion, IsAnotherGameWhosePlayerStandsOnAnotherMap)
{
    const auto& rom = worldprofile::secondregion::cartridgeROM();
    ASSERT_NE(worldprofile::secondregion::romSHA1(), worldprofile::romSHA1());
    EXPECT_EQ(std::string(rom.begin() + 0xAC, rom.begin() + 0xB0), game::secondregion::gameCode);
    const auto known = prylfeatures::GameProfile::forROM(worldprofile::secondregion::romSHA1());
    ASSERT_TRUE(known);
    EXPECT_EQ(known->name, worldprofile::secondregion::gameProfile().name);
    EXPECT_NE(known->name, worldprofile::gameProfile().name);

    RunningWorldCartridge cartridge(rom);
    const auto world = GameWorldSession::build(rom);
    ASSERT_TRUE(world && cartridge.started());
    EXPECT_TRUE(world->cartridge().exactProfile);
    const auto observation = world->observe(*cartridge.started());
    ASSERT_TRUE(observation && observation->currentWorld && observation->freshPresence);
    EXPECT_TRUE(observation->playerIsOnMap);
    const std::pair expected { game::secondregion::mapGroup, game::secondregion::mapNum };
    EXPECT_EQ(
        (std::pair { observation->currentWorld->mapGroup, observation->currentWorld->mapNum }), expected);
    EXPECT_EQ(
        (std::pair { observation->freshPresence->mapGroup, observation->freshPresence->mapNum }), expected);
    EXPECT_EQ(observation->freshPresence->trainerName, game::trainerName);
}

TEST_F(WorldCartridgeTest, ADirectionTurnsThePlayerFirstThenStepsOneTileUntilTheMapEnds)
{
    ASSERT_TRUE(world && started);
    struct Step {
        GBAKeys key;
        PlayerTile after;
    };
    const Step steps[] {
        { GBAKeys::down, { 4, 5, game::south } },
        { GBAKeys::right, { 4, 5, game::east } },
        { GBAKeys::right, { 5, 5, game::east } },
        { GBAKeys::up, { 5, 5, game::north } },
        { GBAKeys::up, { 5, 4, game::north } },
        { GBAKeys::left, { 5, 4, game::west } },
        { GBAKeys::left, { 4, 4, game::west } },
        { GBAKeys::left, { 3, 4, game::west } },
        { GBAKeys::left, { 2, 4, game::west } },
        { GBAKeys::left, { 1, 4, game::west } },
        { GBAKeys::left, { 0, 4, game::west } },
        { GBAKeys::left, { 0, 4, game::west } }, // the map's edge
        { GBAKeys::down, { 0, 4, game::south } },
    };
    for (const auto& step : steps) {
        const auto observation = pressAndObserve(step.key);
        ASSERT_TRUE(observation);
        EXPECT_EQ(sampled(*observation), step.after) << "after keys " << step.key.rawValue;
    }
}

// The game draws its own player, as the games do, on the tile the camera keeps it on, and its eyes show the
// way it faces: both south, one on its side west or east, none north.
TEST_F(WorldCartridgeTest, TheGameDrawsItsPlayerFacingTheWayItTurned)
{
    ASSERT_TRUE(started);
    // The eyes' row of the figure, whose top-left is (112, 88), and the columns an eye may stand in.
    constexpr int eyesRow = 99;
    const std::array columns { 117, 118, 121, 122 };
    const auto dark = [](const prylcore::FrameSnapshot& frame, int x, int y) {
        const auto at = std::size_t(y * prylcore::FrameSnapshot::width + x) * 4;
        return frame.rgbx()[at] < 64 && frame.rgbx()[at + 1] < 64;
    };
    struct Turn {
        GBAKeys key;
        std::array<bool, 4> eyes;
    };
    const Turn turns[] {
        { GBAKeys::up, { false, false, false, false } },
        { GBAKeys::left, { true, false, false, false } },
        { GBAKeys::right, { false, false, false, true } },
        { GBAKeys::down, { false, true, true, false } },
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.key.rawValue);
        const auto pressed = press(turn.key);
        ASSERT_TRUE(pressed);
        // Drawn as one frame left the player, it shows in the picture after.
        const auto shown = frameWhere([&](const prylcore::FrameSnapshot& frame) {
            return frame.sequence() >= pressed->sequence() + 2;
        });
        ASSERT_TRUE(shown);
        EXPECT_TRUE(dark(*shown, 120, 96)) << "no outline at the top of the head";
        EXPECT_FALSE(dark(*shown, 120, eyesRow)) << "no face";
        for (std::size_t column = 0; column < columns.size(); ++column)
            EXPECT_EQ(dark(*shown, columns[column], eyesRow), turn.eyes[column]) << "x " << columns[column];
    }
}

TEST_F(WorldCartridgeTest, TheStartMenuLocksTheFieldAndItsSaveWritesAValidSaveOfThePlayerAndParty)
{
    ASSERT_TRUE(world && started);
    ASSERT_TRUE(pressAndObserve(GBAKeys::down));
    ASSERT_TRUE(pressAndObserve(GBAKeys::left));
    ASSERT_TRUE(pressAndObserve(GBAKeys::left));

    const auto menu = press(GBAKeys::start);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->memory().read8(game::startMenuWindow), 0);
    const auto locked = world->observe(*menu);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->isBusy);
    EXPECT_FALSE(locked->freshPresence);
    // Walking does nothing while the menu is open; the cursor moves instead.
    const auto moved = pressAndObserve(GBAKeys::down);
    ASSERT_TRUE(moved && moved->currentWorld);
    EXPECT_EQ(moved->currentWorld->playerY, 5);
    for (int item = 1; item < game::menuSave; ++item)
        ASSERT_TRUE(press(GBAKeys::down));
    ASSERT_TRUE(press(GBAKeys::a));
    // The dialog asks to save, then to overwrite; the cursor starts on YES.
    for (const auto question : { game::function::askSaveAnswer, game::function::overwriteAnswer }) {
        ASSERT_TRUE(frameWhere([&](const prylcore::FrameSnapshot& frame) {
            return frame.memory().read32(game::saveDialogStep) == question;
        }));
        ASSERT_TRUE(press(GBAKeys::a));
    }
    const auto saved = frameWhere([](const prylcore::FrameSnapshot& frame) {
        return frame.memory().read32(game::saveCounter) == 1
            && frame.memory().read8(game::startMenuWindow) == 0xFF;
    });
    ASSERT_TRUE(saved);
    const auto after = world->observe(*saved);
    ASSERT_TRUE(after && after->freshPresence);

    const auto identity = run(session->cartridgeIdentity());
    const auto candidate = run(session->captureSaveCandidate(identity.generation));
    const auto image = worldprofile::saveProfile().validate(candidate.bytes);
    EXPECT_EQ(image.generation, 1u);
    EXPECT_EQ(image.lineage, game::trainerId);
    const auto place = image.logicalPayload(1, 0, 6);
    EXPECT_EQ(place, (std::vector<std::uint8_t> { 3, 0, 5, 0, game::mapGroup, game::mapNum }));
    ASSERT_EQ(image.logicalPayload(1, game::savedPartyCountOffset, 1).at(0), 2);
    const auto records = image.logicalPayload(1, game::savedPartyCountOffset + 4, 600);
    const game::PartyMember expected[] { game::pikachu, game::bulbasaur };
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const std::vector<std::uint8_t> record(
            records.begin() + slot * 100, records.begin() + slot * 100 + 100);
        const pryltrade::PartyMon mon(record);
        EXPECT_EQ(mon.checksum(), mon.computedChecksum());
        EXPECT_EQ(mon.otId(), game::trainerId);
        const auto decoded = prylfeatures::PresencePartyMon::make(record, false);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->species, expected[slot].species);
        EXPECT_EQ(decoded->level, expected[slot].level);
        EXPECT_EQ(decoded->moves, (std::vector<std::int64_t> { expected[slot].move1, expected[slot].move2 }));
    }
}

// B and Select keep the partners' fixed personalities; any other key draws them for the new game. Drawn or
// not, each record is whole: encrypted under its key, checksummed, of the trainer's id.
TEST_F(WorldCartridgeTest, TheKeyThatEndsANewGamesIntroductionPicksItsPartners)
{
    struct Case {
        GBAKeys key;
        game::PartyMember partners[2];
        std::optional<std::array<std::uint32_t, 2>> personalities;
    };
    for (const auto& [key, partners, personalities] :
        { Case { GBAKeys::a, { game::pikachu, game::bulbasaur }, std::nullopt },
            Case { GBAKeys::b, { game::pikachu, game::bulbasaur }, game::fixedPersonalities },
            Case { GBAKeys::select, { game::squirtle, game::charmander }, game::otherFixedPersonalities } }) {
        SCOPED_TRACE(key.rawValue);
        cartridge.restart(prylruntime::Bytes(game::saveSize, 0xFF), key);
        ASSERT_TRUE(started);
        const auto& memory = started->memory();
        ASSERT_EQ(memory.read32(game::partyCount), 2u);
        for (std::size_t slot = 0; slot < 2; ++slot) {
            std::vector<std::uint8_t> record(100);
            for (std::size_t at = 0; at < record.size(); ++at)
                record[at] = memory.read8(game::party + static_cast<std::uint32_t>(slot * 100 + at));
            const pryltrade::PartyMon mon(record);
            EXPECT_EQ(mon.checksum(), mon.computedChecksum());
            EXPECT_EQ(mon.otId(), game::trainerId);
            if (personalities)
                EXPECT_EQ(mon.personality(), (*personalities)[slot]);
            else
                EXPECT_NE(mon.personality(), game::fixedPersonalities[slot]);
            EXPECT_EQ(mon.personality() % 24, 0u);
            const auto decoded = prylfeatures::PresencePartyMon::make(record, false);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->species, partners[slot].species);
            EXPECT_EQ(decoded->level, partners[slot].level);
            EXPECT_EQ(
                decoded->moves, (std::vector<std::int64_t> { partners[slot].move1, partners[slot].move2 }));
        }
    }
}

// R in the field switches the first two Pokémon of the party, as a party menu does; a party of one, as a
// gift of its second leaves it, has none to switch with and keeps its Pokémon first.
TEST_F(WorldCartridgeTest, RSwitchesTheFirstTwoPokemonAndLeavesAPartyOfOneAsItIs)
{
    ASSERT_TRUE(started);
    const auto records = [](const prylcore::FrameSnapshot& frame) {
        return std::pair { frame.memory().readBytes(game::party, 100),
            frame.memory().readBytes(game::party + 100, 100) };
    };
    const auto before = records(*started);
    ASSERT_NE(before.first, before.second);
    auto switched = press(GBAKeys::r);
    ASSERT_TRUE(switched);
    EXPECT_EQ(records(*switched), std::pair(before.second, before.first));
    EXPECT_EQ(switched->memory().read8(game::partyCount), 2);

    run(session->execute(prylcore::RAMWrite(game::partyCount, { 1 })));
    run(session->execute(prylcore::RAMWrite(game::party + 100, std::vector<std::uint8_t>(100, 0))));
    const auto single = frameWhere(
        [](const prylcore::FrameSnapshot& frame) { return frame.memory().read8(game::partyCount) == 1; });
    ASSERT_TRUE(single);
    const auto kept = records(*single);
    const auto pressed = press(GBAKeys::r);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(records(*pressed), kept) << "the party of one lost its Pokémon to an empty record";
    EXPECT_EQ(pressed->memory().read8(game::partyCount), 1);
}

// The builds that draw a new game's partners carry a clock chip, as registered for the app, so that two
// characters started on the same frame still draw apart; the nuzlocke build keeps its partners and has none.
TEST(WorldCartridgeClockChip, IsCarriedByTheBuildsThatDrawPartners)
{
    const std::pair<const std::vector<std::uint8_t>*, bool> builds[] {
        { &worldprofile::cartridgeROM(), true },
        { &worldprofile::secondregion::cartridgeROM(), true },
        { &worldprofile::nuzlocke::cartridgeROM(), false },
    };
    for (const auto& [rom, clocked] : builds) {
        RunningWorldCartridge cartridge(*rom);
        ASSERT_TRUE(cartridge.started());
        auto& session = cartridge.session();
        const auto identity = testsupport::runTask(session.cartridgeIdentity());
        EXPECT_EQ(testsupport::runTask(session.captureRTCState(identity.generation)).has_value(), clocked)
            << std::string(rom->begin() + 0xA0, rom->begin() + 0xAC);
    }
}

// Readers of a running FireRed game's inventory find the save blocks and the party where FireRed keeps them:
// the game points to its blocks there and copies its whole party there, frame by frame.
TEST_F(WorldCartridgeTest, FireRedsSaveBlockPointersAndPartyHoldTheGamesOwn)
{
    constexpr std::uint32_t fireRedBlockPointers = 0x03005008;
    constexpr std::uint32_t fireRedPartyCount = 0x02024029;
    constexpr std::uint32_t fireRedParty = 0x02024284;
    const auto mirrored = [](const prylcore::FrameSnapshot& frame) {
        const auto& memory = frame.memory();
        return memory.read8(fireRedPartyCount) == memory.read8(game::partyCount)
            && memory.readBytes(fireRedParty, 600) == memory.readBytes(game::party, 600);
    };
    cartridge.restart(prylruntime::Bytes(game::saveSize, 0xFF), GBAKeys::select);
    const auto frame = frameWhere(mirrored);
    ASSERT_TRUE(frame) << "no frame held the whole party where FireRed keeps it";
    EXPECT_EQ(frame->memory().read32(fireRedBlockPointers), game::saveBlock1);
    EXPECT_EQ(frame->memory().read32(fireRedBlockPointers + 4), game::saveBlock2);
    const auto turned = press(GBAKeys::left);
    ASSERT_TRUE(turned);
    EXPECT_TRUE(mirrored(*turned));
}

} // namespace worldcartridgetest
