/*
 * Checks when a save counts as acknowledged by the game, and with which error case it is refused
 * otherwise. The tests script a game's memory, take a snapshot and build a GameAcknowledgedSave
 * from it and the claimed generation, ROM hash, lineage, frame, counter and digest. Two refusals
 * are kept apart: wrongIdentity for claims that are malformed or do not fit the predecessor,
 * differentSave for memory that does not show the claimed save. The Nuzlocke tests go through
 * acceptingNuzlockeProjection instead, where a counter in memory that disagrees gives
 * wrongIdentity.
 */
#include "Platform/Digest.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/GameAcknowledgedSave.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"
#include "ScriptedSaveGame.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using AckCase = FireRedAutoSaveError::Case;
using AckGame = savedrivertest::ScriptedSaveGame;
// Has the length of a SHA-256 in hex, but no image is hashed to get it: the plain constructor
// accepts it, while a Nuzlocke projection with this digest is refused.
const std::string ackDigest(64, 'a');

// Takes a fresh snapshot on every call, so edits a test makes to memory between two calls are seen
// by the second. The counter is passed apart from memory, which lets a test make the two agree or
// differ. An empty `previous` means there is no predecessor to follow.
GameAcknowledgedSave acknowledge(const AckGame& game, std::uint64_t frame = 100,
    std::uint32_t counter = AckGame::initialCounter, const std::optional<GameAcknowledgedSave>& previous = {})
{
    return GameAcknowledgedSave(game.memory.snapshot(), AckGame::generation, game.profile.sha1,
        AckGame::lineage, frame, counter, ackDigest, previous);
}

// Returns the case of the FireRedAutoSaveError that `build` throws; an exception of another type
// passes through and fails the test.
AckCase refusal(const std::function<void()>& build)
{
    try {
        build();
    } catch (const FireRedAutoSaveError& error) {
        return error.errorCase();
    }
    // ADD_FAILURE does not end the function, so a value must still be returned. No test here
    // expects `retired`, so the caller's comparison fails as well.
    ADD_FAILURE() << "accepted";
    return AckCase::retired;
}

TEST(GameAcknowledgedSave, AcceptsWhatMemoryShowsAndRefusesMalformedValues)
{
    AckGame game(GameProfile::emerald());
    const auto save = acknowledge(game);
    EXPECT_EQ(save.loadStatus(), 1);
    EXPECT_TRUE(save.matches(game.memory.snapshot(), AckGame::generation, game.profile.sha1, 100));
    const auto snapshot = game.memory.snapshot();
    const auto& rom = game.profile.sha1;
    // The lineage must be eight lower-case hex digits: here the letters are upper case, and in the
    // next check one digit is missing.
    EXPECT_EQ(refusal([&] { GameAcknowledgedSave(snapshot, 7, rom, "12AB007F", 100, 41, ackDigest, {}); }),
        AckCase::wrongIdentity);
    EXPECT_EQ(refusal([&] { GameAcknowledgedSave(snapshot, 7, rom, "12ab007", 100, 41, ackDigest, {}); }),
        AckCase::wrongIdentity);
    // Generation 0 is refused even though the other arguments are well formed.
    EXPECT_EQ(
        refusal([&] { GameAcknowledgedSave(snapshot, 0, rom, AckGame::lineage, 100, 41, ackDigest, {}); }),
        AckCase::wrongIdentity);
    EXPECT_EQ(refusal([&] {
        GameAcknowledgedSave(snapshot, 7, std::string(40, '0'), AckGame::lineage, 100, 41, ackDigest, {});
    }),
        AckCase::wrongIdentity);
    // All claims are well formed here, but memory shows counter 41 and the claim says 40, so the
    // case changes from wrongIdentity to differentSave.
    EXPECT_EQ(
        refusal([&] { GameAcknowledgedSave(snapshot, 7, rom, AckGame::lineage, 100, 40, ackDigest, {}); }),
        AckCase::differentSave);
}

