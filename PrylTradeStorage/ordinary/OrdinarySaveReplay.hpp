#pragma once

#include "PrylTradeStorage/disk/JournalKeptFile.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveLedger.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pryltradestorage {

// What one read of an owner's journal replayed, and the records appended after it. A ledger is a pure
// function of the checkpoint's and the record files' bytes, so a later read that finds the same checkpoint
// followed by the same first record files starts from the ledger they gave: each call then reads and
// decodes only the records written by others since, not every record back to the checkpoint.
template <OrdinarySaveForms Forms> struct OrdinarySaveReplay {
    std::string ownerKey;
    // None when the owner had no checkpoint.
    std::optional<journalfiles::KeptFile> checkpoint;
    OrdinarySaveLedger<Forms> afterCheckpoint;
    std::vector<journalfiles::KeptFile> records;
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
        records.push_back(journalfiles::KeptFile::written(std::move(bytes)));
        afterRecords = grown;
    }
};

} // namespace pryltradestorage
