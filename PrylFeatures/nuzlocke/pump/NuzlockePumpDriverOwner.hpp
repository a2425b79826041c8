#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpCommand.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace prylfeatures {

class NuzlockeNativeJournalDriver;
class NuzlockeRecoveryStore;
class NuzlockeSessionCoordinator;

// The nuzlocke command pump's driver of native events: attached once to the cartridge image the outside
// driver names, with the species rules built from it and the owner token it was given. Refusals are
// NuzlockePumpFailure `invalidCommand` (the command does not fit the attach state) and `recoveryRequired`
// (no driver attached); the components' errors pass through.
//
// Main thread, like the coordinator and the store it drives; one job at a time calls it.
class NuzlockePumpDriverOwner {
public:
    static constexpr std::uintmax_t maximumRomBytes = 33'554'432;

    NuzlockePumpDriverOwner();
    ~NuzlockePumpDriverOwner();
    NuzlockePumpDriverOwner(const NuzlockePumpDriverOwner&) = delete;
    NuzlockePumpDriverOwner& operator=(const NuzlockePumpDriverOwner&) = delete;

    // Reads the regular file at the command's `romPath` (not a symbolic link, 1 to 32 MiB), builds its
    // species rules and makes the driver for the command's owner token and generation. A failed attach may
    // be tried again; after a successful one every attach is refused.
    void attach(const NuzlockePumpCommand& command, std::shared_ptr<NuzlockeSessionCoordinator> coordinator,
        std::shared_ptr<NuzlockeRecoveryStore> recovery);
    // Whether the recovered save of a wild encounter's checkpoint lacks a line the run has caught; when it
    // does, the checkpoint is kept in the store as a pending record, rules-recorded at the run's sequence.
    // NuzlockeRecoveryError `conflict` for a save of another checkpoint, NuzlockeError `encounterInProgress`
    // while an encounter is active or the run has ended.
    bool acquisitions(const NuzlockePumpCommand& command, NuzlockeSessionCoordinator& coordinator,
        NuzlockeRecoveryStore& recovery) const;
    // The attached driver's cold preparation at the save `revision`.
    QCoro::Task<> prepare(std::int64_t revision);

private:
    std::shared_ptr<NuzlockeSessionCoordinator> m_coordinator;
    std::shared_ptr<NuzlockeRecoveryStore> m_recovery;
    std::unique_ptr<NuzlockeNativeJournalDriver> m_driver;
    std::optional<NuzlockeSpeciesRules> m_species;
    std::optional<std::string> m_ownerToken;
};

} // namespace prylfeatures
