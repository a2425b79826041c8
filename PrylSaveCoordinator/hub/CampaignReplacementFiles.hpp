#pragma once

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/hub/CampaignRecords.hpp"

#include <filesystem>
#include <optional>
#include <utility>

namespace prylsavecoordinator {

// The live campaign replacement records under "Tellurim/CampaignReplacements" of the support folder, one
// per identity named by its digest, and their archive "History", one file per operation, never deleted.
// Only the hub of the running game touches these folders, on the main thread, so no lock guards them.
// Inconsistent records are refused with localRecoveryRequired; file, JSON and receipt errors pass through.
class CampaignReplacementFiles {
public:
    // `hook` sees every stage of each record written, so that a test can stop the process between them.
    explicit CampaignReplacementFiles(std::filesystem::path supportDirectory, platform::StageHook hook = {});

    // The identity of the selection's campaign for the account and the location of its live record.
    std::pair<NewCampaignIdentity, std::filesystem::path> replacementFile(
        const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account) const;
    // The live record with all its checks against its name, account, cartridge and itself; none without.
    std::optional<CampaignReplacement> readReplacement(
        const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account) const;
    // Replaces the record at `file` atomically and durably. A failure after the rename is still reported.
    void persistReplacement(const CampaignReplacement& record, const std::filesystem::path& file) const;
    // Moves the live record at `file` into the archive; an identical archive left by an interrupted call
    // is kept, a different one stops the archive.
    void archiveReplacement(const CampaignReplacement& record, const std::filesystem::path& file) const;
    // Flushes the folder's entries to storage.
    static void synchronizeReplacementDirectory(const std::filesystem::path& folder);

private:
    std::filesystem::path m_folder;
    platform::StageHook m_hook;
};

} // namespace prylsavecoordinator
