#pragma once

#include "PrylTradeStorage/disk/JournalWriteStage.hpp"

#include <functional>

namespace pryltradestorage {

// The points of the ordinary save journal's durable writes at which the fault callback is called. The
// first ten are those of `JournalWriteStage`, in the same order; the rest belong to compaction.
enum class OrdinarySaveWriteStage {
    temporaryCreated,
    partialWrite,
    fileSynced,
    beforeRename,
    renamed,
    directorySynced,
    headPartialWrite,
    headFileSynced,
    headRenamed,
    headDirectorySynced,
    checkpointPartialWrite,
    checkpointFileSynced,
    checkpointRenamed,
    checkpointDirectorySynced,
    // One covered revision file deleted; reached once per file.
    checkpointPruned,
};

static_assert(static_cast<int>(OrdinarySaveWriteStage::headDirectorySynced)
    == static_cast<int>(JournalWriteStage::headDirectorySynced));

// Called on the thread that runs the journal; a throw ends the write at that stage, unchanged.
using OrdinarySaveFault = std::function<void(OrdinarySaveWriteStage)>;

} // namespace pryltradestorage
