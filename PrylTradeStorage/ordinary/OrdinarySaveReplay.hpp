#pragma once

#include "PrylTradeStorage/ordinary/OrdinarySaveLedger.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pryltradestorage {

// What one read of an owner's journal replayed. A ledger is a pure function of the checkpoint's and the
// record files' bytes, so a later read that finds the same checkpoint followed by the same first record
// files starts from the ledger they gave: each call then decodes only the records written since, not
// every record back to the checkpoint. Files are recognised by the digest of their whole bytes.
template <OrdinarySaveForms Forms> struct OrdinarySaveReplay {
    std::string ownerKey;
    std::optional<std::string> checkpointDigest;
    OrdinarySaveLedger<Forms> afterCheckpoint;
    std::vector<std::string> recordFileDigests;
    OrdinarySaveLedger<Forms> afterRecords;

    // Whether this replay began from the checkpoint with `digest` (none: no checkpoint) of `ownerKey`.
    bool startsFrom(const std::string& key, const std::optional<std::string>& digest) const
    {
        return !ownerKey.empty() && ownerKey == key && checkpointDigest == digest;
    }

    // Whether its record files are the first of `digests`.
    bool precedes(const std::vector<std::string>& digests) const
    {
        return recordFileDigests.size() <= digests.size()
            && std::equal(recordFileDigests.begin(), recordFileDigests.end(), digests.begin());
    }
};

} // namespace pryltradestorage
