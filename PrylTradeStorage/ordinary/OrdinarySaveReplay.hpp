#pragma once

#include "PrylTradeStorage/disk/JournalFileSteps.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveLedger.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pryltradestorage {

// A file a replay verified: its stamp once it has settled (`journalfiles::settledStamp`), and until then
// its bytes.
struct OrdinarySaveKeptFile {
    std::optional<journalfiles::FileStamp> stamp;
    std::vector<std::uint8_t> bytes;

    static OrdinarySaveKeptFile of(journalfiles::StampedFile file)
    {
        std::optional<journalfiles::FileStamp> settled = journalfiles::settledStamp(file.stamp);
        if (settled)
            file.bytes.clear();
        return { settled, std::move(file.bytes) };
    }

    // The file `name` in `folder` kept afresh when it is this file: by its settled stamp without reading it,
    // or read and equal byte for byte. None for any other file, and when it cannot be read.
    std::optional<OrdinarySaveKeptFile> recognised(
        int folder, const std::string& name, std::uint64_t maximum) const
    {
        if (stamp)
            return journalfiles::stampAt(folder, name) == stamp ? std::optional(*this) : std::nullopt;
        if (bytes.empty())
            return std::nullopt;
        try {
            journalfiles::StampedFile file = journalfiles::readStampedJournalFile(name, folder, maximum);
            if (file.bytes == bytes)
                return of(std::move(file));
        } catch (const TradeJournalError&) {
            // Whatever is wrong with the file, a fresh replay finds it.
        }
        return std::nullopt;
    }
};

// What one read of an owner's journal replayed, and the records appended after it. A ledger is a pure
// function of the checkpoint's and the record files' bytes, so a later read that finds the same checkpoint
// followed by the same first record files starts from the ledger they gave: each call then reads and
// decodes only the records written by others since, not every record back to the checkpoint.
template <OrdinarySaveForms Forms> struct OrdinarySaveReplay {
    std::string ownerKey;
    // None when the owner had no checkpoint.
    std::optional<OrdinarySaveKeptFile> checkpoint;
    OrdinarySaveLedger<Forms> afterCheckpoint;
    std::vector<OrdinarySaveKeptFile> records;
    OrdinarySaveLedger<Forms> afterRecords;

    // Whether this replay is of `key` and began from a checkpoint exactly when `withCheckpoint`.
    bool startsFrom(const std::string& key, bool withCheckpoint) const
    {
        return !ownerKey.empty() && ownerKey == key && checkpoint.has_value() == withCheckpoint;
    }

    // Takes in the record file `bytes` just published for `owner`, which grew this replay's ledger into
    // `grown`; a replay that is not the one `grown` came from is left as it is.
    void appended(
        const std::string& owner, std::vector<std::uint8_t> bytes, const OrdinarySaveLedger<Forms>& grown)
    {
        if (ownerKey != owner || afterRecords.count + 1 != grown.count)
            return;
        records.push_back({ std::nullopt, std::move(bytes) });
        afterRecords = grown;
    }
};

} // namespace pryltradestorage
