/*
 * Drives ControlledSaveHandoff through its watch on a game's saves and checks which completion it
 * keeps as proof. A watch starts with observe(), which takes an observation, its permit and a time
 * limit; completions reported to the observation are read back through latestProof(). The watch
 * ends by finishObservation() or by expiry, and either way the observation goes inactive while the
 * proof already seen stays readable. Pending and committed battery saves are kept beside this, and
 * need no watch.
 */
#include "PrylSaveCoordinator/controlled/ControlledSaveHandoff.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator {
namespace {

using prylruntime::CompletedGameSave;
using prylruntime::GameSaveObservation;
using prylruntime::RAMMutationPermit;

const std::string rom = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
const std::string otherROM = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";
constexpr std::uint64_t generation = 7;
constexpr std::uint64_t firstFrame = 100;

pryltrade::TradeDeliveryIdentity identity()
{
    return pryltrade::TradeDeliveryIdentity(rom, "0a0b0c0d", prylcore::Uuid { 1, 2, 3 }, generation);
}

// The defaults describe a save the handoff accepts apart from its frame, so a test overrides just
// the field it wants to be wrong.
CompletedGameSave completion(std::uint64_t frame, std::uint64_t sessionGeneration = generation,
    const std::string& romSHA1 = rom, std::uint32_t counter = 5)
{
    CompletedGameSave save;
    save.image.romSHA1 = romSHA1;
    save.image.generation = counter;
    save.sessionGeneration = sessionGeneration;
    save.frameSequence = frame;
    return save;
}

// A handoff watching a game whose completions the test reports as the emulator thread would.
struct Watched {
    std::shared_ptr<ControlledSaveHandoff> handoff = ControlledSaveHandoff::create(identity(),
        pryltrade::TradePartyImage(std::vector<std::uint8_t>(600, 0), 1), std::nullopt, firstFrame);
    // Must stay declared before the observation, whose initializer copies this pointer; members
    // are initialized in declaration order. The handoff is given the same permit, which is how
    // ending the watch can invalidate it.
    std::shared_ptr<RAMMutationPermit> permit = std::make_shared<RAMMutationPermit>();
    std::shared_ptr<GameSaveObservation> observation
        = std::make_shared<GameSaveObservation>(generation, rom, permit);

    explicit Watched(std::chrono::milliseconds limit = ControlledSaveHandoff::watchLimit)
    {
        handoff->observe(observation, permit, limit);
    }
    void complete(const CompletedGameSave& save)
    {
        // Runs on the calling thread, so the completion has been reported by the time this returns
        // and a test can read the proof without waiting.
        observation->observe([&] { return std::optional(save); });
    }
};

std::optional<std::uint64_t> provenFrame(ControlledSaveHandoff& handoff)
{
    auto proof = handoff.latestProof();
    return proof ? std::optional(proof->frameSequence) : std::nullopt;
}

TEST(ControlledSaveHandoffTest, KeepsOnlyCompletionsOfTheHeldGameAfterTheFirstFrame)
{
    struct Case {
        const char* name;
        CompletedGameSave later;
        std::uint64_t expected;
    };
    // Each row follows a proof from frame 105. Frame 100 is not after the first frame, and 109
    // counts only with the same generation and ROM, so just the last row moves the proof, to 109.
    const Case cases[] = {
        { "at the first frame", completion(firstFrame), firstFrame + 5 },
        { "another generation", completion(firstFrame + 9, generation + 1), firstFrame + 5 },
        { "another ROM", completion(firstFrame + 9, generation, otherROM), firstFrame + 5 },
        { "a newer one", completion(firstFrame + 9), firstFrame + 9 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Watched watched;
        EXPECT_EQ(provenFrame(*watched.handoff), std::nullopt);
        watched.complete(completion(firstFrame + 5));
        EXPECT_EQ(provenFrame(*watched.handoff), firstFrame + 5);
        // The observation itself refuses another generation or ROM; the handoff keeps its proof.
        watched.complete(testCase.later);
        EXPECT_EQ(provenFrame(*watched.handoff), testCase.expected);
        watched.handoff->finishObservation();
    }
}

TEST(ControlledSaveHandoffTest, ACompletionOneFrameAfterTheFirstCounts)
{
    // The bound is strict but tight: with a first frame of 100, a save at 100 is refused and one
    // at 101 is kept.
    Watched watched;
    watched.complete(completion(firstFrame + 1));
    EXPECT_EQ(provenFrame(*watched.handoff), firstFrame + 1);
    watched.handoff->finishObservation();
}

TEST(ControlledSaveHandoffTest, FinishingKeepsTheHarvestedProofAndEndsTheWatchOnce)
{
    Watched watched;
    watched.complete(completion(firstFrame + 3));
    watched.handoff->finishObservation();
    EXPECT_FALSE(watched.handoff->observing());
    EXPECT_FALSE(watched.observation->isActive());
    // Ending the watch also revokes the permit, so work guarded by whileValid is refused with an
    // exception instead of being run.
    EXPECT_THROW(watched.permit->whileValid([] { return 0; }), prylruntime::RAMTransactionError);
    EXPECT_EQ(provenFrame(*watched.handoff), firstFrame + 3);
    // A repeated finish is harmless: it neither throws nor drops the proof.
    watched.handoff->finishObservation();
    EXPECT_EQ(provenFrame(*watched.handoff), firstFrame + 3);
}

TEST(ControlledSaveHandoffTest, TheExpiryEndsTheWatchAndKeepsWhatWasSeen)
{
    Watched watched(std::chrono::milliseconds(20));
    watched.complete(completion(firstFrame + 4));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !watched.handoff->observing(); }));
    EXPECT_FALSE(watched.observation->isActive());
    EXPECT_EQ(provenFrame(*watched.handoff), firstFrame + 4);
}

