#include "ControlledHostFixture.hpp"

#include "Platform/Digest.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator::controlledtests {
namespace {

using Case = ControlledGameplayError::Case;

// The held game checked against the service's copy of the save its cartridge holds.
struct HeldLiveRun {
    std::optional<Case> validationFailure()
    {
        try {
            testsupport::runTask(
                gameplay->validateLiveBaseline(lease, receipt, host.cartridgeSave, account, presence));
        } catch (const ControlledGameplayError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    ControlledHost host;
    std::shared_ptr<ControlledTradeGameplay> gameplay = host.driver();
    ControlledTradeGameplay::Lease lease = host.prepare(*gameplay);
    SaveReconciliationAccount account { 3, "player-1", "https://service.example", "/" };
    pryltrade::ServiceSaveReceipt receipt { { "account-1", "player-1", lease->identity.romSHA1(),
                                                std::string(32, 'b'), lease->identity.lineage() },
        5, platform::sha256Hex(host.cartridgeSave), TradeGame::initialCounter, std::string(32, '5'),
        pryltrade::ServiceSavePurpose::onlineCheckpoint, std::nullopt, 4, std::string(64, 'c') };
    prylservices::ServicePresenceContext presence { lease->identity.romSHA1(), TradeGame::generation, 2,
        prylservices::PresenceContext { 9, lease->identity.romSHA1(), "player-1", 3 } };
};

class ControlledLiveBaselineTest : public testing::Test, protected HeldLiveRun { };

TEST(ControlledLiveBaselineRefusals, RefusesAReceiptOrPresenceOfAnotherGameOrPlayer)
{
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
    host.onCapture = [this] { host.runFrame(prylruntime::NativeFrameProgression::reserved); };
    EXPECT_EQ(validationFailure(), Case::changedBoundary);
    EXPECT_FALSE(gameplay->preparedLive());
}

} // namespace
} // namespace prylsavecoordinator::controlledtests
