/*
 * Checks the rules by which validProof accepts a completed save as the held game's next one, and
 * how neutral() builds a guarded batch of idle frames. The fixture makes one matching set of
 * lease, proof and handoff; tests then alter one side and expect invalidSaveProof. A save has to
 * agree with the lease on game and counter, and with the handoff on first frame, party and planned
 * evolution patches. The batch tests work from a lease's boundary snapshot and anchors instead.
 */
#include "ControlledGameFixture.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"

#include "PrylCore/CommandValidationError.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/session/InputReservationError.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveProof.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylsavecoordinator::controlledtests {
namespace {

using Case = ControlledGameplayError::Case;
namespace fixtures = prylsavecoordinator::fixtures;

constexpr std::uint64_t generation = 4;
constexpr std::uint64_t firstFrame = 500;
// One below the counter of the fixture save, which makes that save the direct successor of the
// held one.
constexpr std::uint32_t heldCounter = fixtures::baselineCounter - 1;

// Returns nothing when the call succeeds. Only ControlledGameplayError is turned into a case;
// other exceptions pass through and fail the test.
std::optional<Case> proofFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ControlledGameplayError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

prylruntime::ValidatedSaveImage validated(const std::vector<std::uint8_t>& bytes)
{
    return fixtures::fireRed().validate(bytes);
}

// The held FireRed game's next save, proven against a handoff that expects the party it holds.
class ControlledSaveProofTest : public testing::Test {
protected:
    ControlledSaveProofTest()
    {
        // The lineage in the lease's identity is read from this same image, so lease and proof
        // agree from the start. The proof's frame, 501, is the earliest one after the first frame
        // of 500.
        const auto image = validated(fixtures::partySave(2));
        const auto identity = pryltrade::TradeDeliveryIdentity(fixtures::fireRed().romSHA1(),
            prylruntime::GameSaveProfile::savedIdentity(image.romSHA1, image.bytes).lineage, { 3 },
            generation);
        const auto& rom = identity.romSHA1();
        lease = std::make_shared<ControlledTradeLease>(identity,
            std::make_shared<prylruntime::EmulatorInputReservation>(generation, rom), heldCounter,
            std::make_shared<prylruntime::NativeFrameObservation>(generation, rom),
            ControlledGame().snapshot(), std::vector<prylcore::RAMExpectation> {});
        proof = { image, generation, firstFrame + 1, std::nullopt, std::nullopt };
    }

    pryltrade::TradePartyImage savedParty(const prylruntime::ValidatedSaveImage& image) const
    {
        const prylruntime::FireRedSavedParty party(image, image.lineage);
        return pryltrade::TradePartyImage(party.bytes(), party.countByte());
    }

    // Takes the expected party from the proof image as it is at the time of the call. After
    // resave() the handoff therefore expects the new party, and a party mismatch has to be set up
    // on purpose.
    std::shared_ptr<ControlledSaveHandoff> handoff(
        std::optional<pryltrade::TradeDeliveryPlan> plan = std::nullopt)
    {
        return ControlledSaveHandoff::create(
            lease->identity, savedParty(proof.image), std::move(plan), firstFrame);
    }

    // A plan whose only trade-evolution patches are `patches`.
    pryltrade::TradeDeliveryPlan planWith(std::vector<pryltrade::TradeEvolutionSavePatch> patches) const
    {
        const auto party = savedParty(proof.image);
        // The party before and after delivery is the same and the disposition is alreadyPresent,
        // so the patches are the one thing in the plan that varies between tests.
        return { "trade-1", lease->identity, party, party,
            { pryltrade::TradeDeliveryPlan::Disposition::Kind::alreadyPresent, 0 }, fixtures::monster(1),
            std::move(patches) };
    }

    // `proof` made of a save with `edit` applied.
    void resave(const std::function<void(testsupport::Gen3SaveImage&)>& edit)
    {
        // The save is built anew, so earlier edits outside the party are lost. The count, 2 as
        // four little-endian bytes, and the party are written back first; `edit` runs last and may
        // overwrite them. The old image is read throughout and replaced only after the new bytes
        // are complete.
        const auto bytes = savefixtures::gameSave(fixtures::fireRed(), fixtures::baselineCounter,
            proof.image.lineage, 0, [&](testsupport::Gen3SaveImage& image) {
                image.setPayload(0, 1, 52, std::vector<std::uint8_t> { 2, 0, 0, 0 });
                image.setPayload(0, 1, 56, savedParty(proof.image).bytes());
                edit(image);
            });
        proof.image = validated(bytes);
    }

    std::shared_ptr<ControlledTradeLease> lease;
    prylruntime::CompletedGameSave proof;
};

TEST_F(ControlledSaveProofTest, NoProofIsNoAnswer)
{
    // A missing proof gives an empty result rather than an exception: no save yet is an ordinary
    // state, unlike a wrong save.
    EXPECT_FALSE(validProof(std::nullopt, *lease, *handoff()));
}

TEST_F(ControlledSaveProofTest, TheHeldGamesNextSaveWithTheExpectedPartyPasses)
{
    const auto passed = validProof(proof, *lease, *handoff());
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->image, proof.image);
}

