/*
 * Checks how game memory is reduced to progress digests and how a save session counts idle frames
 * on a scripted game. A test writes bytes into the scripted memory, takes a snapshot and either
 * compares digests directly or feeds the snapshot to a session as a capture. The session links
 * captures by their sequence number, so the scripted game's sequence is shared state: the frame
 * helper advances it after each capture, and tests shift it by hand to make gaps or stale frames.
 * Later tests cover what the session gives out when a save is reserved, completed or recovered.
 */
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/ProgressDigests.hpp"
#include "ScriptedSaveGame.hpp"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <cmath>

namespace prylfeatures {
namespace {

using SessionGame = savedrivertest::ScriptedSaveGame;
using SessionErrorCase = FireRedAutoSaveError::Case;

prylcore::NativeMemoryCapture captureOf(
    const SessionGame& game, std::uint64_t generation = SessionGame::generation)
{
    // The third field holds the low 32 bits of the sequence, so it follows the sequence for as
    // long as the helpers step it.
    return { generation, game.sequence, static_cast<std::uint32_t>(game.sequence), game.memory.snapshot(),
        false };
}

std::optional<GameAutoSaveSample> observeFrame(
    GameAutoSaveSession& session, SessionGame& game, double now = 1.0)
{
    // The sequence moves only after the capture, so back-to-back calls give consecutive frames and
    // game.sequence ends up one past the last frame observed. Tests that need the observed frame
    // itself have to subtract one.
    auto sample = session.observe(captureOf(game), true, now, false, std::nullopt);
    ++game.sequence;
    return sample;
}

ProgressDigests digestsOf(const SessionGame& game)
{
    return progressDigests(game.profile, game.memory.snapshot(), game.block1, game.block2);
}

TEST(ProgressDigests, UnwatchedFlagsAreMaskedOtherFlagsCount)
{
    // Story byte 8 begins at flag (4 + 8) * 8 = 96, so 0x08 sets flag 99 and 0x04 sets flag 98.
    // The second write replaces the whole byte, which clears flag 99 again and leaves the watched
    // flag as the only difference from the start.
    SessionGame game(GameProfile::emerald());
    const auto before = digestsOf(game);
    const std::uint32_t story = game.block1 + game.profile.autoSave.storyFlags.offset;
    // Flags 99 to 103 are unwatched: bits 3 to 7 of story byte 8, as the story bytes start 4 bytes into
    // the flag array; flag 98 (bit 2) is watched.
    game.memory.byte(story + 8, 0x08);
    EXPECT_EQ(digestsOf(game).story, before.story);
    EXPECT_EQ(digestsOf(game).progress, before.progress);
    game.memory.byte(story + 8, 0x04);
    EXPECT_NE(digestsOf(game).story, before.story);
    EXPECT_NE(digestsOf(game).progress, before.progress);
}

TEST(ProgressDigests, PartyCountChangesProgressOnly)
{
    SessionGame game(GameProfile::fireRed());
    const auto before = digestsOf(game);
    // The party count feeds the progress digest but not the story digest, so catching or
    // depositing a Pokémon must not look like a story step.
    game.memory.byte(game.profile.party.count, 3);
    EXPECT_EQ(digestsOf(game).story, before.story);
    EXPECT_NE(digestsOf(game).progress, before.progress);
}

TEST(ProgressDigests, QuantitiesCompareWithoutTheKey)
{
    SessionGame game(GameProfile::fireRed());
    const auto& progress = game.profile.autoSave.progress;
    const std::uint32_t key = game.block2 + progress.encryptionKey;
    const std::uint32_t slot = game.block1 + progress.encryptedQuantities.offset;
    const std::uint32_t money = game.block1 + progress.belongings.offset;
    // No money and five of one item in the first slot, every quantity kept encoded with the key.
    const auto encode
        = [&](std::uint8_t k0, std::uint8_t k1, std::uint8_t k2, std::uint8_t k3, std::uint8_t five) {
              // A quantity is stored XORed with the key, so a zero is stored as the key bytes
              // themselves. That is why the money field and the two bytes after it are filled with
              // plain key bytes.
              game.memory.bytes(key, { k0, k1, k2, k3 });
              game.memory.bytes(money, { k0, k1, k2, k3, k0, k1 });
              // Entries are four bytes wide, with the quantity in the upper two. The loop writes
              // an encoded zero into every entry, the first included, so the real item has to be
              // written after it or its quantity would be lost.
              for (std::int64_t at = 0; at < progress.encryptedQuantities.length; at += 4)
                  game.memory.bytes(slot + static_cast<std::uint32_t>(at) + 2, { k0, k1 });
              game.memory.bytes(slot, { 0x0D, 0x00, static_cast<std::uint8_t>(five ^ k0), k1 });
          };
    // Five is stored as 0x05 ^ 0x11 = 0x14 under the first key and as 0x05 ^ 0x99 = 0x9C under the
    // second. The raw bytes differ but the digest must not. Six under the second key is 0x9F, and
    // that real change must show.
    encode(0x11, 0x22, 0x33, 0x44, 5);
    const auto first = digestsOf(game);
    encode(0x99, 0x88, 0x77, 0x66, 5);
    EXPECT_EQ(digestsOf(game).progress, first.progress);
    encode(0x99, 0x88, 0x77, 0x66, 6);
    EXPECT_NE(digestsOf(game).progress, first.progress);
}

TEST(ProgressDigests, StorageThatDidNotMoveWithBlock1IsUnsafe)
{
    SessionGame game(GameProfile::fireRed());
    const auto& storage = game.profile.autoSave.progress.pokemonStorage;
    // The storage pointer is shifted by 0x24 while block1 stays where it was, so the two no longer
    // agree on how far the save data has moved. The digest has to refuse this, as it would
    // otherwise read storage from a doubtful address.
    game.memory.word(*storage.pointer(), storage.block() + 0x24);
    try {
        digestsOf(game);
        ADD_FAILURE() << "accepted";
    } catch (const FireRedAutoSaveError& error) {
        EXPECT_EQ(error.errorCase(), SessionErrorCase::unsafeWorld);
    }
}

TEST(GameAutoSaveSession, ThirtyConsecutiveIdleFramesMakeASampleReady)
{
    SessionGame game(GameProfile::fireRed());
    GameAutoSaveSession session(game.profile);
    // The count starts at 1 on the first idle frame and stops growing at 30. Frame 29 is not
    // ready, frame 30 is, and the extra frame 31 shows that the count stays at 30 and the sample
    // stays ready.
    for (int expected = 1; expected <= 31; ++expected) {
        const auto sample = observeFrame(session, game);
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->stableFrames, std::min(expected, 30));
        EXPECT_EQ(sample->readyToSave(), expected >= 30);
    }
    ASSERT_TRUE(session.latestIdle());
    // The latest idle observation must hold the same sample that last() returns, digest included,
    // because the final frame was itself idle.
    EXPECT_EQ(session.latestIdle()->sample, *session.last());
    EXPECT_TRUE(session.last()->progressDigest.has_value());
}

TEST(GameAutoSaveSession, GapsMapChangesAndBusyFramesRestartTheCount)
{
    SessionGame game(GameProfile::emerald());
    GameAutoSaveSession session(game.profile);
    observeFrame(session, game);
    EXPECT_EQ(observeFrame(session, game)->stableFrames, 2);
    // Skipping one sequence number makes a gap. The frame after it counts as the first of a new
    // run, so the count is 1 and not 3.
    ++game.sequence;
    EXPECT_EQ(observeFrame(session, game)->stableFrames, 1);
    EXPECT_EQ(observeFrame(session, game)->stableFrames, 2);
    // A changed map location breaks the run even though the frame numbers are consecutive. The
    // frame that first shows the new map is idle itself, so it counts as 1.
    game.memory.bytes(game.block1 + 4, { 0, 10 });
    EXPECT_EQ(observeFrame(session, game)->stableFrames, 1);
    // A frame with locked controls is not idle at all: it gives 0 instead of 1 and also drops the
    // stored idle observation. Counting resumes at 1 once the lock is gone.
    game.memory.byte(game.profile.idle.lockFieldControls, 1);
    EXPECT_EQ(observeFrame(session, game)->stableFrames, 0);
    EXPECT_FALSE(session.latestIdle());
    game.memory.byte(game.profile.idle.lockFieldControls, 0);
    EXPECT_EQ(observeFrame(session, game)->stableFrames, 1);
}

TEST(GameAutoSaveSession, AnotherTrainerOrGenerationOrAPauseEmptiesTheSession)
{
    SessionGame game(GameProfile::fireRed());
    GameAutoSaveSession session(game.profile);
    observeFrame(session, game);
    observeFrame(session, game);
    // The sequence follows on from the two frames before it, so the generation is the only thing
    // that differs. Without the generation check the count would be 3.
    const auto other = session.observe(captureOf(game, 9), true, 2.0, false, std::nullopt);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->stableFrames, 1) << "another generation breaks continuity";
    EXPECT_EQ(other->identity.generation, 9u);
    ++game.sequence;
    // With the second argument false, no sample comes back and the last one is forgotten. A time
    // that is not a number and an absent capture give no sample either.
    EXPECT_FALSE(session.observe(captureOf(game), false, 3.0, false, std::nullopt));
    EXPECT_FALSE(session.last());
    EXPECT_FALSE(session.observe(captureOf(game), true, std::nan(""), false, std::nullopt));
    EXPECT_FALSE(session.observe(std::nullopt, true, 3.0, false, std::nullopt));
}

