/*
 * Runs a reconciliation whose ports are lambdas over the fixture's own members, so a test steers
 * it by replacing a member. `SetUp` first gives the service's head, the disk store and the
 * emulator session their known states, and only then wires the reconciliation. Save actions go
 * through `send`, ledger actions through `trade` and battery replacements through `restore`; the
 * ports look these up when called, so an override made after `SetUp` still takes effect. What the
 * reconciliation did can be read from `told`, `rebound`, `connections` and the store.
 */
#pragma once

#include "SaveCoordinatorFixture.hpp"

#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace savecoordinatortests {

// The player enrolled with the direct-save test cartridge, which runs in a real emulator session over a
// battery store on disk, and a reconciliation wired as the hub wires it: the save and ledger clients on
// the service fake, the session's authoritative replacement, the store's digest and the ordinary upload
// recovery. The service's head is an upload on top of the enrolment, made by the same trainer; the device's
// own battery is a later save the service never saw.
class ReconciliationTest : public SaveCoordinatorTest {
protected:
    using State = prylsavecoordinator::SaveReconciliation::State;
    using Bytes = std::vector<std::uint8_t>;

    void SetUp() override
    {
        SaveCoordinatorTest::SetUp();
        serviceHead = enrolled;
        headImage = image(1);
        // Read only here, so `playedOnline` has to be changed before `SetUp` runs. When false, the
        // head stays the enrolment and `headImage` the image with counter 1.
        if (playedOnline) {
            const pryltrade::ServiceSaveIntent first = upload(enrolled, 2);
            serviceHead = reply<pryltrade::ServiceSaveReply::Accepted>(first.uploadAction(sessionID)).receipt;
            headImage = first.image();
        }
        ledger = prylservices::trade::ServiceLedgerTradeClient::create(account, http, clock);
        ledger->setActive(true);
        trade = [this](pryltrade::ServiceLedgerTradeAction action) {
            return prylsavecoordinator::sendLedgerTradeAction(ledger, std::move(action));
        };
        // The replacement is written to the same store that `batteryDigest` reads, so the digest
        // port sees a restored battery without further wiring.
        restore = [this](auto replacement, auto permit, auto expected) {
            return session->replaceAuthoritativeBattery(replacement, store, permit, expected);
        };
        // Counter 5 puts the device's battery ahead of the enrolled image with counter 1. `before`
        // takes the bytes that the commit returned and the session loads those same bytes, so the
        // disk and the running game start out equal.
        before
            = store.commit({ prylruntime::BatterySaveImage(rom, image(5), std::nullopt), 1, 0, std::nullopt })
                  .image.bytes();
        testsupport::runTask(session->load(testprofile::cartridgeROM(), before));
        // Read after the load, because the selection has to name the cartridge that now runs; a
        // generation taken earlier could differ from what the identity port reports.
        selection.generation = generation();
        presence.reset();
        reconciliation = makeReconciliation();
        // Zeroed last, so that a count read by a test covers nothing from the set-up.
        sent = 0;
    }

    std::string cartridgeROM() const override { return testprofile::romSHA1(); }
    Bytes image(std::uint32_t counter) const override
    {
        return savefixtures::gameSave(testprofile::saveProfile(), counter, trainer);
    }

    // Takes ports that a test has altered after `wiredPorts`. `onChange` is attached once the
    // object exists, so states set during construction are not in `told`; a second reconciliation
    // appends to the same list.
    std::unique_ptr<prylsavecoordinator::SaveReconciliation> makeReconciliation(
        prylsavecoordinator::SaveReconciliationPorts ports)
    {
        auto made = std::make_unique<prylsavecoordinator::SaveReconciliation>(std::move(ports));
        made->onChange = [this](const State& state) { told.push_back(state); };
        return made;
    }
    std::unique_ptr<prylsavecoordinator::SaveReconciliation> makeReconciliation()
    {
        return makeReconciliation(wiredPorts());
    }

