#pragma once

#include "PrylFerry/FerryJournalScope.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace prylferry {

using FerryBytes = std::vector<std::uint8_t>;

// One journaled durable request: its canonical body, the reply recorded for it, and the other request
// (a status or a cancel) whose reply settled it.
struct FerryJournalEntry {
    FerryBytes request;
    std::optional<FerryBytes> response;
    std::optional<FerryBytes> resolutionRequest;

    bool operator==(const FerryJournalEntry&) const = default;
};

// A request's body and the stored bytes of its reply.
struct FerryJournalContext {
    FerryBytes request;
    FerryBytes response;

    bool operator==(const FerryJournalContext&) const = default;
};

// A journey adopted from the service: its context and a status.
struct FerryJournalAdoption {
    FerryJournalContext context;
    FerryJournalContext status;

    bool operator==(const FerryJournalAdoption&) const = default;
};

// Everything "journal.json" holds.
struct FerryJournalSnapshot {
    static constexpr std::size_t maximumEntries = 128;
    // The largest file read or written.
    static constexpr std::size_t maximumFileBytes = 67108864;

    std::int64_t schema = 1;
    FerryJournalScope scope;
    std::vector<FerryJournalEntry> entries;
    std::optional<FerryJournalContext> quote;
    std::optional<FerryJournalContext> retirement;
    std::optional<FerryJournalAdoption> adoption;

    static FerryJournalSnapshot empty(const FerryJournalScope& scope) { return { 1, scope, {}, {}, {}, {} }; }

    // The file: the canonical JSON of {"digest", "payload"}, the payload being the snapshot's canonical JSON
    // in base64 and the digest its SHA-256.
    FerryBytes envelope() const;
    // Reads a file back, checking the digest and the record shapes; every failure is corruptJournal. The
    // consistency of the entries is the journal's to check.
    static FerryJournalSnapshot fromEnvelope(std::span<const std::uint8_t> file);

    bool operator==(const FerryJournalSnapshot&) const = default;
};

} // namespace prylferry
