#pragma once

#include "PrylRuntime/saves/AuthoritativeRestorePermit.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveFolder.hpp"
#include "PrylRuntime/saves/SaveWriteStage.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace prylruntime {

// The battery save of every cartridge: "current.battery" and the "previous.battery" it replaced, in
// the envelope format, in one folder per ROM SHA-1 under `root` (shared with LocalSaveStore and its
// ".lock"). A save is stored only when it was made from the one on disk. Thread-safe: operations run
// one at a time; they block, so callers on the main thread run them on a worker.
class BatterySaveStore {
public:
    explicit BatterySaveStore(std::filesystem::path directory, SaveFault fault = {});

    // Nothing when the ROM has no battery files at all. Throws SaveError.
    std::optional<LoadedBatterySave> load(std::string_view romSHA1);
    // Stores a settled battery save; returns it as now current. Throws SaveError.
    LoadedBatterySave commit(const CompletedBatterySave& completed);
    // Moves a validated game save into the store as a battery image without clock.
    LoadedBatterySave migrateLegacy(const ValidatedSaveImage& image);

    // Replaces the battery of a game that is not running with the service's image, keeping the
    // clock state of the battery it replaces.
    LoadedBatterySave retainAuthoritative(const AuthoritativeBatteryReplacement& replacement,
        AuthoritativeRestorePermit& permit, const std::optional<std::string>& expectedBatteryDigest);
    // The session's restore of a stopped cartridge, under its ticket and the ticket's permit.
    LoadedBatterySave commitAuthoritative(AuthoritativeRestoreTicket& ticket);

private:
    std::optional<LoadedBatterySave> recover(const std::filesystem::path& folder, std::string_view romSHA1);
    // The image the service's replacement becomes: its bytes with the current image's clock.
    static BatterySaveImage replacementImage(
        const AuthoritativeBatteryReplacement& replacement, const std::optional<LoadedBatterySave>& current);

    SaveFolder m_folder;
};

} // namespace prylruntime
