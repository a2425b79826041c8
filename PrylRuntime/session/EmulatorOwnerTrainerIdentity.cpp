#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "VeskCore/VeskTrainerIdentity.h"

namespace prylruntime {

namespace op = sessionoperation;

// Holding the reservation is the authority: no permit is involved.
SessionOperationResult EmulatorOwner::perform(op::ArmTrainerIdentity& operation)
{
    requireCurrent(operation.reservation);
    operation.reservation->whileActive([&] {
        requireQuietSave();
        VeskTrainerIdentityStatus status {};
        check(vesk_core_trainer_identity_status(m_core.get(), &status));
        const auto& identity = operation.identity;
        check(vesk_core_arm_trainer_identity(m_core.get(), status.generation, identity.nativeName().data(),
            identity.nativeName().size(), identity.gender(), identity.trainerID().data(),
            identity.trainerID().size()));
    });
    memoryChanged();
    return sessionresult::Completed {};
}

SessionOperationResult EmulatorOwner::perform(op::TrainerIdentityStatus& operation)
{
    requireCurrent(operation.reservation);
    // A cancelled reservation must never leave the writer armed for someone else's frames.
    if (!operation.reservation->isActive())
        vesk_core_cancel_trainer_identity(m_core.get());
    VeskTrainerIdentityStatus status {};
    check(vesk_core_trainer_identity_status(m_core.get(), &status));
    return TrainerIdentityInitializationStatus { m_generation, m_romSHA1,
        TrainerIdentityInitializationStatus::phaseOf(status.state), status.bytes_written };
}

// Outside the reservation's active scope, so that a cancelled holder can still end the writer.
SessionOperationResult EmulatorOwner::perform(op::CancelTrainerIdentity& operation)
{
    requireCurrent(operation.reservation);
    vesk_core_cancel_trainer_identity(m_core.get());
    return sessionresult::Completed {};
}

} // namespace prylruntime
