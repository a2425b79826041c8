#pragma once

#include <functional>

namespace pryltradestorage {

// The points of a journal write at which the fault callback is called, in the order they are reached.
enum class JournalWriteStage {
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
};

// Called on the thread that runs the journal; a throw ends the write at that stage, unchanged.
using JournalFault = std::function<void(JournalWriteStage)>;

} // namespace pryltradestorage
