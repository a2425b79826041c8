#pragma once

#include "QuorHost/ferry/QuorFerryNativeDestination.hpp"

#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"
#include "PrylFeatures/savedrivers/GameSaveRecoveryPlanner.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/RAMMutationPermit.hpp"

namespace quorhost {

// What one boot of a destination holds from its start to its end; nothing of it outlives the boot.
struct QuorFerryNativeDestination::Boot {
    // Keeps counting while the machine sleeps, so a suspended boot meets its deadline on waking.
    static double continuousSeconds();

    std::uint64_t epoch = 0;
    double deadline = 0;
    std::optional<prylfeatures::GameAutoSaveSession> reader;
    std::optional<prylruntime::ValidatedSaveImage> candidate;
    // A new game's trainer; none when a save is continued.
    std::optional<Trainer> trainer;
    bool armed = false;
    std::shared_ptr<prylruntime::RAMMutationPermit> permit
        = std::make_shared<prylruntime::RAMMutationPermit>();
    std::shared_ptr<prylruntime::GameSaveObservation> observation;

    std::uint64_t generation = 0;
    std::uint64_t firstFrame = 0;
    std::optional<prylruntime::ReservedEmulatorSnapshot> snapshot;
    std::string lineage;
    std::optional<pryltrade::TradeDeliveryIdentity> identity;
    std::optional<prylfeatures::FireRedContinueDriver> continueDriver;
    std::optional<prylfeatures::GameSaveRecoveryPlanner> planner;
    std::optional<prylfeatures::GameManagedIntroDriver> intro;
    std::optional<prylfeatures::FireRedAutoSaveDriver> firstSave;
    // What the introduction saw when it handed the game over for its first save.
    std::optional<prylfeatures::GameAutoSaveObservation> firstSaveObservation;
    bool waitingForEvidence = false;
    std::vector<prylcore::RAMExpectation> previousGuards;
};

} // namespace quorhost