TEST_F(ControlledSaveProofTest, RefusesASaveThatIsNotTheHeldGamesNextOne)
{
    // The counter rows move the lease instead of the save. With the save at baselineCounter, an
    // equal held counter means no progress and one that is two lower means a save was skipped;
    // only a difference of exactly one passes.
    const struct {
        const char* name;
        std::function<void(prylruntime::CompletedGameSave&, ControlledTradeLease&)> change;
    } cases[] {
        { "another session generation", [](auto& save, auto&) { save.sessionGeneration += 1; } },
        { "another ROM", [](auto& save, auto&) { save.image.romSHA1 = std::string(40, 'a'); } },
        { "written at the first frame", [](auto& save, auto&) { save.frameSequence = firstFrame; } },
        { "the held save itself", [](auto&, auto& held) { held.saveCounter = fixtures::baselineCounter; } },
        { "two saves on", [](auto&, auto& held) { held.saveCounter = fixtures::baselineCounter - 2; } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto changed = proof;
        // A separate lease for each row keeps a changed counter from leaking into the next one.
        // The reservation and channel are still shared through their pointers.
        ControlledTradeLease held(lease->identity, lease->reservation, lease->saveCounter, lease->channel,
            lease->boundary, lease->anchors);
        row.change(changed, held);
        EXPECT_EQ(proofFailure([&] { validProof(changed, held, *handoff()); }), Case::invalidSaveProof);
    }
}

TEST_F(ControlledSaveProofTest, TheCounterAfterTheLastOneIsZero)
{
    const auto bytes = savefixtures::gameSave(
        fixtures::fireRed(), 0, proof.image.lineage, 0, [&](testsupport::Gen3SaveImage& image) {
            image.setPayload(0, 1, 52, std::vector<std::uint8_t> { 2, 0, 0, 0 });
            image.setPayload(0, 1, 56, savedParty(proof.image).bytes());
        });
    proof.image = validated(bytes);
    // The successor is computed in 32 bits: 0xFFFFFFFF + 1 wraps to 0, the counter of the save
    // built above. A plain "greater than" comparison would refuse it.
    lease->saveCounter = 0xFFFFFFFF;
    EXPECT_TRUE(validProof(proof, *lease, *handoff()));
}

TEST_F(ControlledSaveProofTest, RefusesASaveOfAnotherGameOrParty)
{
    auto otherLineage = std::make_shared<ControlledTradeLease>(
        pryltrade::TradeDeliveryIdentity(lease->identity.romSHA1(), "01020304", { 3 }, generation),
        lease->reservation, heldCounter, lease->channel, lease->boundary, lease->anchors);
    EXPECT_EQ(proofFailure([&] { validProof(proof, *otherLineage, *handoff()); }), Case::invalidSaveProof);

    // The bytes are untouched and only the recorded digest is wrong, so validProof cannot be
    // relying on the party and counters alone.
    auto tampered = proof;
    tampered.image.digest = std::string(64, 'f');
    EXPECT_EQ(proofFailure([&] { validProof(tampered, *lease, *handoff()); }), Case::invalidSaveProof);

    auto party = savedParty(proof.image);
    auto bytes = party.bytes();
    // Flips one bit in the last of the 600 party bytes, so a comparison that stops short would
    // miss it. The second variant keeps the bytes and changes only the count, from 2 to 3.
    bytes[599] ^= 1;
    const std::vector<pryltrade::TradePartyImage> others {
        pryltrade::TradePartyImage(bytes, party.countByte()), pryltrade::TradePartyImage(party.bytes(), 3)
    };
    for (const auto& other : others) {
        const auto expecting
            = ControlledSaveHandoff::create(lease->identity, other, std::nullopt, firstFrame);
        EXPECT_EQ(proofFailure([&] { validProof(proof, *lease, *expecting); }), Case::invalidSaveProof);
    }
}

TEST_F(ControlledSaveProofTest, TradeEvolutionPatchesMustStandInTheSavedBlocks)
{
    // Block 1 is sections 1 to 4 joined: offset 3,978 is byte 10 of section 2.
    const auto sectionOne = static_cast<std::int64_t>(fixtures::fireRed().payloadLengths()[1]);
    const pryltrade::TradeEvolutionSavePatch flag(1, sectionOne + 10, { 0x00 }, { 0x40 }, std::nullopt);
    const pryltrade::TradeEvolutionSavePatch seen(2, 40, { 0x00 }, { 0x08 }, std::nullopt);
    const pryltrade::TradeEvolutionSavePatch statistic(1, 100, { 1, 0, 0, 0 }, { 2, 0, 0, 0 }, 0x11111111);
    constexpr std::uint32_t saveKey = 0x55667788;
    // The patch was recorded under key 0x11111111, while this save uses 0x55667788. Rebasing gives
    // the bytes the same statistic has under the save's key, and those are what must stand in the
    // block.
    const auto keyed = statistic.rebased(saveKey).after();
    resave([&](testsupport::Gen3SaveImage& image) {
        image.setPayload(0, 2, 10, std::vector<std::uint8_t> { 0x40 });
        // Block 2 is section 0, so the patch at block offset 40 lands on the same offset in the
        // section.
        image.setPayload(0, 0, 40, std::vector<std::uint8_t> { 0x08 });
        // The save's own key, 0x55667788 in little-endian order. It has to be in the save because
        // the statistic is checked against this key and not the one in the patch.
        image.setPayload(0, 0, 3872, std::vector<std::uint8_t> { 0x88, 0x77, 0x66, 0x55 });
        // Offset 100 lies inside the party, which starts at 56, so this changes party bytes 44 to
        // 47. The party check still passes because handoff() reads its expectation from the
        // resaved image.
        image.setPayload(0, 1, 100, keyed);
    });
    EXPECT_TRUE(validProof(proof, *lease, *handoff(planWith({ flag, seen, statistic }))));

    // Offset 41 was never written with 0x08. One absent patch is enough to refuse the save
    // although the flag beside it is present.
    const pryltrade::TradeEvolutionSavePatch missing(2, 41, { 0x00 }, { 0x08 }, std::nullopt);
    EXPECT_EQ(proofFailure([&] {
        validProof(proof, *lease, *handoff(planWith({ flag, missing })));
    }),
        Case::invalidSaveProof);
    // The statistic as another key stores it is not this save's.
    const pryltrade::TradeEvolutionSavePatch otherKey(1, 100, { 1, 0, 0, 0 }, { 2, 0, 0, 0 }, 0x22222222);
    resave([&](testsupport::Gen3SaveImage& image) {
        image.setPayload(0, 0, 3872, std::vector<std::uint8_t> { 0x88, 0x77, 0x66, 0x55 });
        // Stores the bytes exactly as the patch lists them, under 0x22222222, in a save keyed
        // 0x55667788. A raw byte comparison would accept this; rebasing to the save's key first
        // makes it fail.
        image.setPayload(0, 1, 100, otherKey.after());
    });
    EXPECT_EQ(proofFailure([&] { validProof(proof, *lease, *handoff(planWith({ otherKey }))); }),
        Case::invalidSaveProof);
}

TEST_F(ControlledSaveProofTest, APlanWithoutPatchesIsProvenByThePartyAlone)
{
    EXPECT_TRUE(validProof(proof, *lease, *handoff(planWith({}))));
}

TEST(ControlledNeutralBatch, ExpectsTheBoundarysBytesAtEveryAnchorInOrder)
{
    ControlledGame held;
    auto lease = held.lease();
    const auto& profile = held.game.profile;
    // The 0xEE values are placeholders that differ from what the batch must expect. An anchor
    // contributes its address and length, here 1 and 4 bytes, and the values come from the
    // boundary.
    lease->anchors = { prylcore::RAMExpectation(profile.party.count, { 0xEE }),
        prylcore::RAMExpectation(profile.party.party, std::vector<std::uint8_t>(4, 0xEE)) };
    // Changes the game's memory after the lease was made. The expectations must still hold the
    // boundary's bytes, so that a game that has moved on does not match the batch.
    held.game.memory.byte(profile.party.count, 5);

    const auto batch = neutral(*lease, 8);
    EXPECT_EQ(batch.expectedFrameSequence(), lease->boundary.frameSequence);
    ASSERT_EQ(batch.expectations().size(), 2u);
    EXPECT_EQ(batch.expectations()[0],
        prylcore::RAMExpectation(
            profile.party.count, lease->boundary.memory.readBytes(profile.party.count, 1)));
    EXPECT_EQ(batch.expectations()[1],
        prylcore::RAMExpectation(
            profile.party.party, lease->boundary.memory.readBytes(profile.party.party, 4)));
    EXPECT_EQ(batch.script().totalFrames(), 8u);
    EXPECT_EQ(batch.script().steps().front().keys(), prylcore::GBAKeys {});

    // The frame count runs from 1 to 8: the batch above uses the upper limit, and 9 and 0 fall
    // just outside.
    EXPECT_THROW(neutral(*lease, 9), prylcore::CommandValidationError);
    EXPECT_THROW(neutral(*lease, 0), prylcore::CommandValidationError);
    // The session runs no batch without guards.
    lease->anchors.clear();
    // One frame is a valid length, so this refusal comes from the empty anchors, and it has a
    // different exception type from a bad length.
    EXPECT_THROW(neutral(*lease, 1), prylruntime::InputReservationError);
}

} // namespace
} // namespace prylsavecoordinator::controlledtests
