#pragma once

#include "PrylFeatures/savedrivers/GameManagedStartupDriver.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylRuntime/session/RAMMutationPermit.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quorhost {

// The scripted first save of a new character's game: the introduction's driver, the watch on the game's
// own saves, and the completion taken as the first save. Kept across attempts of the same load and
// character, so a retry goes on where the last one stopped. Releasing it ends the watch and its permit.
class ManagedFirstSave {
public:
    ManagedFirstSave(prylsavecoordinator::SaveReconciliationSelection selection, std::string profileID,
        prylfeatures::GameManagedStartupDriver driver);
    ~ManagedFirstSave();
    ManagedFirstSave(const ManagedFirstSave&) = delete;
    ManagedFirstSave& operator=(const ManagedFirstSave&) = delete;

    // Checks that `battery` is exactly the game's first save: seen by the driver, completed in this load
    // with save counter 1 and nothing before it, and byte for byte what the game wrote. Throws
    // ControlledGameplayError::invalidSaveProof otherwise.
    void capture(const prylruntime::CompletedBatterySave& battery);

    const prylsavecoordinator::SaveReconciliationSelection selection;
    const std::string profileID;
    prylfeatures::GameManagedStartupDriver driver;
    const std::shared_ptr<prylruntime::RAMMutationPermit> permit;
    std::shared_ptr<prylruntime::GameSaveObservation> observation;
    std::optional<prylruntime::CompletedGameSave> completion;
};

} // namespace quorhost
