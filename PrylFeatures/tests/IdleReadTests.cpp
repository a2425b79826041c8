/*
 * An emulated save game is read by readIdle(), which either returns an observation that an auto
 * save can build on or throws the reason why the game is not idle. Most tests start from a
 * scripted game that is idle, change a few bytes and compare the refusal. The others look at the
 * observation itself: its blocks, party, save state and the guards over the bytes it was read
 * from.
 */
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/IdleRead.hpp"
#include "PrylTrade/TradeDeliveryError.hpp"
#include "ScriptedSaveGame.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

using IdleGame = savedrivertest::ScriptedSaveGame;
using IdleErrorCase = FireRedAutoSaveError::Case;

// The identity is built from the game's own profile, so it matches unless a case changes the
// memory behind it.
GameAutoSaveIdentity identityOf(const IdleGame& game)
{
    return { IdleGame::generation, game.profile.sha1, IdleGame::lineage };
}

GameAutoSaveObservation idleOf(
    const IdleGame& game, const std::optional<GameAcknowledgedSave>& ack = {}, bool allowPlayerMotion = false)
{
    return readIdle(game.profile, game.profile.sha1, game.memory.snapshot(), identityOf(game), game.sequence,
        ack, allowPlayerMotion);
}

// Returns the refusal, or nullopt when the game counts as idle. Exceptions of other types are not
// caught and fail the test.
std::optional<IdleErrorCase> idleRefusal(const IdleGame& game)
{
    try {
        idleOf(game);
    } catch (const FireRedAutoSaveError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

struct IdleCase {
    const char* name;
    // Applied to a freshly built idle game, so a case names just what differs from idle.
    std::function<void(IdleGame&)> change;
    // nullopt means that the change must not stop the game from being idle.
    std::optional<IdleErrorCase> expected;
};

// Some values sit on an edge. 0xFD sets each battle bit except 0x02, so the game stays idle.
// Object index 16 is one past the last valid slot, 15. Map byte 0x80 is -128 as a signed byte.
// Window 0xFE is already refused. Three errors sort the rest: unsafeWorld for a busy or
// inconsistent world, unavailableSave where saving is not offered, and differentSave where the
// save on the cartridge is not the one being played. A changed trainer id gives wrongIdentity.
const std::vector<IdleCase> idleCases {
    { "idle overworld", [](IdleGame&) {}, std::nullopt },
    { "block 2 moved apart from block 1",
        [](IdleGame& g) { g.memory.word(*g.profile.saveBlocks.block2.pointer(), g.block2 + 4); },
        IdleErrorCase::unsafeWorld },
    { "block pointer outside its slack",
        [](IdleGame& g) { g.memory.word(*g.profile.saveBlocks.block1.pointer(), g.block1 + 0x100); },
        IdleErrorCase::unsafeWorld },
    { "negative map byte", [](IdleGame& g) { g.memory.byte(g.block1 + 4, 0x80); },
        IdleErrorCase::unsafeWorld },
    { "not the overworld callback",
        [](IdleGame& g) { g.memory.word(g.profile.main.callback2(), 0x08000001); },
        IdleErrorCase::unsafeWorld },
    { "in battle", [](IdleGame& g) { g.memory.byte(g.profile.main.inBattleByte, 2); },
        IdleErrorCase::unsafeWorld },
    { "other battle bits do not count", [](IdleGame& g) { g.memory.byte(g.profile.main.inBattleByte, 0xFD); },
        std::nullopt },
    { "field controls locked", [](IdleGame& g) { g.memory.byte(g.profile.idle.lockFieldControls, 1); },
        IdleErrorCase::unsafeWorld },
    { "script running", [](IdleGame& g) { g.memory.byte(g.profile.idle.scriptContextStatus, 1); },
        IdleErrorCase::unsafeWorld },
    { "flash being written", [](IdleGame& g) { g.memory.half(g.profile.idle.flashRemaining, 0x100); },
        IdleErrorCase::unsafeWorld },
    { "palette fading", [](IdleGame& g) { g.memory.byte(g.profile.world.paletteFadeActive, 0x80); },
        IdleErrorCase::unsafeWorld },
    { "message box shown", [](IdleGame& g) { g.memory.byte(g.profile.world.fieldMessageBox, 2); },
        IdleErrorCase::unsafeWorld },
    { "player moving", [](IdleGame& g) { g.memory.byte(g.profile.world.playerAvatar + 3, 1); },
        IdleErrorCase::unsafeWorld },
    { "object index 16", [](IdleGame& g) { g.memory.byte(g.profile.world.playerAvatar + 5, 16); },
        IdleErrorCase::unsafeWorld },
    { "player object inactive", [](IdleGame& g) { g.memory.byte(g.profile.world.objectEvents, 0); },
        IdleErrorCase::unsafeWorld },
    { "object is not the player's sprite",
        [](IdleGame& g) { g.memory.byte(g.profile.world.playerAvatar + 4, 9); }, IdleErrorCase::unsafeWorld },
    { "no-save flag set", [](IdleGame& g) { g.memory.byte(g.noSaveFlagByte(), 0xFF); },
        IdleErrorCase::unavailableSave },
    { "start menu window 0xFE", [](IdleGame& g) { g.memory.byte(g.windowAddress(), 0xFE); },
        IdleErrorCase::unavailableSave },
    { "another trainer", [](IdleGame& g) { g.memory.byte(g.block2 + g.profile.saveBlocks.trainerId + 3, 0); },
        IdleErrorCase::wrongIdentity },
    { "a new game over a valid save",
        [](IdleGame& g) { g.memory.byte(g.profile.autoSave.differentSaveFile, 1); },
        IdleErrorCase::differentSave },
    { "status 3 with the same save file",
        [](IdleGame& g) { g.memory.half(g.profile.autoSave.saveFileStatus, 3); },
        IdleErrorCase::differentSave },
    { "status 0 without an acknowledged save",
        [](IdleGame& g) { g.memory.half(g.profile.autoSave.saveFileStatus, 0); },
        IdleErrorCase::differentSave },
};

class IdleReadTable : public ::testing::TestWithParam<std::tuple<const GameProfile*, IdleCase>> { };

TEST_P(IdleReadTable, RefusesWithTheFirstFailingCheck)
{
    const auto& [profile, idleCase] = GetParam();
    // Each case gets its own game, so no change carries over to the next.
    IdleGame game(*profile);
    idleCase.change(game);
    EXPECT_EQ(idleRefusal(game), idleCase.expected);
}

// Each case runs against the four profiles, so a change must be written through the profile's
// addresses and not with fixed ones.
INSTANTIATE_TEST_SUITE_P(FireRedAndEmerald, IdleReadTable,
    ::testing::Combine(::testing::Values(&GameProfile::fireRed(), &GameProfile::emerald(),
                           &GameProfile::inclementEmerald(), &GameProfile::radicalRed()),
        ::testing::ValuesIn(idleCases)),
    [](const auto& info) {
        std::string name;
        // GoogleTest accepts just letters, digits and underscores in these names, so the rest
        // becomes an underscore. The cast is needed because isalnum() is undefined for negative
        // char values.
        for (char c : std::get<0>(info.param)->name + "_" + std::get<1>(info.param).name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        // The index keeps names unique when two of them differ just in replaced characters.
        return name + "_" + std::to_string(info.index);
    });

TEST(IdleRead, ObservationCarriesBlocksMapPartyAndGuardsOfEveryByteRead)
{
    IdleGame game(GameProfile::fireRed());
    const auto observation = idleOf(game);
    EXPECT_EQ(observation.block1, game.block1);
    EXPECT_EQ(observation.block2, game.block2);
    // These are the two map bytes at block 1 + 4.
    EXPECT_EQ(observation.map, (std::vector<std::uint8_t> { 0, 9 }));
    EXPECT_EQ(observation.party.countByte(), 2);
    EXPECT_EQ(observation.sample.saveCounter, IdleGame::initialCounter);
    EXPECT_FALSE(observation.firstSave);
    EXPECT_FALSE(observation.sample.newGame);
    // Nothing has changed since the snapshot, so the guards must hold against the same memory.
    EXPECT_TRUE(game.guardsHold(observation.ramExpectations));
    std::size_t guarded = 0;
    for (const auto& guard : observation.ramExpectations)
        guarded += guard.bytes().size();
    // This is a lower bound and not the exact size, so a further guard does not break the test.
    EXPECT_GT(guarded, 600u);
    // The frame counter changes as the game runs, so guarding it ties the observation to the very
    // frame it was read from.
    game.memory.word(game.profile.main.vblankCounter2(), 0x1235);
    EXPECT_FALSE(game.guardsHold(observation.ramExpectations)) << "the frame counter is guarded";
}

TEST(IdleRead, PlayerMotionIsAllowedOnlyWhenAsked)
{
    IdleGame game(GameProfile::emerald());
    // This is byte +2 of the avatar. The table's "player moving" case changes byte +3 instead.
    game.memory.byte(game.profile.world.playerAvatar + 2, 1);
    EXPECT_NO_THROW(idleOf(game, {}, true));
    // The same memory is refused when motion is not asked for, so the flag alone makes the
    // difference.
    EXPECT_EQ(idleRefusal(game), IdleErrorCase::unsafeWorld);
}

TEST(IdleRead, QuestLogPlaybackIsNotIdle)
{
    for (std::uint8_t state : { 0, 1, 2, 3, 4 }) {
        IdleGame game(GameProfile::fireRed());
        game.memory.byte(game.profile.visibility.frlg->questLogState, state);
        // States 2 and 3 are playback and refuse. The other three, 0, 1 and 4, leave the game
        // idle.
        EXPECT_EQ(idleRefusal(game).has_value(), state == 2 || state == 3) << int(state);
    }
}

TEST(IdleRead, FireRedNoSaveFlagIs2048)
{
    IdleGame game(GameProfile::fireRed());
    // Flags are packed eight to a byte, so flag 2048 is bit 0 of byte 256.
    game.memory.byte(game.block1 + game.profile.saveBlocks.flags + 256, 1);
    EXPECT_EQ(idleRefusal(game), IdleErrorCase::unavailableSave);
}

TEST(IdleRead, EmeraldNoSaveMapIsNotIdle)
{
    IdleGame game(GameProfile::emerald());
    // The map bytes are overwritten in place. Such a map counts as unsafeWorld, while the no-save
    // flag gives unavailableSave.
    game.memory.bytes(game.block1 + 4, { 25, 60 });
    EXPECT_EQ(idleRefusal(game), IdleErrorCase::unsafeWorld);
}

TEST(IdleRead, TaskSignalledMenusAreNeverIdle)
{
    GameProfile profile = GameProfile::fireRed();
    // The changed copy signals an open menu through a task instead of a window.
    profile.autoSave.menuOpen = { profile::AutoSaveLayout::MenuOpen::Task { { 0x08000001 } } };
    IdleGame game(GameProfile::fireRed());
    // readIdle() is called directly because idleOf() would pass the game's own, unchanged profile.
    // The memory is that of an idle game and the hash is the same, so the changed menu signal is
    // what makes it throw.
    EXPECT_THROW(
        readIdle(profile, profile.sha1, game.memory.snapshot(), identityOf(game), game.sequence, {}, false),
        FireRedAutoSaveError);
}

TEST(IdleRead, NewGameOnAnEmptyCartridgeIsAFirstSave)
{
    // With status 0 or 2 there is no earlier save to lose, so the flag for a different file means
    // a first save. In the table the same flag over a valid save is refused as differentSave.
    for (std::uint16_t status : { 0, 2 }) {
        IdleGame game(GameProfile::emerald());
        game.memory.byte(game.profile.autoSave.differentSaveFile, 1);
        game.memory.half(game.profile.autoSave.saveFileStatus, status);
        const auto observation = idleOf(game);
        EXPECT_TRUE(observation.firstSave);
        EXPECT_TRUE(observation.sample.newGame);
    }
}

TEST(IdleRead, EmptyStatusCarriesAnAcknowledgedSaveThatPermitsIt)
{
    IdleGame game(GameProfile::fireRed());
    game.memory.half(game.profile.autoSave.saveFileStatus, 0);
    // The acknowledged save is taken from the same snapshot, lineage, sequence and counter as the
    // game, so it fits the observation.
    const GameAcknowledgedSave ack(game.memory.snapshot(), IdleGame::generation, game.profile.sha1,
        IdleGame::lineage, game.sequence, IdleGame::initialCounter, std::string(64, 'c'), std::nullopt);
    // Without the acknowledged save, status 0 is refused, as the last case of the table shows.
    EXPECT_EQ(idleOf(game, ack).acknowledgedSave, ack);
    game.memory.byte(game.profile.autoSave.differentSaveFile, 1);
    // An acknowledged save does not cover a different save file: status 0 with the flag set is
    // refused here, although without one it would be a first save.
    EXPECT_THROW(idleOf(game, ack), FireRedAutoSaveError);
    // The flag is cleared again so that the last check differs from the first just in the status.
    game.memory.byte(game.profile.autoSave.differentSaveFile, 0);
    game.memory.half(game.profile.autoSave.saveFileStatus, 1);
    EXPECT_EQ(idleOf(game, ack).acknowledgedSave, std::nullopt)
        << "a full status carries no acknowledged save";
}

TEST(IdleRead, PartyCountAbove6IsThePartyImagesError)
{
    IdleGame game(GameProfile::fireRed());
    // A party holds at most 6, so 7 is the first count out of range. The error of the party
    // reading reaches the caller as it is and is not turned into a FireRedAutoSaveError.
    game.memory.byte(game.profile.party.count, 7);
    EXPECT_THROW(idleOf(game), pryltrade::TradeDeliveryError);
}

} // namespace
} // namespace prylfeatures