TEST(GameAcknowledgedSave, MemoryThatDoesNotShowTheSaveIsDifferentSave)
{
    // One edit per way memory can stop showing the save: the different-file flag is set, the
    // status becomes 2 (the tests accept 1 and 0), the first trainer id byte turns from 0x12 to
    // 0x13 so the lineage no longer agrees, or the pointer to block 2 moves by two bytes while the
    // block itself stays put.
    const std::vector<std::function<void(AckGame&)>> changes {
        [](AckGame& game) { game.memory.byte(game.profile.autoSave.differentSaveFile, 1); },
        [](AckGame& game) { game.memory.half(game.profile.autoSave.saveFileStatus, 2); },
        [](AckGame& game) { game.memory.byte(game.block2 + game.profile.saveBlocks.trainerId, 0x13); },
        [](AckGame& game) { game.memory.word(*game.profile.saveBlocks.block2.pointer(), game.block2 + 2); },
    };
    for (const auto& change : changes) {
        // A new game for each change keeps the edits from adding up, so every refusal has a single
        // cause.
        AckGame game(GameProfile::fireRed());
        // Taken before the edit, so the same change is tested both on building a new save and on
        // `matches` of one already accepted.
        const auto save = acknowledge(game);
        change(game);
        EXPECT_EQ(refusal([&] { acknowledge(game); }), AckCase::differentSave);
        EXPECT_FALSE(save.matches(game.memory.snapshot(), AckGame::generation, game.profile.sha1, 100));
    }
}

TEST(GameAcknowledgedSave, SuccessorMustFollowItsPredecessorAndTheCounterWraps)
{
    AckGame game(GameProfile::fireRed());
    game.memory.word(game.profile.idle.saveCounter, 0xFFFFFFFF);
    const auto previous = acknowledge(game, 100, 0xFFFFFFFF);
    game.memory.word(game.profile.idle.saveCounter, 0);
    // The counter is unsigned 32-bit, so 0xFFFFFFFF + 1 = 0 is the direct successor and not a step
    // back.
    EXPECT_EQ(acknowledge(game, 101, 0, previous).saveCounter(), 0u);
    // The frame must move on too: 100 is the predecessor's own frame.
    EXPECT_EQ(refusal([&] { acknowledge(game, 100, 0, previous); }), AckCase::wrongIdentity);
    // Memory is set to 1 along with the claim, so the two agree and the refusal comes from the
    // successor rule: after 0xFFFFFFFF, counter 1 skips 0.
    game.memory.word(game.profile.idle.saveCounter, 1);
    EXPECT_EQ(refusal([&] { acknowledge(game, 101, 1, previous); }), AckCase::wrongIdentity);
    game.memory.word(game.profile.idle.saveCounter, 0);
    // Frame and counter are valid again. What is refused now is an empty status following a
    // predecessor accepted with status 1.
    game.memory.half(game.profile.autoSave.saveFileStatus, 0);
    EXPECT_EQ(refusal([&] { acknowledge(game, 101, 0, previous); }), AckCase::wrongIdentity);
}

TEST(GameAcknowledgedSave, EmptyStatusStandsForTheSaveOnlyWhenItWasAcceptedEmpty)
{
    AckGame game(GameProfile::fireRed());
    const auto full = acknowledge(game);
    // This save was accepted with status 1, so an empty status can't stand for it even though
    // every other argument agrees.
    EXPECT_FALSE(
        full.permitsEmptyStatus(AckGame::generation, game.profile.sha1, AckGame::lineage, 100, 41, false));
    game.memory.half(game.profile.autoSave.saveFileStatus, 0);
    // With no predecessor, status 0 is accepted, and the save remembers that it was accepted that
    // way.
    const auto empty = acknowledge(game);
    const auto& rom = game.profile.sha1;
    EXPECT_TRUE(empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 100, 41, false));
    // Frame 99 lies before the acceptance at frame 100, so the save can't vouch for it.
    EXPECT_FALSE(empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 99, 41, false));
    // The last flag decides whether another counter is tolerated: 42 instead of 41 is refused with
    // false and permitted with true.
    EXPECT_FALSE(empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 100, 42, false));
    EXPECT_TRUE(empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 100, 42, true));
    EXPECT_FALSE(empty.permitsEmptyStatus(8, rom, AckGame::lineage, 100, 41, false));
    // The digest is optional. Left out, it is not compared; given, it must equal the accepted one.
    EXPECT_TRUE(
        empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 100, 41, false, ackDigest));
    EXPECT_FALSE(empty.permitsEmptyStatus(
        AckGame::generation, rom, AckGame::lineage, 100, 41, false, std::string(64, 'b')));
    EXPECT_FALSE(empty.matches(game.memory.snapshot(), AckGame::generation, rom, 99));
}

