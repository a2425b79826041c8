#pragma once

#include "PrylFerry/FerryJournalDisk.hpp"
#include "PrylFerry/FerryJournalRecords.hpp"
#include "PrylFerry/FerryJournalScope.hpp"
#include "PrylFerry/FerryRecoveryAnchor.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace prylferry {

// The crash-safe record, on the device, of one character's ferry journey: the accepted quote, every
// durable request written before it is sent, every reply recorded after it arrives, an adopted journey
// and the reply that retired it. Each operation takes the folder's lock, reads and checks the whole file,
// and writes it back whole when it changed; operations of one object run one at a time, and the lock
// serialises objects and processes sharing a folder. Making one touches no file.
class FerryJournal {
public:
    FerryJournal(std::filesystem::path root, FerryJournalScope scope, FerryJournalDisk::Fault fault = {});

    const std::filesystem::path& root() const { return m_root; }
    const FerryJournalScope& scope() const { return m_scope; }

    // The journaled requests; empty once the journey is retired.
    std::vector<FerryJournalEntry> entries();
    // A journey is under way: entries or an adoption, and no retirement.
    bool hasUnresolvedJourney();
    // The last request when it still waits for its reply: it must be sent again with the same bytes.
    std::optional<FerryRequest> pending();
    std::optional<FerryRecoveryAnchor> recoveryAnchor();
    std::optional<FerryResponse> retainedQuote();

    // Keeps the quote the player accepted; frozen once a journey is prepared.
    void retainQuote(const FerryResponse& quote);
    // Journals a begin, stage, arrive or cancel before it is sent; the same bytes again change nothing.
    void prepare(const FerryRequest& request);
    // Records the reply to the last journaled request; a recorded reply is never replaced.
    void accept(const FerryResponse& reply);
    // Settles a begin whose reply was lost with a status reply that names its operation.
    void resolveBegin(const FerryResponse& status);
    // Marks the journey over with its terminal reply.
    void retireResolved(const FerryResponse& terminal);
    // Takes over a journey the service reports for this character.
    void adopt(const FerryResponse& context, const FerryResponse& status);

    // Whether `request` cancels the begin `earlier`: the same operation and the digest of its intent.
    static bool cancels(const FerryRequest& request, const FerryRequest& earlier);

private:
    template <typename Body> auto locked(Body&& body);
    FerryJournalSnapshot read(int folder) const;
    void write(const FerryJournalSnapshot& snapshot, int folder, const std::string& name) const;
    void archive(const FerryJournalSnapshot& snapshot, int folder) const;
    std::optional<FerryRecoveryAnchor> anchor(const FerryJournalSnapshot& snapshot) const;
    void requireScope(const FerryRequest& request) const;

    std::filesystem::path m_root;
    FerryJournalScope m_scope;
    FerryJournalDisk::Fault m_fault;
    std::mutex m_serial;
};

} // namespace prylferry