    // The ports as the hub wires them, over the fixture's members.
    prylsavecoordinator::SaveReconciliationPorts wiredPorts()
    {
        using namespace prylsavecoordinator;
        SaveReconciliationPorts ports;
        // Answers with a copy, so a test may change `reservations` while an earlier answer is
        // still in use.
        ports.inspectJournal = [this]() -> QCoro::Task<std::vector<pryltradestorage::TradeJournalSnapshot>> {
            co_return std::vector(reservations);
        };
        // The result replaces `retained`, which `hasPendingOrdinarySave` reads later, so the two
        // ports depend on each other through that member.
        ports.reconcilePendingSave = [this](std::string accountID) -> QCoro::Task<> {
            retained = co_await recovery->resolve(
                pryltradestorage::OrdinarySaveOwner::make(accountID, origin, prefix), player, selection);
        };
        ports.save = [this](pryltrade::ServiceSaveAction action) { return send(std::move(action)); };
        ports.trade = [this](pryltrade::ServiceLedgerTradeAction action) { return trade(std::move(action)); };
        // The token comes from `selection` but the ROM and generation from the session. If the
        // session moves to another generation, the identity therefore stops matching `selection`
        // even though the token is still equal.
        ports.identity = [this]() -> QCoro::Task<SaveReconciliationSelection> {
            const prylruntime::EmulatorCartridgeIdentity running = co_await session->cartridgeIdentity();
            co_return SaveReconciliationSelection { selection.token, running.romSHA1, running.generation };
        };
        // Reads the battery on disk, not the one in the running game, and gives no digest when the
        // store has none for the ROM.
        ports.batteryDigest = [this](std::string romSHA1) -> QCoro::Task<std::optional<std::string>> {
            const std::optional<prylruntime::LoadedBatterySave> stored = store.load(romSHA1);
            co_return stored ? std::optional(stored->image.digest()) : std::nullopt;
        };
        ports.restore = [this](auto replacement, auto permit, auto expected) {
            return restore(std::move(replacement), std::move(permit), std::move(expected));
        };
        // Records the bytes only while the session still runs the generation named in the receipt.
        // Otherwise it throws and `rebound` stays as it was.
        ports.rebind
            = [this](prylruntime::AuthoritativeRestoreReceipt receipt, Bytes bytes) -> QCoro::Task<> {
            if ((co_await session->cartridgeIdentity()).generation != receipt.generation)
                throw SaveReconciliationError(SaveReconciliationError::Case::nativeIdentityChanged);
            rebound.push_back(std::move(bytes));
        };
        // The connection count also numbers the context: the first connection carries 1 in both
        // places, the second 2, so contexts of two connections differ even for the same game and
        // player. The answer is a copy, so a test can clear or replace `presence` to make the
        // current presence disagree with it.
        ports.connectPresence
            = [this](SaveReconciliationSelection game) -> QCoro::Task<prylservices::ServicePresenceContext> {
            ++connections;
            presence = prylservices::ServicePresenceContext { game.romSHA1, game.generation, connections,
                { connections, game.romSHA1, player.playerID, player.credentialRevision } };
            co_return prylservices::ServicePresenceContext(*presence);
        };
        ports.currentPresence = [this] { return presence; };
        ports.resetTransports = [this] {
            saves->resetConnection();
            ledger->resetConnection();
        };
        ports.currentAccount = [this] { return std::optional(player); };
        // A retained save counts as pending even when the journal's latest entry is settled, so
        // both sources have to be empty for the answer to be false.
        ports.hasPendingOrdinarySave = [this](std::string accountID) -> QCoro::Task<bool> {
            const std::optional<OrdinarySaveSnapshot> latest = co_await recovery->load(
                pryltradestorage::OrdinarySaveOwner::make(accountID, origin, prefix));
            co_return (latest && latest->isPending()) || retained.has_value();
        };
        return ports;
    }