TEST(GameAutoSaveValues, ReadinessSavedAsAndIdentityEquality)
{
    // The sample is ready from exactly 30 stable frames; 29 is one short.
    GameAutoSaveSample sample { .identity = { 1, "rom", "12ab007f" }, .stableFrames = 29 };
    EXPECT_FALSE(sample.readyToSave());
    sample.stableFrames = 30;
    EXPECT_TRUE(sample.readyToSave());
    GameAutoSaveSample other = sample;
    other.saveCounter = 5;
    EXPECT_NE(sample, other);
    // The samples differ in saveCounter alone, so equal results show that savedAs replaces the
    // counter with its argument. The next check shows that stableFrames is kept.
    EXPECT_EQ(sample.savedAs(9), other.savedAs(9));
    EXPECT_EQ(sample.savedAs(9).stableFrames, 30);
    EXPECT_NE(
        (GameAutoSaveIdentity { 1, "rom", "12ab007f" }), (GameAutoSaveIdentity { 2, "rom", "12ab007f" }));
}

} // namespace
} // namespace prylfeatures

namespace prylfeatures {
namespace {

// A wild-encounter start of the FireRed game of `AckGame`, its checkpoint (save counter 40) and the save
// recovered from it (counter 41, the counter memory shows).
struct NuzlockeProjection {
    prylcore::NuzlockeNativeEvent event;
    prylcore::NuzlockeNativeCheckpoint checkpoint;
    prylcore::NuzlockeNativeRecoveredSave recovered;
    std::string digest;