TEST(GameAutoSaveSession, ReplayingKeepsTheLastDigests)
{
    SessionGame game(GameProfile::fireRed());
    GameAutoSaveSession session(game.profile);
    const auto first = observeFrame(session, game, 1.0);
    // The party count changes in the same step as the replay state, so a digest computed from this
    // frame would differ. During a replay the sample must carry the earlier digest instead; once
    // the state is 0 again, the party change shows.
    game.memory.byte(game.profile.visibility.frlg->questLogState, 2);
    game.memory.byte(game.profile.party.count, 3);
    const auto replaying = observeFrame(session, game, 5.0);
    EXPECT_TRUE(replaying->replaying);
    EXPECT_EQ(replaying->progressDigest, first->progressDigest);
    game.memory.byte(game.profile.visibility.frlg->questLogState, 0);
    EXPECT_NE(observeFrame(session, game, 6.0)->progressDigest, first->progressDigest);
}

TEST(GameAutoSaveSession, RevalidatesTheReservedObservationOrEmptiesItself)
{
    const auto readySession = [](SessionGame& game) {
        GameAutoSaveSession session(game.profile);
        // Thirty frames is the smallest number that makes a session ready. The last one observed
        // is game.sequence - 1.
        for (int i = 0; i < 30; ++i)
            observeFrame(session, game);
        return session;
    };
    SessionGame game(GameProfile::fireRed());
    auto session = readySession(game);
    // The reserved frame may lie later than the last observed one. The result takes over the new
    // frame number and keeps the count of 30, with no need for the frames between to have been
    // observed.
    const auto reserved = session.revalidateReserved(
        game.memory.snapshot(), SessionGame::generation, game.profile.sha1, game.sequence + 5, std::nullopt);
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved->sample.stableFrames, 30);
    EXPECT_EQ(reserved->sample.frameSequence, game.sequence + 5);
    EXPECT_TRUE(session.latestIdle()) << "success leaves the session as it was";

    // The last observed frame is game.sequence - 1, so this asks for the frame before it. Going
    // backwards is refused, and the refusal empties the session, unlike the success above.
    EXPECT_FALSE(session.revalidateReserved(
        game.memory.snapshot(), SessionGame::generation, game.profile.sha1, game.sequence - 2, std::nullopt));
    EXPECT_FALSE(session.latestIdle());

    SessionGame changed(GameProfile::emerald());
    auto changedSession = readySession(changed);
    // Only one byte of party data differs from what was observed; cartridge, generation and frame
    // order are all valid. Changed progress alone must be enough to refuse.
    changed.memory.byte(changed.profile.party.party + 10, 0xEE);
    EXPECT_FALSE(changedSession.revalidateReserved(changed.memory.snapshot(), SessionGame::generation,
        changed.profile.sha1, changed.sequence, std::nullopt));

    SessionGame early(GameProfile::emerald());
    GameAutoSaveSession earlySession(early.profile);
    // One frame short of ready, with unchanged memory, so the missing thirtieth frame is the
    // reason for the refusal.
    for (int i = 0; i < 29; ++i)
        observeFrame(earlySession, early);
    EXPECT_FALSE(earlySession.revalidateReserved(
        early.memory.snapshot(), SessionGame::generation, early.profile.sha1, early.sequence, std::nullopt));
}

