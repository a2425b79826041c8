#pragma once

#include "PrylTradeStorage/disk/JournalFiles.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pryltradestorage::journalfiles {

// A file a replay verified, to be known again without reading it: its stamp once that alone tells its
// bytes apart (`StampedFile::settled`), and until then its bytes. Both journal disk layers keep their
// replays by these.
struct KeptFile {
    std::optional<FileStamp> stamp;
    std::vector<std::uint8_t> bytes;

    static KeptFile of(StampedFile file);
    // A file the caller has just written `bytes` to: a stamp taken afterwards would not prove them.
    static KeptFile written(std::vector<std::uint8_t> bytes);

    bool settled() const { return stamp.has_value(); }

    // The file `name` in `folder` kept afresh when it is this file: by its settled stamp without reading it,
    // or read and equal byte for byte. None for any other file, and when it cannot be read.
    std::optional<KeptFile> recognised(int folder, const std::string& name, std::uint64_t maximum) const;
};

} // namespace pryltradestorage::journalfiles