    // Builds three records that agree with each other: native generation 2, sequence 17, battle
    // serial 9 and the same 100 bytes of Pokémon data. A test can then break one value and know
    // what caused the refusal. The event is filled first because the checkpoint copies its ROM
    // hash and kind.
    NuzlockeProjection()
    {
        event = { .generation = AckGame::generation,
            .nativeGeneration = 2,
            .sequence = 17,
            .battleSerial = 9,
            .rom = GameProfile::fireRed().sha1,
            .kind = prylcore::NuzlockeNativeEvent::Kind::wildStart,
            .partySlot = 255,
            .partyCount = 2,
            .pokemon = std::vector<std::uint8_t>(100, 1),
            .party = std::vector<std::uint8_t>(600, 2) };
        // Bytes 9 to 12 hold 0x12 0xAB 0x00 0x7F, which written as hex is the lineage 12ab007f;
        // offset 9 plus 4 bytes fills the 13 exactly.
        std::vector<std::uint8_t> trainer(13, 0);
        trainer[8] = 1;
        std::copy_n(std::vector<std::uint8_t> { 0x12, 0xAB, 0x00, 0x7F }.begin(), 4, trainer.begin() + 9);
        checkpoint = { .data = std::vector<std::uint8_t>(1000, 3),
            .rom = event.rom,
            .seed = std::vector<std::uint8_t>(32, 1),
            .nativeGeneration = 2,
            .eventSequence = 17,
            .battleSerial = 9,
            .kind = event.kind,
            .saveCounter = AckGame::initialCounter - 1,
            .baselineSHA256 = std::string(64, 'b'),
            .nativeTrainer = trainer };
        recovered = { .image = std::vector<std::uint8_t>(131'072, 5),
            .nativeGeneration = 2,
            .eventSequence = 17,
            .battleSerial = 9,
            .saveCounter = AckGame::initialCounter,
            .originalPokemon = std::vector<std::uint8_t>(100, 1),
            .deliveredPokemon = std::vector<std::uint8_t>(100, 1) };
        // Hashed from the image just built; a test that changes the image afterwards must renew
        // the digest too.
        digest = platform::sha256Hex(recovered.image);
    }

    // Passes the same fixed values on each call, so a repeated accept differs only in the game's
    // memory and `previous`.
    GameAcknowledgedSave accept(
        const AckGame& game, const std::optional<GameAcknowledgedSave>& previous = {}) const
    {
        return GameAcknowledgedSave::acceptingNuzlockeProjection(
            game.memory.snapshot(), AckGame::generation, 200, event, checkpoint, recovered, digest, previous);
    }
};

TEST(GameAcknowledgedSaveNuzlocke, AcceptsTheRecoveredSaveOnceAndAgainUnchanged)
{
    AckGame game(GameProfile::fireRed());
    const NuzlockeProjection projection;
    const auto accepted = projection.accept(game);
    EXPECT_EQ(accepted.lineage(), AckGame::lineage);
    EXPECT_EQ(accepted.saveCounter(), AckGame::initialCounter);
    EXPECT_EQ(accepted.imageDigest(), projection.digest);
    // Accepting the same projection again with its own result as predecessor gives an equal save,
    // so a repeat is not held to the rule that the counter must grow by one.
    EXPECT_EQ(projection.accept(game, accepted), accepted);
    game.memory.word(game.profile.idle.saveCounter, 99);
    EXPECT_EQ(refusal([&] { projection.accept(game, accepted); }), AckCase::wrongIdentity);
}

TEST(GameAcknowledgedSaveNuzlocke, RefusesAnotherEventOrState)
{
    AckGame game(GameProfile::fireRed());
    const std::vector<std::function<void(NuzlockeProjection&)>> changes {
        [](NuzlockeProjection& p) {
            // Both kinds are changed together, so the records still agree and it is the kind
            // `caught` itself that is refused.
            p.event.kind = prylcore::NuzlockeNativeEvent::Kind::caught;
            p.checkpoint.kind = p.event.kind;
        },
        [](NuzlockeProjection& p) { p.recovered.saveCounter += 1; },
        [](NuzlockeProjection& p) { p.digest = std::string(64, 'a'); },
        [](NuzlockeProjection& p) { p.event.generation += 1; },
    };
    for (const auto& change : changes) {
        NuzlockeProjection projection;
        change(projection);
        EXPECT_EQ(refusal([&] { projection.accept(game); }), AckCase::wrongIdentity);
    }
}

TEST(GameAcknowledgedSaveNuzlocke, APreviousSaveMustBeTheCheckpointsBaseline)
{
    AckGame game(GameProfile::fireRed());
    const NuzlockeProjection projection;
    // Memory must show counter 40 while the two predecessors are built, or their constructor would
    // refuse them with differentSave. It goes back to 41 before the projection is accepted.
    game.memory.word(game.profile.idle.saveCounter, AckGame::initialCounter - 1);
    const GameAcknowledgedSave baseline(game.memory.snapshot(), AckGame::generation, game.profile.sha1,
        AckGame::lineage, 100, AckGame::initialCounter - 1, std::string(64, 'b'), std::nullopt);
    // Differs from `baseline` in its digest alone: the checkpoint names 64 times 'b' as its
    // baseline, so 'c' is refused.
    const GameAcknowledgedSave other(game.memory.snapshot(), AckGame::generation, game.profile.sha1,
        AckGame::lineage, 100, AckGame::initialCounter - 1, std::string(64, 'c'), std::nullopt);
    game.memory.word(game.profile.idle.saveCounter, AckGame::initialCounter);
    EXPECT_EQ(projection.accept(game, baseline).saveCounter(), AckGame::initialCounter);
    EXPECT_EQ(refusal([&] { projection.accept(game, other); }), AckCase::wrongIdentity);
}

} // namespace
} // namespace prylfeatures
