/*
 * Builds a trade that has been delivered and collected, together with a SaveReconciliation ready
 * to resume from it. SetUp recovers the session, completes it through the coordinator and derives
 * the lease and battery digest from the settlement, so those steps depend on their order. The
 * ports log their name in `waits`, run the `during` hook and then ask the journal or the clients,
 * which lets a test change the world in the middle of a wait. Tests alter the public state of the
 * fixture and then call resume() or refused().
 */
#pragma once

#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"
#include "PrylSaveCoordinator/tests/TradeDeliveryFixture.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace prylsavecoordinator::collectedfixtures {

// Gary's committed trade delivered and collected against the fake, his game still held under a lease at
// the frame its battery save settled, and a reconciliation whose ports read his real trade journal and ask
// his real ledger and save clients.
class CollectedTradeTest : public deliveryfixtures::TradeDeliveryTest {
protected:
    using State = SaveReconciliation::State;
    using Reason = SaveReconciliationError::Case;

    void SetUp() override
    {
        // The base class has to run first, because recovered() and the coordinator used below come
        // from its set-up.
        TradeDeliveryTest::SetUp();
        session = recovered();
        settlement = testsupport::runTask(coordinator->complete(*session));
        // Needs the settlement: heldAt() reads the identity and the receipt's counter from it. The
        // frame is the one at which the battery save completed, so the snapshot and the save
        // agree.
        lease = heldAt(settlement->completion->battery.completed.frameSequence);
        battery = settlement->completion->battery.stored.image.digest();
        reconciliation = std::make_unique<SaveReconciliation>(reconciliationPorts());
        // Set after construction, so `told` holds only the changes reported from here on, in
        // order.
        reconciliation->onChange = [this](const State& state) { told.push_back(state); };
    }

    // The running game held on the delivered save, its boundary snapshot taken at `frame`.
    std::shared_ptr<ControlledTradeLease> heldAt(std::uint64_t frame) const
    {
        const pryltrade::TradeDeliveryIdentity& identity = settlement->completion->identity;
        // The generation and ROM of the delivery identity are used for the reservation, the
        // observation and the snapshot alike, so all parts of the lease speak of the same loaded
        // game.
        const std::uint64_t generation = identity.nativeGeneration();
        const std::string& rom = identity.romSHA1();
        return std::make_shared<ControlledTradeLease>(identity,
            std::make_shared<prylruntime::EmulatorInputReservation>(generation, rom),
            settlement->receipt.counter,
            std::make_shared<prylruntime::NativeFrameObservation>(generation, rom),
            prylruntime::ReservedEmulatorSnapshot { generation, rom, frame, static_cast<std::uint32_t>(frame),
                { std::vector<std::uint8_t>(0x40000), std::vector<std::uint8_t>(0x8000), nullptr, {} } },
            std::vector<prylcore::RAMExpectation> {});
    }

    ReconciledSaveSession resume() { return resume(*settlement, *session); }
    ReconciledSaveSession resume(const TradeDeliverySettlement& delivered, const RecoveredTradeSession& trade)
    {
        // Runs the coroutine to its end before returning, and an exception thrown inside it comes
        // out here. The lease is always the fixture's, so a test that needs another one replaces
        // the member first.
        return testsupport::runTask(reconciliation->resumeCollectedTrade(delivered, trade, lease));
    }
    // The case of the reconciliation error the resumption threw; none when it returned.
    std::optional<Reason> refused() { return refused(*settlement, *session); }
    std::optional<Reason> refused(
        const TradeDeliverySettlement& delivered, const RecoveredTradeSession& trade)
    {
        // The resumed session is dropped, because only the refusal matters here.
        return fixtures::refusal<SaveReconciliationError>([&] { resume(delivered, trade); });
    }
    std::string heldMessage() const
    {
        const auto* held = std::get_if<State::Held>(&reconciliation->state().value);
        // The fallback text makes a failed comparison show that the state was not held at all,
        // rather than held with a different message.
        return held ? held->message : "(not held)";
    }

