/*
 * Validates a held live game against the service save that its receipt names, and checks which
 * proof or refusal comes out. HeldLiveRun supplies matching host, lease, receipt and presence; a
 * test leaves them alone or disturbs something, then validates. A successful proof is returned and
 * also kept in gameplay->preparedLive(), which stays empty after a refusal. Refusing does not end
 * the hold: where the tests look, the state is still held and the reservation still active.
 */
#include "ControlledHostFixture.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator::controlledtests {
namespace {

using Case = ControlledGameplayError::Case;

class ControlledLiveBaselineTest : public testing::Test, protected HeldLiveRun { };

TEST_F(ControlledLiveBaselineTest, ProvesThePausedGameToBeTheServiceSaveAndHoldsTheProof)
{
    const auto held = validate();

    ASSERT_TRUE(held);
    EXPECT_EQ(gameplay->preparedLive(), held);
    EXPECT_TRUE(held->owns(*lease));
    EXPECT_EQ(held->receipt(), receipt);
    EXPECT_EQ(held->account(), account);
    const auto& validation = held->validation();
    // The proof, the lease boundary and the host's current frame share one sequence number, so no
    // frame ran between taking the hold and proving it.
    EXPECT_EQ(validation.frameSequence, lease->boundary.frameSequence);
    EXPECT_EQ(validation.frameSequence, host.held.game.sequence);
    EXPECT_EQ(validation.saveCounter, TradeGame::initialCounter);
    EXPECT_EQ(validation.baselineDigest, receipt.digest);
    EXPECT_EQ(validation.party.countByte(), 2);
    const auto memory = host.held.game.memory.snapshot();
    // The digest covers EWRAM followed directly by IWRAM as one byte string; the order matters to
    // the hash.
    auto ram = memory.ewram();
    ram.insert(ram.end(), memory.iwram().begin(), memory.iwram().end());
    EXPECT_EQ(validation.liveRAMDigest, platform::sha256Hex(ram));
    EXPECT_NO_THROW(held->requireHeld());
    EXPECT_EQ(gameplay->state(), State::held);
    EXPECT_TRUE(lease->reservation->isActive());

    const auto again = validate();
    EXPECT_NE(again, held);
    EXPECT_EQ(gameplay->preparedLive(), again) << "a later proof replaces the held one";
}

TEST(ControlledLiveBaselineRefusals, RefusesAServiceSaveTheLiveGameIsNot)
{
    const struct {
        const char* name;
        std::function<void(testsupport::Gen3SaveImage&)> edit;
        prylfeatures::FireRedLiveSaveError::Case refusal;
    } cases[] = {
        { "block 1 differs",
            [](auto& image) { image.setPayload(0, 2, 3000, std::vector<std::uint8_t> { 0x5A }); },
            prylfeatures::FireRedLiveSaveError::Case::protectedStateChanged },
        { "the PC storage differs",
            [](auto& image) { image.setPayload(0, 7, 100, std::vector<std::uint8_t> { 0x5A }); },
            prylfeatures::FireRedLiveSaveError::Case::changedStorage },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HeldLiveRun fresh;
        // The edit goes in before the cartridge save is rebuilt, and the receipt then takes that
        // save's digest. Receipt and cartridge agree with each other, so what is left to refuse is
        // the difference from live memory.
        fresh.host.editSave = test.edit;
        fresh.host.cartridgeSave = fresh.host.saveBytes(TradeGame::initialCounter);
        fresh.receipt.digest = platform::sha256Hex(fresh.host.cartridgeSave);
        // These refusals arrive as FireRedLiveSaveError rather than as a ControlledGameplayError
        // case. An exception of another type leaves the loop and fails the test.
        try {
            fresh.validate();
            ADD_FAILURE() << "the live game was proven to be another save";
        } catch (const prylfeatures::FireRedLiveSaveError& error) {
            EXPECT_EQ(error.errorCase(), test.refusal);
        }
        EXPECT_FALSE(fresh.gameplay->preparedLive());
        EXPECT_EQ(fresh.gameplay->state(), State::held);
    }
}

TEST(ControlledLiveBaselineRefusals, RefusesAReceiptOrPresenceOfAnotherGameOrPlayer)
{
    // Each row spoils one part of a matching run, and they all end in the same case,
    // changedIdentity, so a caller cannot tell from the case which part differed.
    const struct {
        const char* name;
        std::function<void(HeldLiveRun&)> change;
    } cases[] = {
        { "another lineage", [](auto& test) { test.receipt.scope.lineage = "00000000"; } },
        { "another player", [](auto& test) { test.receipt.scope.playerID = "player-2"; } },
        { "another save counter", [](auto& test) { test.receipt.counter += 1; } },
        { "a presence of another load", [](auto& test) { test.presence.emulationGeneration += 1; } },
        { "a presence session of an older credential",
            [](auto& test) { test.presence.session.credentialRevision = 2; } },
        { "a battery save waiting",
            [](auto& test) { test.host.pending = test.host.batterySave(test.host.cartridgeSave, 1); } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HeldLiveRun fresh;
        test.change(fresh);
        EXPECT_EQ(fresh.validationFailure(), Case::changedIdentity);
        EXPECT_FALSE(fresh.gameplay->preparedLive());
        EXPECT_EQ(fresh.gameplay->state(), State::held);
        EXPECT_TRUE(fresh.lease->reservation->isActive());
    }
}

TEST_F(ControlledLiveBaselineTest, RefusesACartridgeStillWritingItsSave)
{
    host.flashBusy = true;
    EXPECT_EQ(validationFailure(), Case::unprovenBattery);
    EXPECT_FALSE(gameplay->preparedLive());
    EXPECT_TRUE(lease->reservation->isActive());
}

TEST_F(ControlledLiveBaselineTest, RefusesAGameThatRanAFrameBetweenItsSaveAndItsSnapshot)
{
    // The hook advances the game by one frame during the capture, so the snapshot no longer
    // belongs to the frame at which the game was held.
    host.onCapture = [this] { host.runFrame(prylruntime::NativeFrameProgression::reserved); };
    EXPECT_EQ(validationFailure(), Case::changedBoundary);
    EXPECT_FALSE(gameplay->preparedLive());
}

} // namespace
} // namespace prylsavecoordinator::controlledtests
