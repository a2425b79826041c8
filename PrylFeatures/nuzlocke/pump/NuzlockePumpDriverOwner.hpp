#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeNativeDecision.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpCommand.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace prylcore {
class CartridgeImage;
}

namespace prylfeatures {

class NuzlockeNativeJournalDriver;
class NuzlockeRecoveryStore;
class NuzlockeReplacementDriver;
class NuzlockeSessionCoordinator;

// The nuzlocke command pump's driver of native events: attached once to the cartridge image the outside
// driver names, with the species rules built from it and the owner token it was given; a replacement
// cartridge gets the replacement driver, every other one the native journal driver. Refusals are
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
    // The same attach on an image already read: the species rules and the owner token are kept before the
    // driver is made, also when making it fails.
    void attach(const prylcore::CartridgeImage& image, const NuzlockePumpCommand& command,
        std::shared_ptr<NuzlockeSessionCoordinator> coordinator,
        std::shared_ptr<NuzlockeRecoveryStore> recovery);
    // Whether the recovered save of a wild encounter's checkpoint lacks a line the run has caught; when it
    // does, the checkpoint is kept in the store as a pending record, rules-recorded at the run's sequence.
    // NuzlockeRecoveryError `conflict` for a save of another checkpoint, NuzlockeError `encounterInProgress`
    // while an encounter is active or the run has ended. The replacement cartridges keep no checkpoints:
    // `invalidCommand` with their driver attached.
    bool acquisitions(const NuzlockePumpCommand& command, NuzlockeSessionCoordinator& coordinator,
        NuzlockeRecoveryStore& recovery) const;
    // The attached driver's cold preparation at the save `revision`.
    QCoro::Task<> prepare(std::int64_t revision);
    // The attached driver's decision on the native `event`. The replacement cartridges give no checkpoint,
    // so one that comes with their event is `invalidCommand`.
    QCoro::Task<NuzlockeNativeDecision> process(prylcore::NuzlockeNativeEvent event, std::int64_t revision,
        std::optional<prylcore::NuzlockeNativeCheckpoint> checkpoint,
        std::optional<std::string> authorization);

private:
    // Attaching is once only, and needs the command's owner token and generation.
    void requireAttachable(const NuzlockePumpCommand& command) const;

    std::shared_ptr<NuzlockeSessionCoordinator> m_coordinator;
    std::shared_ptr<NuzlockeRecoveryStore> m_recovery;
    std::unique_ptr<NuzlockeNativeJournalDriver> m_driver;
    std::unique_ptr<NuzlockeReplacementDriver> m_replacement;
    std::optional<NuzlockeSpeciesRules> m_species;
    std::optional<std::string> m_ownerToken;
};

} // namespace prylfeatures