TEST(ControlledSaveHandoffTest, TheExpiryEndsTheWatchOfAHandoffThatIsGone)
{
    Watched watched(std::chrono::milliseconds(20));
    auto observation = watched.observation;
    // Dropping the handoff does not itself end the watch, as the next check shows. The expiry
    // still has to fire without it, deactivating the observation and revoking the permit, or the
    // watch would outlive its owner.
    watched.handoff.reset();
    EXPECT_TRUE(observation->isActive());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !observation->isActive(); }));
    EXPECT_THROW(watched.permit->whileValid([] { return 0; }), prylruntime::RAMTransactionError);
}

TEST(ControlledSaveHandoffTest, FinishingCancelsTheExpiry)
{
    Watched watched(std::chrono::milliseconds(20));
    watched.handoff->finishObservation();
    // A second watch with its own permit must outlive the first watch's expiry.
    auto permit = std::make_shared<RAMMutationPermit>();
    auto observation = std::make_shared<GameSaveObservation>(generation, rom, permit);
    watched.handoff->observe(observation, permit, std::chrono::hours(1));
    // The witness starts after the first watch and runs 40 ms against its 20 ms. Once the witness
    // has expired, the first deadline has passed too, so a timer that was not cancelled would have
    // had its chance to end the second watch.
    Watched witness(std::chrono::milliseconds(40));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !witness.handoff->observing(); }));
    EXPECT_TRUE(watched.handoff->observing());
    EXPECT_TRUE(observation->isActive());
    watched.handoff->finishObservation();
}

TEST(ControlledSaveHandoffTest, ACommitClearsThePendingBatteryAndANewPendingOneKeepsTheCommit)
{
    auto handoff = ControlledSaveHandoff::create(identity(),
        pryltrade::TradePartyImage(std::vector<std::uint8_t>(600, 0), 0), std::nullopt, firstFrame);
    prylruntime::BatterySaveImage image(rom, std::vector<std::uint8_t>(8192, 1), std::nullopt);
    prylruntime::CompletedBatterySave first { image, generation, 120, std::nullopt };
    prylruntime::CompletedBatterySave second { image, generation, 180, std::nullopt };
    handoff->retain(first);
    ASSERT_TRUE(handoff->pendingBattery());
    // Committing the save that was pending empties the pending slot. The later save at frame 180
    // fills it again while the commit for frame 120 stays, so the two slots are independent from
    // then on.
    handoff->retain(ControlledBatteryCommit { first, { image, false }, prylcore::Uuid { 9 } });
    EXPECT_FALSE(handoff->pendingBattery());
    ASSERT_TRUE(handoff->committedBattery());
    handoff->retain(second);
    EXPECT_EQ(handoff->pendingBattery()->frameSequence, 180u);
    EXPECT_EQ(handoff->committedBattery()->completed.frameSequence, 120u);
}

} // namespace
} // namespace prylsavecoordinator
