#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveFolder.hpp"
#include "PrylRuntime/saves/SaveWriteStage.hpp"

#include <filesystem>
#include <optional>

namespace prylruntime {

struct LoadedLocalSave {
    ValidatedSaveImage image;
    bool recoveredBackup = false; // taken from "previous.sav"
};

// The validated in-game save of every cartridge: "current.sav" and "previous.sav" (raw 131,072-byte
// flash images) in one folder per ROM SHA-1 under `root`. Everything read and written is validated
// again with the cartridge's profile. Thread-safe: operations run one at a time; they block, so
// callers on the main thread run them on a worker.
class LocalSaveStore {
public:
    explicit LocalSaveStore(std::filesystem::path directory, SaveFault fault = {});

    // Nothing when the ROM has no save files at all. Throws SaveError.
    std::optional<LoadedLocalSave> load(const GameSaveProfile& profile);
    // Stores a save made from the one on disk; returns it as now current. Throws SaveError.
    LoadedLocalSave commit(const CompletedGameSave& completed, const GameSaveProfile& profile);

private:
    std::optional<LoadedLocalSave> recover(
        const std::filesystem::path& folder, const GameSaveProfile& profile);

    SaveFolder m_folder;
};

} // namespace prylruntime