    // Lets `change` alter the replies of the save service to the actions of kind `Action`.
    template <typename Action> void tamper(std::function<void(pryltrade::ServiceSaveReply&)> change)
    {
        // Replaces `send` as a whole, as `ahead` does: the last call wins and the two do not
        // stack.
        send = [this, change](
                   pryltrade::ServiceSaveAction action) -> QCoro::Task<pryltrade::ServiceSaveReply> {
            ++sent;
            // Decided before the action is moved into the call; afterwards its value can no longer
            // be relied on.
            const bool matches = std::holds_alternative<Action>(action.value);
            pryltrade::ServiceSaveReply answer
                = co_await prylsavecoordinator::sendSaveAction(saves, std::move(action));
            // The service has already handled the action by now, so only the reply is altered and
            // the service's own state stays as it was.
            if (matches)
                change(answer);
            co_return answer;
        };
    }

    // Runs `before` when the save service is asked for an action of kind `Action`, then sends it.
    template <typename Action> void ahead(std::function<QCoro::Task<>()> before)
    {
        // The parameter `before` hides the member of the same name and is captured by value. It
        // runs for every matching action, not just the first, and if it throws, the action is
        // counted but not sent.
        send = [this, before](
                   pryltrade::ServiceSaveAction action) -> QCoro::Task<pryltrade::ServiceSaveReply> {
            ++sent;
            if (std::holds_alternative<Action>(action.value))
                co_await before();
            co_return co_await prylsavecoordinator::sendSaveAction(saves, std::move(action));
        };
    }

    std::uint64_t generation() { return testsupport::runTask(session->cartridgeIdentity()).generation; }
    // Reads the disk, and throws when the store holds no save for `rom`.
    Bytes battery() { return store.load(rom).value().image.bytes(); }

    prylsavecoordinator::ReconciledSaveSession reconcile()
    {
        return testsupport::runTask(reconciliation->reconcile(selection, player));
    }

    // The error a reconciliation of `selection` fails with; none when it succeeds.
    template <typename Error> std::optional<Error> failure()
    {
        // Only `Error` is caught; an exception of another type leaves the function and fails the
        // test instead of passing as "none".
        try {
            reconcile();
        } catch (const Error& error) {
            return error;
        }
        return std::nullopt;
    }

    std::string heldMessage() const
    {
        // A state other than `Held` gives a fixed text, so a comparison fails with something
        // readable instead of following a null pointer.
        const auto* held = std::get_if<State::Held>(&reconciliation->state().value);
        return held ? held->message : "(not held)";
    }

    // Whether the service's head is an upload on top of the enrolment rather than the enrolment itself.
    bool playedOnline = true;
    static constexpr const char* reconnect = "Save synchronization is incomplete. Reconnect to try again.";
    // Used whenever `image` is called: a change affects images made afterwards, while those
    // already made keep the old trainer.
    std::uint32_t trainer = 0x2a5c71e3;
    pryltrade::ServiceSaveReceipt serviceHead;
    Bytes headImage;
    Bytes before;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> ledger;
    std::function<QCoro::Task<pryltrade::ServiceLedgerTradeReply>(pryltrade::ServiceLedgerTradeAction)> trade;
    std::function<QCoro::Task<prylruntime::AuthoritativeRestoreReceipt>(
        std::shared_ptr<const prylruntime::AuthoritativeBatteryReplacement>,
        std::shared_ptr<prylruntime::AuthoritativeRestorePermit>, std::optional<std::string>)>
        restore;
    std::unique_ptr<prylruntime::EmulatorSession> session = std::make_unique<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    // `folder` belongs to the base class and is therefore constructed before this initializer uses
    // its path.
    prylruntime::BatterySaveStore store { folder.path() };
    std::vector<pryltradestorage::TradeJournalSnapshot> reservations;
    std::optional<prylsavecoordinator::RetainedOrdinarySave> retained;
    std::vector<Bytes> rebound;
    std::uint64_t connections = 0;
    std::vector<State> told;
    // Declared last so that it is destroyed first, while the session, the store and the lists that
    // its ports refer to still exist.
    std::unique_ptr<prylsavecoordinator::SaveReconciliation> reconciliation;
};

} // namespace savecoordinatortests
