#pragma once

#include "SaveHubGameFixture.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"

#include <QCoroTimer>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace savehubtests {

// The save hub of the running direct-save game whose presence connects for the cartridge the hub names,
// with an identity port the test may hold, and every status line the hub shows.
class SaveHubPlaybackTest : public SaveHubGameTest {
protected:
    SaveHubPlaybackTest() { presenceROMs = { rom() }; }

    void SetUp() override
    {
        SaveHubGameTest::SetUp();
        // As the player model does, the service hub hears of every presence change.
        services->presence()->onChange = [this](const prylservices::ServicePresenceSnapshot& snapshot) {
            services->presenceChanged(snapshot);
        };
        hub = makeHub(playbackPorts());
        hub->onStatus = [this](const std::string& status) { statuses.push_back(status); };
    }

    prylsavecoordinator::SaveTradeCoordinatorPorts playbackPorts()
    {
        prylsavecoordinator::SaveTradeCoordinatorPorts made = ports();
        made.identity = [this]() -> QCoro::Task<prylsavecoordinator::SaveReconciliationSelection> {
            ++identities;
            while (holdingIdentity)
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            // A reconciliation reloads the game with the service's save under a new generation.
            const std::uint64_t generation = (co_await session->cartridgeIdentity()).generation;
            co_return prylsavecoordinator::SaveReconciliationSelection { game.token, game.romSHA1,
                generation };
        };
        made.rebind = [](prylruntime::AuthoritativeRestoreReceipt, Bytes) -> QCoro::Task<> { co_return; };
        made.connect = [this](prylsavecoordinator::SaveReconciliationSelection selection) -> QCoro::Task<> {
            services->presence()->setGame(selection.romSHA1, selection.generation);
            co_return;
        };
        return made;
    }

    // A game-start preparation started now; its answer lands in `answer`.
    static QCoro::Task<> prepare(
        std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> on, std::optional<bool>& answer)
    {
        answer = co_await on->prepareForPlayback();
    }

    // A trade reserved on the device whose request never reached the service: the process ended between
    // the journal's record and the send.
    pryltradestorage::TradeJournalSnapshot reserveInterruptedTrade()
    {
        prylsavecoordinator::fixtures::BaselineInputs inputs;
        inputs.account = player;
        inputs.head.scope.accountID = head.scope.accountID;
        inputs.head.scope.playerID = player.playerID;
        inputs.session->account = player;
        inputs.session->head = inputs.head;
        const prylsavecoordinator::TradeRequestBaseline baseline = inputs.make();
        return tradeJournal().reserve(baseline.scope(), platform::randomUuid(),
            pryltradestorage::TradeJournalIntent::request("player-2", 1),
            baseline.journalBaseline(baseline.mon(0)), std::nullopt);
    }

    // The hub's trade journal, opened as a second process would.
    pryltradestorage::TradeJournal tradeJournal() const
    {
        return pryltradestorage::TradeJournal(
            QUrl::fromLocalFile(QString::fromStdString((support.path() / "Tellurim" / "Trades").string()))
                .toString()
                .toStdString());
    }

    bool holdingIdentity = false;
    int identities = 0;
    std::vector<std::string> statuses;
};

} // namespace savehubtests
