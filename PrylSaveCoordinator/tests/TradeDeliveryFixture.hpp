#pragma once

#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylsavecoordinator::deliveryfixtures {

// The delivery coordinator with its guarded steps opened to the tests.
class Probe : public TradeDeliveryCoordinator {
public:
    using TradeDeliveryCoordinator::current;
    using TradeDeliveryCoordinator::DeliveryPlanProgress;
    using TradeDeliveryCoordinator::localReceipt;
    using TradeDeliveryCoordinator::owns;
    using TradeDeliveryCoordinator::persist;
    using TradeDeliveryCoordinator::seal;
    using TradeDeliveryCoordinator::sealing;
    using TradeDeliveryCoordinator::TradeDeliveryCoordinator;
    using TradeDeliveryCoordinator::transition;

    // Starts an operation of the test's own: the coordinator's next epoch under `cancellation`.
    std::uint64_t admit(std::stop_token cancellation = {})
    {
        m_cancellation = std::move(cancellation);
        return ++m_epoch;
    }
};

// The plan the real planner makes for the recovered trade on its journal's baseline party, for the game
// running on `cartridgeToken`.
pryltrade::TradeDeliveryPlan deliveryPlan(
    const RecoveredTradeSession& session, const prylcore::Uuid& cartridgeToken);
// The game of the FireRed save `baseline` saved with `plan`'s party one save later (or with `counter`),
// proven and committed.
ControlledSaveCompletion plannedCompletion(const pryltrade::TradeDeliveryPlan& plan,
    const std::vector<std::uint8_t>& baseline, std::optional<std::uint32_t> counter = std::nullopt);

// One trading player of the fake with its own journal, a request coordinator over the real ledger client,
// and the real save client.
struct Trader {
    fixtures::BaselineInputs inputs;
    std::optional<TradeRequestBaseline> baseline;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> client;
    std::shared_ptr<prylservices::ServiceSaveClient> saves;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<pryltradestorage::TradeJournal> journal;
    std::unique_ptr<TradeRequestCoordinator> requests;

    const std::string& player() const { return inputs.account.playerID; }
};

// What the delivery ports saw and how they answer. `deliver` is the gameplay double: it plans the party
// with the real planner, awaits the seal and returns the game's proven save of the planned party.
struct DeliveryWorld {
    std::vector<std::string> calls;
    std::vector<pryltrade::ServiceLedgerTradeAction> sent;
    std::vector<std::optional<std::string>> sessions;
    std::optional<SaveReconciliationSelection> running;
    std::optional<SaveReconciliationAccount> account;
    std::optional<prylservices::ServicePresenceContext> presence;
    // Run inside the ports' waits: before the ledger request is sent, and during the identity read.
    std::function<void(const pryltrade::ServiceLedgerTradeAction&)> beforeSend = [](const auto&) {};
    std::function<void()> duringIdentity = [] {};
    // Changes a ledger reply before the coordinator sees it.
    std::function<void(pryltrade::ServiceLedgerTradeReply&)> alterReply = [](auto&) {};
    // The gameplay double's steps; each may be replaced by a test.
    std::function<QCoro::Task<ControlledSaveCompletion>(RecoveredTradeSession, TradeDeliveryPlanSeal)>
        deliver;
    int operationIDs = 0;
};

// Two players of the fake with a trade committed between them: ash asked for gary's second Pokémon
// against its own first, and gary accepted. Gary's journal holds the committed reservation.
class TradeDeliveryTest : public fakeservice::JoinedPlayerTest {
protected:
    void SetUp() override;

    // Gary's trade as recovery hands it over: the stage's save restored on the running cartridge.
    RecoveredTradeSession recovered() const;
    // Gary's running game held on its baseline save, paused at frame 50.
    std::shared_ptr<ControlledTradeLease> liveLease() const;
    // The recovered trade with the game held live under `lease` instead of restored.
    RecoveredTradeSession heldLive(std::shared_ptr<ControlledTradeLease> lease) const;
    // The plan the real planner makes for the recovered trade on gary's baseline party.
    pryltrade::TradeDeliveryPlan plan(const RecoveredTradeSession& session) const;
    // Gary's game saved with `plan`'s party one save after its baseline (or with `counter`), proven and
    // committed.
    ControlledSaveCompletion completion(
        const pryltrade::TradeDeliveryPlan& plan, std::optional<std::uint32_t> counter = std::nullopt) const;
    // The session after gary's cartridge was loaded again: the same trade on the next native generation.
    RecoveredTradeSession reloaded(RecoveredTradeSession session);
    // What the gameplay double does by default: plan, seal, return the save of the plan.
    QCoro::Task<ControlledSaveCompletion> play(RecoveredTradeSession session, TradeDeliveryPlanSeal seal);

    TradeDeliveryPorts ports();
    std::optional<pryltradestorage::TradeJournalSnapshot> latest() const
    {
        return gary.journal->load(commit->journal.scope, std::nullopt);
    }
    // The case of the TradeDeliveryError the call threw; none when it returned.
    template <typename Call> static std::optional<TradeDeliveryError::Case> refusal(Call&& call)
    {
        return fixtures::refusal<TradeDeliveryError>(std::forward<Call>(call));
    }

    static constexpr const char* origin = "https://trade.example.net";
    static constexpr const char* prefix = "/api/v3";
    Trader ash;
    Trader gary;
    std::optional<TradeRequestCommit> commit;
    DeliveryWorld world;
    std::unique_ptr<Probe> coordinator;

private:
    void join(Trader& trader, const std::string& login, std::uint64_t seed, std::uint16_t firstSpecies);
    TradeRequestPorts requestPorts(Trader& trader);
    // The restore binding of a committed trade on its baseline save.
    prylruntime::AuthoritativeTradeRecovery binding() const;
};

} // namespace prylsavecoordinator::deliveryfixtures
