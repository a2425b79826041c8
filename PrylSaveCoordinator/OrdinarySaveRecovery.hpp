#pragma once

#include "PrylSaveCoordinator/OrdinarySaveLeftovers.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/ServiceOrdinarySaveForms.hpp"
#include "PrylSaveCoordinator/SetAsideSaves.hpp"
#include "PrylTrade/ledger/ServiceSaveAction.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace prylsavecoordinator {

// What the recovery reaches outside itself. Every function runs on the main thread.
struct OrdinarySaveRecoveryPorts {
    // One request to the save service and its decoded reply; failures arrive as ServiceSaveError.
    std::function<QCoro::Task<pryltrade::ServiceSaveReply>(pryltrade::ServiceSaveAction)> save;
    // The account signed in now; throws when there is none.
    std::function<SaveReconciliationAccount()> account;
    // The cartridge instance running now; throws when none is loaded.
    std::function<QCoro::Task<SaveReconciliationSelection>()> identity;
    std::function<std::optional<prylservices::ServicePresenceContext>()> currentPresence;
    // Drops the save client's connection, so that a request in flight ends at once.
    std::function<void()> resetTransport;
    // A fresh operation id: 32 lowercase hexadecimal digits.
    std::function<std::string()> newOperationID;
};

// A journaled upload that the service proved it never applied, kept by the hub to be sent again.
struct RetainedOrdinarySave {
    OrdinarySaveSnapshot snapshot;

    bool operator==(const RetainedOrdinarySave&) const = default;
};

// What becomes of a retained save on a session: it is sent again on the session's head, which is still its
// base; it is set aside, as the service's save moved past its base meanwhile (another device saved, or a
// trade or exchange landed there); or it is refused, as it is no proven-aborted upload of the session's
// owner.
enum class RetainedSaveFate { resend, setAside, refused };

class OrdinarySaveRecoveryError : public std::exception {
public:
    enum class Case { retired, invalidReply, differentCartridge, changedBaseline, changedJournal };

    explicit OrdinarySaveRecoveryError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const OrdinarySaveRecoveryError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// Settles an ordinary upload whose outcome a crash or a lost reply left unknown, and uploads again a save
// the service proved aborted. Every step is journaled before its request, so a later call continues from
// the journal wherever this one stopped. One call runs at a time. Main thread only.
class OrdinarySaveRecovery {
public:
    // `leftovers` sets aside what an interrupted journal write left when the journal cannot prove it;
    // `setAside` keeps a retained save that can no longer be sent.
    OrdinarySaveRecovery(std::shared_ptr<OrdinarySaveJournalWorker> journal, OrdinarySaveLeftovers leftovers,
        SetAsideSaves setAside, OrdinarySaveRecoveryPorts ports);

    static RetainedSaveFate fate(const RetainedOrdinarySave& retained, const ReconciledSaveSession& session);

    // Makes every running call fail at its next check, and drops the save client's connection.
    void retire();
    // Settles the owner's newest journaled upload. Nothing when nothing is left to upload; the retained
    // save when the service proved the upload aborted.
    QCoro::Task<std::optional<RetainedOrdinarySave>> resolve(pryltradestorage::OrdinarySaveOwner owner,
        SaveReconciliationAccount account, SaveReconciliationSelection selection,
        std::stop_token cancellation = {});
    // Uploads the retained save again on `session`, on the session's head under a new operation id; the
    // service's receipt of it.
    QCoro::Task<pryltrade::ServiceSaveReceipt> retry(
        RetainedOrdinarySave retained, ReconciledSaveSession session, std::stop_token cancellation = {});

    // Keeps the retained save whose fate on `session` is `setAside` as a file and closes its journal entry,
    // so that the game plays on from the session's head; the file's path.
    QCoro::Task<std::filesystem::path> setAside(
        RetainedOrdinarySave retained, ReconciledSaveSession session, std::stop_token cancellation = {});

    // The owner's journal, with an unprovable leftover of an interrupted write set aside.
    QCoro::Task<std::optional<OrdinarySaveSnapshot>> load(pryltradestorage::OrdinarySaveOwner owner);

private:
    struct Call {
        std::uint64_t epoch;
        std::stop_token cancellation;
    };

    void live(const Call& call, const SaveReconciliationAccount& account) const;
    QCoro::Task<> checkSelection(
        Call call, SaveReconciliationAccount account, SaveReconciliationSelection selection);
    QCoro::Task<> checkSession(Call call, ReconciledSaveSession session);
    void checkReply(const pryltrade::ServiceSaveReply& reply, const SaveReconciliationAccount& account) const;
    // Records the outcome that `reply` carries for `snapshot`; the retained save when it proves the abort.
    QCoro::Task<std::optional<RetainedOrdinarySave>> record(pryltrade::ServiceSaveReply reply,
        OrdinarySaveSnapshot snapshot, std::optional<std::string> abortOperationID);

    std::shared_ptr<OrdinarySaveJournalWorker> m_journal;
    OrdinarySaveLeftovers m_leftovers;
    SetAsideSaves m_setAside;
    OrdinarySaveRecoveryPorts m_ports;
    std::uint64_t m_epoch = 0;
    bool m_occupied = false;
};

} // namespace prylsavecoordinator