    // The lambdas capture `this` and read the members at the time of the call, so a test can
    // change world, battery, others or the alter hooks after SetUp and the next call sees it.
    SaveReconciliationPorts reconciliationPorts()
    {
        SaveReconciliationPorts ports;
        // This port and the next answer at once and are not logged, so an empty `waits` does not
        // rule out that they were read.
        ports.currentAccount = [this] { return world.account; };
        ports.currentPresence = [this] { return world.presence; };
        ports.identity = [this]() -> QCoro::Task<SaveReconciliationSelection> {
            // The wait comes before the check, so a `during` hook can stop or swap the running
            // cartridge and the answer reflects the change.
            co_await waited("identity");
            if (!world.running)
                throw std::runtime_error("No cartridge runs.");
            co_return SaveReconciliationSelection(*world.running);
        };
        ports.loadTradeJournal = [this](pryltradestorage::TradeJournalScope scope)
            -> QCoro::Task<std::optional<pryltradestorage::TradeJournalSnapshot>> {
            co_await waited("loadTradeJournal");
            co_return gary.journal->load(scope, std::nullopt);
        };
        ports.inspectJournal = [this]() -> QCoro::Task<std::vector<pryltradestorage::TradeJournalSnapshot>> {
            co_await waited("inspectJournal");
            std::vector<pryltradestorage::TradeJournalSnapshot> open = gary.journal->inspectActiveRecovery();
            // The extra reservations are added to the answer alone; the journal itself is not
            // touched.
            open.insert(open.end(), others.begin(), others.end());
            co_return open;
        };
        ports.trade = [this](pryltrade::ServiceLedgerTradeAction action)
            -> QCoro::Task<pryltrade::ServiceLedgerTradeReply> {
            co_await waited("trade");
            pryltrade::ServiceLedgerTradeReply reply
                = co_await sendLedgerTradeAction(gary.client, std::move(action));
            // The ledger has already handled the action at this point. The hook changes only what
            // the reconciliation gets to see.
            alterWork(reply);
            co_return reply;
        };
        ports.batteryDigest = [this](std::string) -> QCoro::Task<std::optional<std::string>> {
            co_await waited("batteryDigest");
            // Ignores the argument and returns the fixture's value, which a test can replace or
            // reset to stand for a different or absent battery.
            co_return std::optional<std::string>(battery);
        };
        ports.save = [this](pryltrade::ServiceSaveAction action) -> QCoro::Task<pryltrade::ServiceSaveReply> {
            co_await waited("save");
            pryltrade::ServiceSaveReply reply = co_await sendSaveAction(gary.saves, std::move(action));
            alterSession(reply);
            co_return reply;
        };
        // Nothing of this operation writes, restores or connects.
        ports.reconcilePendingSave
            = [](std::string) -> QCoro::Task<> { throw std::logic_error("unused port"); };
        // With no co_await or co_return in its body this is a plain function, so it throws at the
        // call and not when the task is awaited. The same holds for the other unused ports.
        ports.restore = [](auto, auto, auto) -> QCoro::Task<prylruntime::AuthoritativeRestoreReceipt> {
            throw std::logic_error("unused port");
        };
        ports.rebind
            = [](prylruntime::AuthoritativeRestoreReceipt, SaveReconciliationPorts::Bytes) -> QCoro::Task<> {
            throw std::logic_error("unused port");
        };
        ports.connectPresence
            = [](SaveReconciliationSelection) -> QCoro::Task<prylservices::ServicePresenceContext> {
            throw std::logic_error("unused port");
        };
        // Logged directly, without running `during`, because this port is synchronous.
        ports.resetTransports = [this] { waits.push_back("resetTransports"); };
        return ports;
    }

    // Set up before every test; optional only because neither has an empty value.
    std::optional<RecoveredTradeSession> session;
    std::optional<TradeDeliverySettlement> settlement;
    std::shared_ptr<ControlledTradeLease> lease;
    // Starts as the digest of the battery image stored with the completion.
    std::optional<std::string> battery;
    std::unique_ptr<SaveReconciliation> reconciliation;
    std::vector<State> told;
    // The waits the operation went through, in order, and what runs inside each.
    std::vector<std::string> waits;
    // Receives the port's name, so a test can act during one particular wait. The default finishes
    // at once.
    std::function<QCoro::Task<>(const std::string&)> during
        = [](const std::string&) -> QCoro::Task<> { co_return; };
    // Reservations of other scopes still open in the journal.
    std::vector<pryltradestorage::TradeJournalSnapshot> others;
    // Called on each ledger reply before it is handed over; the default leaves the reply alone.
    // alterSession does the same for save replies.
    std::function<void(pryltrade::ServiceLedgerTradeReply&)> alterWork = [](auto&) {};
    std::function<void(pryltrade::ServiceSaveReply&)> alterSession = [](auto&) {};

private:
    // Takes the name by value, so the coroutine owns it while suspended and the reference given to
    // `during` stays valid until that task ends.
    QCoro::Task<> waited(std::string port)
    {
        // Logged before the hook runs, so the hook already finds its own port last in the list.
        waits.push_back(port);
        co_await during(port);
    }
};

} // namespace prylsavecoordinator::collectedfixtures
