#pragma once

#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/trade/JournalLedger.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pryltradestorage {

// The write-ahead journal of ledger trades under one journal root. Every operation locks the scope on
// disk, replays its records, and either recognises a call already made (returning the snapshot on disk)
// or appends exactly one record and returns the snapshot after it. The replay of each scope is kept between
// calls only to be continued while the scope's head and revision files are exactly those it was read
// from; the files stay the only truth. Calls run one at a time. A disk failure poisons the journal: every
// later call but the legacy inspection throws poisoned, and a new journal over the same root starts afresh.
class TradeJournal {
public:
    using Token = TradeJournalToken;
    using Snapshot = TradeJournalSnapshot;

    // `directory` is the root's file URL. Touches no file.
    explicit TradeJournal(std::string directory, JournalFault fault = {});

    TradeJournalLegacyBoundary inspectLegacyRecovery();
    // The open trades of every scope under the root.
    std::vector<Snapshot> inspectActiveRecovery();
    // The latest trade of the scope, or with a reservation id that reservation's last state; none when
    // the scope has no such record.
    std::optional<Snapshot> load(
        const TradeJournalScope& scope, const std::optional<std::string>& reservationID);

    Snapshot reserve(const TradeJournalScope& scope, const std::string& reservationID,
        const TradeJournalIntent& intent, const TradeJournalBaseline& baseline,
        const std::optional<Token>& replacing);
    Snapshot reserveAfterCollected(const TradeJournalScope& scope, const std::string& reservationID,
        const TradeJournalIntent& intent, const std::vector<std::uint8_t>& saveBytes,
        const std::string& storageDigest, const pryltrade::TradePartyImage& party,
        const pryltrade::PartyMon& offered, const TradeCollectedHeadReconciliation& reconciliation,
        const Token& replacing);
    Snapshot reserveAfterAborted(const TradeJournalScope& scope, const std::string& reservationID,
        const TradeJournalIntent& intent, const std::vector<std::uint8_t>& saveBytes,
        const std::string& storageDigest, const pryltrade::TradePartyImage& party,
        const pryltrade::PartyMon& offered, const TradeAbortedHeadReconciliation& reconciliation,
        const Token& replacing);
    Snapshot reserveAfterAborted(const TradeJournalScope& scope, const std::string& reservationID,
        const TradeJournalIntent& intent, const TradeJournalBaseline& baseline,
        const TradeAbortedHeadReconciliation& reconciliation, const Token& replacing);
    Snapshot reserveAfterCancelled(const TradeJournalScope& scope, const std::string& reservationID,
        const TradeJournalIntent& intent, const std::vector<std::uint8_t>& saveBytes,
        const std::string& storageDigest, const pryltrade::TradePartyImage& party,
        const pryltrade::PartyMon& offered, const TradeCancelledHeadReconciliation& reconciliation,
        const Token& replacing);
    Snapshot reserveAfterCancelled(const TradeJournalScope& scope, const std::string& reservationID,
        const TradeJournalIntent& intent, const TradeJournalBaseline& baseline,
        const TradeCancelledHeadReconciliation& reconciliation, const Token& replacing);

    // Takes over a trade that another device committed: a new reservation, already committed to `debt`,
    // on the baseline save the service holds; the peer is the other player of the trade.
    Snapshot adopt(const TradeJournalScope& scope, const std::string& reservationID, const std::string& peer,
        const TradeJournalBaseline& baseline, const TradeJournalDebt& debt,
        const std::optional<Token>& replacing);
    // Takes over a trade that another device committed and delivered, to collect it: a new reservation on
    // `delivered`, the delivered save the service accepted, its own server save; the peer is the other
    // player of the trade. It also ends this device's own open reservation of that trade, which the other
    // delivery overtook before anything this one delivered took effect.
    Snapshot adoptDelivered(const TradeJournalScope& scope, const std::string& reservationID,
        const std::string& peer, const TradeJournalBaseline& delivered, const TradeJournalDebt& debt,
        const std::optional<Token>& replacing);

    Snapshot prepareAction(
        const TradeJournalActionIntent& intent, const TradeJournalScope& scope, const Token& expected);
    Snapshot recordActionCompletion(const TradeJournalActionCompletion& completion,
        const TradeJournalScope& scope, const Token& expected);
    Snapshot recordPeerDebt(const TradeJournalDebt& debt, const std::string& reserveOperationID,
        const std::string& requestDigest, const TradeJournalScope& scope, const Token& expected);
    Snapshot noteRequest(const std::string& requestID, const TradeJournalScope& scope, const Token& expected);
    Snapshot recordDebt(const TradeJournalDebt& debt, const TradeJournalScope& scope, const Token& expected);
    Snapshot recordPlan(
        const pryltrade::TradeDeliveryPlan& plan, const TradeJournalScope& scope, const Token& expected);
    Snapshot recordRecoveryPlan(const pryltrade::TradeDeliveryPlan& plan,
        const TradeCommittedPlanRecovery& recovery, const TradeJournalScope& scope, const Token& expected);
    Snapshot recordDeliveredSave(
        const TradeDeliveredSaveReceipt& receipt, const TradeJournalScope& scope, const Token& expected);
    Snapshot recordServerSynchronizedSave(
        const TradeServerSaveReceipt& receipt, const TradeJournalScope& scope, const Token& expected);
    Snapshot confirmCollected(const TradeJournalScope& scope, const Token& expected);
    Snapshot release(TradeJournalReleaseReason reason, const TradeJournalScope& scope, const Token& expected);

private:
    using Matches = std::function<bool(const Snapshot&)>;

    // The frame of every call that takes the caller's head: `matches` tells a repeated call from the
    // current snapshot; without it only the last record is compared.
    Snapshot advance(const JournalEvent& event, const TradeJournalScope& scope, const Token& expected,
        const Matches& matches = {});
    Snapshot reserveAfter(const JournalEvent& event, const std::string& reservationID,
        const TradeJournalScope& scope, const Token& replacing);
    // The frame of a trade taken over from the service: a repeated call returns the snapshot it made.
    Snapshot takeOver(const JournalEvent& event, const TradeJournalScope& scope,
        const std::string& reservationID, const std::optional<Token>& replacing);
    // Runs `body` under the scope's locks; an io failure poisons the journal.
    template <typename Body> auto underLock(const TradeJournalScope& scope, Body&& body);
    using Replay = JournalReplay<JournalLedger>;
    // The scope's replay brought up to date with its files, kept for the next call.
    Replay& replayed(int folder, const TradeJournalScope& scope);
    // Appends `event` after `replay`, which then includes it.
    Snapshot append(const JournalEvent& event, const TradeJournalScope& scope, Replay& replay, int folder);
    void requireUsable() const;

    JournalDisk m_disk;
    bool m_poisoned = false;
    // By scope storage key.
    std::map<std::string, Replay> m_replays;
    // Whether each kept replay's folder is still as the replay left it.
    JournalFolderWatch m_watch;
    std::mutex m_serial;
};

} // namespace pryltradestorage
