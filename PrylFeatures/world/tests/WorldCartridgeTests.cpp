// The world cartridge run by the emulator session and read by the real world session, presence reader and
// save validation through its game profile entry.

#include "WorldCartridgeSession.hpp"

#include "PrylFeatures/world/GameWorldSession.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "tests/support/Gen3SaveImage.hpp"

#include <array>
#include <span>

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

    // With the start menu open and its cursor on `cursor`: SAVE, then YES to both questions. The frame once
    // save `counter` is written and the menu closed; none when a step never shows.
    std::optional<prylcore::FrameSnapshot> saveFromTheMenu(int cursor, std::uint32_t counter)
    {
        for (int item = cursor; item < game::menuSave; ++item)
            if (!press(GBAKeys::down))
                return std::nullopt;
        if (!press(GBAKeys::a))
            return std::nullopt;
        for (const auto question : { game::function::askSaveAnswer, game::function::overwriteAnswer }) {
            const auto asked = frameWhere([&](const prylcore::FrameSnapshot& frame) {
                return frame.memory().read32(game::saveDialogStep) == question;
            });
            if (!asked || !press(GBAKeys::a))
                return std::nullopt;
        }
        return frameWhere([&](const prylcore::FrameSnapshot& frame) {
            return frame.memory().read32(game::saveCounter) == counter
                && frame.memory().read8(game::startMenuWindow) == 0xFF;
        });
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
    // The dialog asks to save, then to overwrite; the cursor starts on YES.
    const auto saved = saveFromTheMenu(1, 1);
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

// What a restarted cartridge shows: the player, the party the presence reader reads and the save counter.
struct Continued {
    PlayerTile player;
    std::vector<std::string> party;
    std::uint32_t saveCounter;
    bool operator==(const Continued&) const = default;
};

void PrintTo(const Continued& continued, std::ostream* out)
{
    PrintTo(continued.player, out);
    *out << ", party";
    for (const auto& member : continued.party)
        *out << " " << member;
    *out << ", save counter " << continued.saveCounter;
}

std::optional<Continued> continued(GameWorldSession& world, const prylcore::FrameSnapshot& frame)
{
    const auto observation = world.observe(frame);
    if (!observation || !observation->freshPresence)
        return std::nullopt;
    const auto player = sampled(*observation);
    if (!player)
        return std::nullopt;
    return Continued { *player, observation->freshPresence->party, frame.memory().read32(game::saveCounter) };
}

TEST_F(WorldCartridgeTest, ARestartOverTheFlashItSavedContinuesWhereItSaved)
{
    ASSERT_TRUE(world && started);
    for (const auto key : { GBAKeys::down, GBAKeys::right, GBAKeys::right })
        ASSERT_TRUE(press(key));
    ASSERT_TRUE(press(GBAKeys::start));
    ASSERT_TRUE(saveFromTheMenu(0, 1));
    const auto identity = run(session->cartridgeIdentity());
    auto flash = run(session->captureSaveCandidate(identity.generation)).bytes;

    RunningWorldCartridge restarted(std::move(flash));
    ASSERT_TRUE(restarted.started());
    const auto restartedWorld = GameWorldSession::build(worldprofile::cartridgeROM());
    EXPECT_EQ(continued(*restartedWorld, *restarted.started()),
        (Continued { { 5, 5, game::east }, { "25:10", "1:8" }, 1 }));
    // It plays on from there, under the save counter it loaded.
    const auto stepped = restarted.press(GBAKeys::right);
    ASSERT_TRUE(stepped);
    EXPECT_EQ(
        continued(*restartedWorld, *stepped), (Continued { { 6, 5, game::east }, { "25:10", "1:8" }, 1 }));
}

// A save of the game in `memory` (its save blocks and storage as they are), with the player put on
// (x, y) facing `facing` and the party cut to its member `member`.
struct SavedGame {
    std::int16_t x, y;
    std::uint8_t facing;
    std::size_t member;
};

std::array<std::vector<std::uint8_t>, 14> sectionsOf(const prylcore::MemorySnapshot& memory, SavedGame saved)
{
    const auto size = static_cast<std::int64_t>(game::sectionSize);
    auto block1 = memory.readBytes(game::saveBlock1, 4 * size);
    const auto put16 = [](std::span<std::uint8_t> bytes, std::size_t at, std::int64_t value) {
        bytes[at] = static_cast<std::uint8_t>(value);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put16(block1, 0, saved.x);
    put16(block1, 2, saved.y);
    std::ranges::fill(block1.begin() + game::savedPartyCountOffset, block1.begin() + 0x38 + 600, 0);
    block1[game::savedPartyCountOffset] = 1;
    std::ranges::copy(memory.readBytes(game::party + 100 * static_cast<std::uint32_t>(saved.member), 100),
        block1.begin() + 0x38);
    auto player = memory.readBytes(game::objectEvents, 36);
    put16(player, 16, saved.x + game::objectCoordinateOffset);
    put16(player, 18, saved.y + game::objectCoordinateOffset);
    player[24] = saved.facing;
    std::ranges::copy(player, block1.begin() + game::savedObjectEventsOffset);

    std::array<std::vector<std::uint8_t>, 14> sections;
    sections[0] = memory.readBytes(game::saveBlock2, size);
    const auto storage = memory.readBytes(game::storage, 9 * size);
    for (std::size_t section = 1; section < 14; ++section) {
        const auto& from = section < 5 ? block1 : storage;
        const auto first = from.begin()
            + static_cast<std::ptrdiff_t>((section < 5 ? section - 1 : section - 5) * game::sectionSize);
        sections[section].assign(first, first + size);
    }
    return sections;
}

TEST_F(WorldCartridgeTest, ItContinuesTheNewestValidSaveOfItsOwnInFlash)
{
    ASSERT_TRUE(world && started);
    using testsupport::Gen3SaveImage;
    const auto sectionsA = sectionsOf(started->memory(), { 1, 2, game::north, 1 });
    const auto sectionsB = sectionsOf(started->memory(), { 7, 8, game::west, 0 });
    const Continued newGame { { game::startX, game::startY, game::south }, { "25:10", "1:8" }, 0 };
    const Continued atA { { 1, 2, game::north }, { "1:8" }, 7 };
    const Continued atB { { 7, 8, game::west }, { "25:10" }, 8 };
    const auto write
        = [](Gen3SaveImage& image, int slot, std::uint32_t counter, const auto& sections, int rotation = 0) {
              image.writeSlot(slot, counter, rotation);
              for (std::uint16_t section = 0; section < 14; ++section)
                  image.setPayload(slot, section, 0, sections[section]);
          };
    const auto aThenB = [&](Gen3SaveImage& image) -> Gen3SaveImage& {
        write(image, 0, 7, sectionsA);
        write(image, 1, 8, sectionsB);
        return image;
    };
    struct Case {
        const char* flash;
        std::function<void(Gen3SaveImage&)> write;
        Continued expected;
    };
    const Case cases[] {
        { "no signed sector", [](Gen3SaveImage&) {}, newGame },
        { "a valid save of another game",
            [&](Gen3SaveImage& image) {
                write(image, 0, 7, sectionsA);
                image.setPayload(0, 1, game::savedMarkerOffset, std::array<std::uint8_t, 4> {});
            },
            newGame },
        { "one save", [&](Gen3SaveImage& image) { write(image, 0, 7, sectionsA); }, atA },
        { "one save, its sections rotated", [&](Gen3SaveImage& image) { write(image, 1, 7, sectionsA, 5); },
            atA },
        { "two saves, the newer in slot 1", aThenB, atB },
        { "two saves, the newer in slot 0",
            [&](Gen3SaveImage& image) {
                write(image, 0, 8, sectionsB);
                write(image, 1, 7, sectionsA);
            },
            { atB.player, atB.party, 8 } },
        { "the newer with a broken checksum",
            [&](Gen3SaveImage& image) { aThenB(image).breakChecksum(1, 3); }, atA },
        { "the newer with an unsigned sector",
            [&](Gen3SaveImage& image) { aThenB(image).eraseSignature(1, 13); }, atA },
        { "the newer with a sector of another save",
            [&](Gen3SaveImage& image) { aThenB(image).setCounter(1, 5, 9); }, atA },
        { "the newer with a section twice",
            [&](Gen3SaveImage& image) { aThenB(image).setSectionId(1, 2, 3); }, atA },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.flash);
        Gen3SaveImage::SectionSizes sizes;
        sizes.fill(game::sectionSize);
        Gen3SaveImage image(sizes);
        testCase.write(image);
        RunningWorldCartridge restarted(image.bytes());
        ASSERT_TRUE(restarted.started());
        EXPECT_EQ(continued(*GameWorldSession::build(worldprofile::cartridgeROM()), *restarted.started()),
            testCase.expected);
    }
}

} // namespace worldcartridgetest
