#pragma once

#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/tests/TradeRequestScript.hpp"
#include "tests/support/RunTask.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prylsavecoordinator::fixtures {

// The recovery coordinator with its journal and ledger routines opened to the tests.
class RecoveryProbe : public TradeRecoveryCoordinator {
public:
    using TradeRecoveryCoordinator::admit;
    using TradeRecoveryCoordinator::materialize;
    using TradeRecoveryCoordinator::originalRequest;
    using TradeRecoveryCoordinator::resolve;
    using TradeRecoveryCoordinator::Settlement;
    using TradeRecoveryCoordinator::TradeRecoveryCoordinator;

    // Runs `body` as one operation of `calls` ledger requests, settling `settlement` when one is given.
    template <typename T>
    T run(int calls, std::function<QCoro::Task<T>(std::uint64_t)> body,
        std::optional<Settlement> settlement = std::nullopt)
    {
        return testsupport::runTask(operate(calls, {}, std::move(settlement), std::move(body)));
    }
};

// The request script's player, journal and scripted ledger, with a recovery coordinator over the same
// journal whose ledger requests are recorded in `sent` and answered by `ledger` (or the script's answer).
class TradeRecoveryScript : public TradeRequestScript {
protected:
    TradeRecoveryScript();

    TradeRecoveryPorts recoveryPorts();
    // A recovery coordinator over the journal, whose root is the folder `root`.
    std::unique_ptr<RecoveryProbe> makeRecovery(const std::filesystem::path& root);
    // A new, empty journal in a folder of its own, with new coordinators over it.
    void startOver();
    // The reserve of the baseline's slot 0 for the peer's slot 1 under `operationID`.
    pryltrade::ServiceLedgerTradeMutation reserveMutation(const std::string& operationID) const;
    // A reservation for that request with nothing sent yet.
    pryltradestorage::TradeJournalSnapshot reserveRequest();
    // A reservation to accept the incoming request with nothing sent yet.
    pryltradestorage::TradeJournalSnapshot reserveAccept();
    // `snapshot` with `mutation` journaled ahead.
    pryltradestorage::TradeJournalSnapshot prepare(const pryltrade::ServiceLedgerTradeMutation& mutation,
        const pryltradestorage::TradeJournalSnapshot& snapshot);
    // `snapshot` with the answer `outcome` to its journaled `mutation` recorded and nothing written after it.
    pryltradestorage::TradeJournalSnapshot recordAnswer(const pryltrade::ServiceLedgerTradeMutation& mutation,
        pryltradestorage::TradeJournalActionOutcome outcome,
        const pryltradestorage::TradeJournalSnapshot& snapshot);
    // The script ledger's reply to `mutation`.
    Reply replyTo(const pryltrade::ServiceLedgerTradeMutation& mutation) const
    {
        return TradeRequestScript::answer(Action { Action::Mutate { mutation } });
    }
    // The ledger's proof that `original` was aborted by the abort `abortOperationID`.
    Reply abortProof(
        const pryltrade::ServiceLedgerTradeMutation& original, const std::string& abortOperationID) const;

    std::unique_ptr<RecoveryProbe> recovery;
    int rounds = 0;
};

} // namespace prylsavecoordinator::fixtures