TEST(GameAutoSaveSession, CompletionSampleRecoveryAndLifecycle)
{
    SessionGame game(GameProfile::emerald());
    GameAutoSaveSession session(game.profile);
    const auto snapshot = game.memory.snapshot();
    // A completion sample needs the session's own cartridge and a finite time. It needs no earlier
    // frames, which is why its stable count is 0 although it carries a full digest.
    EXPECT_FALSE(session.completionSample(snapshot, 7, GameProfile::fireRed().sha1, 5, 1.0));
    EXPECT_FALSE(session.completionSample(snapshot, 7, game.profile.sha1, 5, INFINITY));
    const auto sample = session.completionSample(snapshot, 7, game.profile.sha1, 5, 1.0);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->identity.lineage, SessionGame::lineage);
    EXPECT_EQ(sample->stableFrames, 0);
    EXPECT_EQ(sample->progressDigest, digestsOf(game).progress);

    const GameAutoSaveIdentity identity { SessionGame::generation, game.profile.sha1, SessionGame::lineage };
    EXPECT_NO_THROW(session.recoveryIdle(snapshot, identity, game.sequence, std::nullopt));
    EXPECT_THROW(session.recoveryIdle(
                     snapshot, { 7, GameProfile::fireRed().sha1, SessionGame::lineage }, 1, std::nullopt),
        FireRedAutoSaveError);
    // The identity still matches here, so the refusal comes from the save state in memory. A new
    // snapshot is needed because the earlier one was taken before these writes.
    game.memory.byte(game.profile.autoSave.differentSaveFile, 1);
    game.memory.half(game.profile.autoSave.saveFileStatus, 0);
    EXPECT_THROW(session.recoveryIdle(game.memory.snapshot(), identity, game.sequence, std::nullopt),
        FireRedAutoSaveError);

    SessionGame walking(GameProfile::fireRed());
    GameAutoSaveSession walkingSession(walking.profile);
    observeFrame(walkingSession, walking);
    // Undoes the step made by observeFrame, so the sequence names the observed frame again.
    // Settling is allowed on exactly that frame even with the avatar byte changed, and refused one
    // frame later with the same memory.
    --walking.sequence;
    walking.memory.byte(walking.profile.world.playerAvatar + 2, 1);
    EXPECT_TRUE(walkingSession.canSettleForLifecycle(walking.memory.snapshot(), SessionGame::generation,
        walking.profile.sha1, walking.sequence, std::nullopt));
    EXPECT_FALSE(walkingSession.canSettleForLifecycle(walking.memory.snapshot(), SessionGame::generation,
        walking.profile.sha1, walking.sequence + 1, std::nullopt));
}

