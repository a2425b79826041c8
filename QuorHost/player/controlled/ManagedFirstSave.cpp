/*
 * Holds what a new character's scripted first save needs across attempts, and proves that a
 * battery save is that first save by comparing it with the completion its observation saw.
 */
#include "QuorHost/player/controlled/ManagedFirstSave.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

namespace quorhost {

ManagedFirstSave::ManagedFirstSave(prylsavecoordinator::SaveReconciliationSelection selection,
    std::string profileID, prylfeatures::GameManagedStartupDriver driver)
    : selection(std::move(selection))
    , profileID(std::move(profileID))
    , driver(std::move(driver))
    , permit(std::make_shared<prylruntime::RAMMutationPermit>())
{
}

ManagedFirstSave::~ManagedFirstSave()
{
    // No observation exists until a start sets one, whereas the permit is made with the object.
    if (observation)
        observation->cancel();
    permit->revoke();
}

void ManagedFirstSave::capture(const prylruntime::CompletedBatterySave& battery)
{
    // The first completion found is kept, so a later save by the game does not replace it on a
    // retry.
    if (!completion && observation)
        completion = observation->latestCompletion();
    using prylsavecoordinator::GameplayCase;
    // A completion with counter 1 and no previous digest or lineage can pass; one with counter 2
    // is refused.
    prylsavecoordinator::requireGameplay(driver.firstSaveObservation && completion
            && completion->sessionGeneration == selection.generation
            && completion->sessionGeneration == battery.sessionGeneration
            && completion->image.romSHA1 == selection.romSHA1 && completion->image.generation == 1
            && !completion->previousDigest && !completion->previousLineage
            && battery.frameSequence >= completion->frameSequence
            && battery.image.bytes() == completion->image.bytes,
        GameplayCase::invalidSaveProof);
}

} // namespace quorhost
