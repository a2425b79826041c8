#pragma once

#include <cstdint>

namespace prylfeatures {

// Size limits on what the nuzlocke machinery reads from the service and keeps on the device.
struct NuzlockeLimits {
    // Entries of a run snapshot's area list, and separately of its dead list.
    static constexpr std::int64_t historyEntries = 65'536;
    // A reply body of the rules service, checked before it is parsed.
    static constexpr std::int64_t responseBytes = 33'554'432;
    // The journal file's envelope text, on reading and on writing.
    static constexpr std::int64_t journalBytes = 67'108'864;
    // The session coordinator's metadata file, on reading and on writing.
    static constexpr std::int64_t sessionMetadataBytes = 33'554'432;
};

} // namespace prylfeatures
