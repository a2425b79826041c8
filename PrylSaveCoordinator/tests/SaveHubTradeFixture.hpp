#pragma once

#include "SaveHubPlaybackFixture.hpp"

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

#include <optional>
#include <string>

namespace savehubtests {

// The running direct-save game admitted online with its presence connected. The trade session the hub
// reads the game with is FireRed's description keyed to this cartridge, which finds the test cartridge
// not ready for a trade; `canTrade` keeps the real answer: the cartridge cannot trade at all.
class SaveHubTradeTest : public SaveHubPlaybackTest {
protected:
    void SetUp() override
    {
        SaveHubPlaybackTest::SetUp();
        prylsavecoordinator::SaveTradeCoordinatorPorts made = playbackPorts();
        made.romData
            = [](prylsavecoordinator::SaveReconciliationSelection) { return testprofile::cartridgeROM(); };
        made.tradeSession = [this](Bytes rom) -> QCoro::Task<std::optional<prylfeatures::GameTradeSession>> {
            if (!canTrade)
                co_return co_await prylfeatures::GameTradeSession::prepare(std::move(rom));
            prylfeatures::GameProfile keyed = prylfeatures::GameProfile::fireRed();
            keyed.sha1 = SaveHubGameTest::rom();
            co_return prylfeatures::GameTradeSession(std::move(keyed), {});
        };
        made.canPrepareLocalTrade
            = [this](prylsavecoordinator::ReconciledSaveSession, std::string) { return hostAllows; };
        made.canClaimTradePreparation
            = [this](prylsavecoordinator::TradePreparationClaim, bool) { return hostAllows; };
        hub = makeHub(made);
        hub->onStatus = [this](const std::string& status) { statuses.push_back(status); };
        ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
        ASSERT_TRUE(hub->admission());
        base = *hub->admission();
        // The game start left the game paused; the trade reads it running.
        testsupport::runTask(session->resume());
        const std::uint64_t shown
            = testsupport::runTask(session->cartridgeIdentity()).lastFrameSequence.value_or(0);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return testsupport::runTask(session->cartridgeIdentity()).lastFrameSequence.value_or(0)
                >= shown + 2;
        }));
    }

    bool canTrade = true;
    bool hostAllows = true;
    prylsavecoordinator::ReconciledSaveSession base;
};

} // namespace savehubtests
