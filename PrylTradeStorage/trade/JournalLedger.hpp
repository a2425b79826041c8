#pragma once

#include "PrylTradeStorage/trade/JournalRecord.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

namespace pryltradestorage {

// What a read of a scope's revision files adds up to: the state of its latest trade, the last record, the
// counters the capacity rules measure and the ids that may not repeat. Built inside the scope's lock; the
// journal keeps it only while the files it was read from stay as they were.
struct JournalLedger {
    using Snapshot = TradeJournalSnapshot;
    using Decoded = JournalRecord::Decoded;

    std::optional<TradeJournalSnapshot> snapshot;
    std::optional<JournalRecord> record;
    // The state after the last record of the reservation asked for, also once a later one has started.
    std::optional<TradeJournalSnapshot> selected;
    std::int64_t count = 0;
    std::int64_t byteCount = 0;
    std::set<std::string> reservations;
    std::set<std::string> operationIDs;
    // The server-save transaction of every reservation's baseline: no mutation may reuse one.
    std::set<std::string> baselineOperationIDs;

    // Adds the next revision file of `scope`. wrongScope for a record of another journal; corruptJournal
    // for anything else that does not fit, a record the transition function refuses included; a fault of
    // the code (isCodeFault) passes on. After an error the ledger is partly updated and must be dropped.
    void include(std::span<const std::uint8_t> file, const TradeJournalScope& scope,
        const std::optional<std::string>& reservationID);
    // `include` in two steps: the decode of the file, which depends on nothing else, and the rest, given
    // the file's size.
    static Decoded decode(std::span<const std::uint8_t> file) { return JournalRecord::decode(file); }
    void include(Decoded decoded, std::size_t fileBytes, const TradeJournalScope& scope,
        const std::optional<std::string>& reservationID);
    // Adds `next`, a record of `fileBytes` bytes whose ids may follow this ledger's and whose state `after`
    // is the transition's result on `snapshot`, checking nothing more.
    void add(JournalRecord next, TradeJournalSnapshot after, std::size_t fileBytes,
        const std::optional<std::string>& reservationID);

    // The digest the next record names as its predecessor; none for an empty journal.
    std::optional<std::string> lastDigest() const;
    // The latest trade unless it is collected or released.
    std::optional<TradeJournalSnapshot> openTrade() const;
    // The scope of a journal's first revision file, which must be a valid first record.
    static TradeJournalScope firstRecordScope(std::span<const std::uint8_t> file);
};

} // namespace pryltradestorage
