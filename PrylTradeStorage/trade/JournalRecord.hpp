#pragma once

#include "PrylTradeStorage/values/TradeCommittedPlanRecovery.hpp"
#include "PrylTradeStorage/values/TradeHeadReconciliation.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pryltradestorage {

// One fact of a trade journal. Reservation ids are upper-case UUID texts.
struct JournalEvent {
    struct Reserved {
        std::string reservationID;
        TradeJournalIntent intent;
        TradeJournalBaseline baseline;
        bool operator==(const Reserved&) const = default;
    };
    struct ReservedAfterCollected {
        std::string reservationID;
        TradeJournalIntent intent;
        TradeJournalBaseline baseline;
        TradeCollectedHeadReconciliation reconciliation;
        bool operator==(const ReservedAfterCollected&) const = default;
    };
    struct ReservedAfterAborted {
        std::string reservationID;
        TradeJournalIntent intent;
        TradeJournalBaseline baseline;
        TradeAbortedHeadReconciliation reconciliation;
        bool operator==(const ReservedAfterAborted&) const = default;
    };
    struct ReservedAfterCancelled {
        std::string reservationID;
        TradeJournalIntent intent;
        TradeJournalBaseline baseline;
        TradeCancelledHeadReconciliation reconciliation;
        bool operator==(const ReservedAfterCancelled&) const = default;
    };
    struct ActionPrepared {
        TradeJournalActionIntent intent;
        bool operator==(const ActionPrepared&) const = default;
    };
    struct ActionCompleted {
        TradeJournalActionCompletion completion;
        bool operator==(const ActionCompleted&) const = default;
    };
    struct PeerCommitted {
        TradeJournalDebt debt;
        std::string reserveOperationID;
        std::string requestDigest;
        bool operator==(const PeerCommitted&) const = default;
    };
    struct Requested {
        std::string requestID;
        bool operator==(const Requested&) const = default;
    };
    struct Committed {
        TradeJournalDebt debt;
        bool operator==(const Committed&) const = default;
    };
    struct Prepared {
        TradeJournalPlan plan;
        bool operator==(const Prepared&) const = default;
    };
    struct Reprepared {
        TradeJournalPlan plan;
        TradeCommittedPlanRecovery recovery;
        bool operator==(const Reprepared&) const = default;
    };
    struct Delivered {
        TradeDeliveredSaveReceipt receipt;
        bool operator==(const Delivered&) const = default;
    };
    struct Synchronized {
        TradeServerSaveReceipt receipt;
        bool operator==(const Synchronized&) const = default;
    };
    struct Collected {
        bool operator==(const Collected&) const = default;
    };
    struct Released {
        TradeJournalReleaseReason reason = TradeJournalReleaseReason::cancelled;
        bool operator==(const Released&) const = default;
    };
    // A trade another device of the player committed, taken over from what the service holds of it: the
    // debt the ledger owes this save and the baseline save it committed on. It holds the request it settles
    // as an acceptance of `peer`'s would.
    struct Adopted {
        std::string reservationID;
        std::string peer;
        TradeJournalBaseline baseline;
        TradeJournalDebt debt;
        bool operator==(const Adopted&) const = default;
    };
    // A trade another device of the player committed and delivered, taken over to be collected here. The
    // service holds only its delivered save, not the one it started from: the reservation stands on that
    // delivered save, the service's head, and owes nothing but the collection.
    struct AdoptedDelivered {
        std::string reservationID;
        std::string peer;
        TradeJournalBaseline baseline; // the delivered save
        TradeJournalDebt debt;
        bool operator==(const AdoptedDelivered&) const = default;
    };

    std::variant<Reserved, ReservedAfterCollected, ReservedAfterAborted, ReservedAfterCancelled,
        ActionPrepared, ActionCompleted, PeerCommitted, Requested, Committed, Prepared, Reprepared, Delivered,
        Synchronized, Collected, Released, Adopted, AdoptedDelivered>
        value;

    bool operator==(const JournalEvent&) const = default;
};

// One revision of a trade journal, stored as one revision file: the magic, the payload's digest and the
// payload, the record's canonical JSON.
struct JournalRecord {
    static constexpr std::string_view magic = "QUORTRD3";
    static constexpr std::int64_t currentSchema = 3;

    std::int64_t schema = currentSchema;
    TradeJournalScope scope;
    std::uint64_t revision = 0;
    std::optional<std::string> previousDigest; // none in a journal's first record
    JournalEvent event;

    struct Encoded {
        std::vector<std::uint8_t> payload;
        std::vector<std::uint8_t> file;
    };
    // The canonical encoder's errors pass through.
    Encoded encoded() const;
    struct Decoded;
    // corruptJournal for every refusal: size, magic, digest, JSON form, schema, or a payload that is not
    // the canonical encoding of the record it holds. A fault of the code (isCodeFault) passes on.
    static Decoded decode(std::span<const std::uint8_t> file);
    // The record whose canonical text `json` is, read straight from the text as its writer writes it,
    // with no JSON tree; none for any other text, which `decode` reads through a tree. A value the
    // decoders refuse fails as it does from a tree.
    static std::optional<JournalRecord> fromCanonicalText(std::string_view json);

    // The snapshot after this record, whose payload digest is `digest`, follows `prior` (none before a
    // journal's first record), which it is made from. corruptJournal for a broken chain, wrongScope for
    // another journal, invalidTransition or capacityExceeded for an event that may not follow; the value
    // checks' own errors pass through.
    TradeJournalSnapshot applying(std::optional<TradeJournalSnapshot> prior, const std::string& digest) const;

    bool operator==(const JournalRecord&) const = default;
};

// A revision file's record and its payload digest.
struct JournalRecord::Decoded {
    JournalRecord record;
    std::string digest;
};

} // namespace pryltradestorage
