#include "PrylRuntime/session/EmulatorOwner.hpp"
#include "PrylRuntime/session/policies/CartridgePolicyRows.hpp"

#include "VeskCore/VeskDexPolicy.h"
#include "VeskCore/VeskRadicalRed.h"

namespace prylruntime {

namespace op = sessionoperation;

namespace {

constexpr sessionresult::Completed switchCompleted {};

} // namespace

void EmulatorOwner::installSharedDex()
{
    VeskDexPolicyStatus status {};
    check(vesk_core_dex_policy_status(m_core.get(), &status));
    if (!status.installed)
        throw EmulatorError(EmulatorError::Case::notLoaded);
    const auto& record = *m_sharedDexRecord;
    check(vesk_core_set_shared_dex(m_core.get(), status.generation, status.value, record.seen.data(),
        record.caught.data(), VESK_DEX_FLAGS_SIZE));
}

// The record is kept at once: a cartridge without the dex policy gets it at the next load of one that has.
SessionOperationResult EmulatorOwner::perform(op::SetSharedDex& operation)
{
    auto& record = operation.record;
    if (record.seen.size() != VESK_DEX_FLAGS_SIZE || record.caught.size() != VESK_DEX_FLAGS_SIZE)
        throw EmulatorError::native("shared Pokédex record");
    m_sharedDexRecord = std::move(record);
    const auto row = cartridgePolicyRow(m_romSHA1);
    if (m_loaded && !m_ferryPreparationOnly && row && row->dex)
        installSharedDex();
    return switchCompleted;
}

// Any other game, or none, has no such switch: the request completes without effect.
SessionOperationResult EmulatorOwner::perform(op::SetRadicalRedAdmin& operation)
{
    const auto row = cartridgePolicyRow(m_romSHA1);
    if (!m_loaded || m_ferryPreparationOnly || !row || !row->radicalRed)
        return switchCompleted;
    VeskRadicalRedPolicyStatus status {};
    check(vesk_core_radical_red_policy_status(m_core.get(), &status));
    if (!status.installed)
        throw EmulatorError(EmulatorError::Case::notLoaded);
    check(vesk_core_set_radical_red_admin(
        m_core.get(), status.generation, status.revision, operation.on ? 1 : 0));
    return switchCompleted;
}

} // namespace prylruntime
