/*
 * Shows that the ports made from an emulator session can still capture its memory under a
 * reservation once the test has dropped its own pointer to that session.
 */
#include "SaveHubGameFixture.hpp"

#include "PrylSaveCoordinator/regional/RegionalPolicySession.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using RegionalPolicySessionTest = SaveHubGameTest;

// The ports reach the running game they were made of, and keep its session for as long as they live.
TEST_F(RegionalPolicySessionTest, ReachesTheRunningGameAndKeepsItsSession)
{
    const prylsavecoordinator::RegionalPolicySession ports
        = prylsavecoordinator::RegionalPolicySession::of(session);
    // A weak pointer watches the session without keeping it alive, so it can't itself make the
    // expiry check pass.
    const std::weak_ptr<prylruntime::EmulatorSession> kept = session;
    const auto reservation = testsupport::runTask(session->reserveInput(game.generation, rom()));
    const prylruntime::EmulatorCartridgeIdentity running = testsupport::runTask(session->cartridgeIdentity());
    session.reset();

    const prylruntime::ReservedEmulatorSnapshot snapshot
        = testsupport::runTask(ports.captureReservedMemory(reservation));
    EXPECT_EQ(snapshot.generation, game.generation);
    EXPECT_EQ(snapshot.romID, rom());
    // The frame was read before the capture, so the snapshot may be at that frame or later.
    EXPECT_GE(snapshot.frameSequence, running.lastFrameSequence.value_or(0));
    EXPECT_FALSE(ports.pendingBatterySave());
    EXPECT_FALSE(kept.expired());
    testsupport::runTask(kept.lock()->releaseInputReservation(reservation));
}

} // namespace
} // namespace savehubtests
