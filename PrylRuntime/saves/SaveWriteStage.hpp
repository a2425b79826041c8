#pragma once

#include <array>
#include <functional>

namespace prylruntime {

// The named stages of a store's write, where a test can make it fail or stop.
enum class SaveWriteStage {
    backupInstalled, // "previous" is written; "current" is not yet written
    primaryTemporarySynced, // the temporary file of "current" is written and flushed, not yet closed
    beforePrimaryRename, // that temporary file is closed, not yet renamed
    primaryRenamed, // it has replaced "current"; the folder is not yet flushed
    primaryDirectorySynced, // the folder is flushed
};

inline constexpr std::array allSaveWriteStages { SaveWriteStage::backupInstalled,
    SaveWriteStage::primaryTemporarySynced, SaveWriteStage::beforePrimaryRename,
    SaveWriteStage::primaryRenamed, SaveWriteStage::primaryDirectorySynced };

// Called at each stage of a write; a throw aborts the write there.
using SaveFault = std::function<void(SaveWriteStage)>;

} // namespace prylruntime