TEST(GameAutoSaveSession, PreparesNoSessionForAnUnsupportedOrUnidentifiedImage)
{
    std::ifstream file(veskcore::testcartridge::imagePath, std::ios::binary);
    std::vector<std::uint8_t> testCartridge { std::istreambuf_iterator<char>(file),
        std::istreambuf_iterator<char>() };
    // A file that could not be opened would read as an empty vector, and an empty image might be
    // refused for the wrong reason. This makes sure that a real image is being tested.
    ASSERT_FALSE(testCartridge.empty());
    EXPECT_FALSE(testsupport::runTask(GameAutoSaveSession::prepare(std::move(testCartridge))));
    EXPECT_FALSE(testsupport::runTask(GameAutoSaveSession::prepare(std::vector<std::uint8_t>(100, 0))));
}

TEST(GameAutoSaveSession, DirectSaveCartridges)
{
    EXPECT_TRUE(GameAutoSaveSession::usesDirectSave(GameProfile::inclementEmerald().sha1));
    EXPECT_FALSE(GameAutoSaveSession::usesDirectSave(GameProfile::fireRed().sha1));
    // The string has the length of a SHA-1 in hex but belongs to no known profile; the answer is a
    // plain false, not an error.
    EXPECT_FALSE(GameAutoSaveSession::usesDirectSave(std::string(40, '1')));
}

} // namespace
} // namespace prylfeatures
