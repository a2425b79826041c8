#pragma once

#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveLedger.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pryltradestorage {

// What one read of an owner's journal replayed. A ledger is a pure function of the checkpoint's and the
// record files' bytes, so a later read that finds the same checkpoint followed by the same first record
// files starts from the ledger they gave: each call then reads and decodes only the records written since,
// not every record back to the checkpoint. Files are recognised by their stamps, kept only once settled
// (`journalfiles::settledStamp`); a file without one is read again.
template <OrdinarySaveForms Forms> struct OrdinarySaveReplay {
    using Stamp = std::optional<journalfiles::FileStamp>;

    std::string ownerKey;
    bool hasCheckpoint = false;
    Stamp checkpointStamp;
    OrdinarySaveLedger<Forms> afterCheckpoint;
    std::vector<Stamp> recordStamps;
    OrdinarySaveLedger<Forms> afterRecords;

    // Whether this replay began from the same checkpoint of `key` as the folder holds now: none in both,
    // or one whose settled stamp is `current`.
    bool startsFrom(const std::string& key, bool checkpoint, const Stamp& current) const
    {
        return !ownerKey.empty() && ownerKey == key && hasCheckpoint == checkpoint
            && (!checkpoint || (checkpointStamp && checkpointStamp == current));
    }

    // Whether its record files are the first of those whose stamps are `current`.
    bool precedes(const std::vector<Stamp>& current) const
    {
        return recordStamps.size() <= current.size()
            && std::equal(recordStamps.begin(), recordStamps.end(), current.begin(),
                [](const Stamp& kept, const Stamp& found) { return kept && kept == found; });
    }
};

} // namespace pryltradestorage
