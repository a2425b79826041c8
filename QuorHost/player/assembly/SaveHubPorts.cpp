/*
 * Does the cartridge work behind the save hub's ports: naming the cartridge in play, connecting
 * its saved identity to the world companions, adopting a restored battery, and handing out the
 * ROM. The hub first gets a selection from saveHubSelection and later passes it back, and the
 * other methods compare it with the cartridge now owned. The coroutines can be overtaken while
 * they wait, so they copy what they need beforehand and check the assembly and the cartridge again
 * before they go on.
 */
#include "QuorHost/player/assembly/PlayerAssembly.hpp"

#include "QuorHost/support/OffThread.hpp"

#include <QPointer>

namespace quorhost {

using prylsavecoordinator::SaveReconciliationError;
using prylsavecoordinator::SaveReconciliationSelection;

// Never returns. Callers use it as a guard and go straight on to use what they have just tested.
void PlayerAssembly::failSaveHubPort(SaveReconciliationError::Case failure)
{
    throw SaveReconciliationError(failure);
}

QCoro::Task<SaveReconciliationSelection> PlayerAssembly::saveHubSelection()
{
    QPointer<PlayerAssembly> self(this);
    if (!m_core.ownedCartridge)
        failSaveHubPort(SaveReconciliationError::Case::noCartridge);
    // A copy, because the owned cartridge may be replaced during the wait. If the token was A
    // before and is B afterwards, the selection fails even when both cartridges hold the same ROM.
    const OwnedCartridge opened = *m_core.ownedCartridge;
    // The temporary shared pointer keeps the session alive until it has answered, even if the
    // assembly goes away.
    const prylruntime::EmulatorCartridgeIdentity running
        = co_await std::shared_ptr(m_core.session)->cartridgeIdentity();
    // The cartridge may have been replaced while the session answered.
    if (!self || !m_core.ownedCartridge || m_core.ownedCartridge->token != opened.token
        || running.romSHA1 != opened.romID)
        failSaveHubPort(SaveReconciliationError::Case::nativeIdentityChanged);
    co_return SaveReconciliationSelection { opened.token, running.romSHA1, running.generation };
}

QCoro::Task<> PlayerAssembly::connectSaveHubPresence(SaveReconciliationSelection selection)
{
    QPointer<PlayerAssembly> self(this);
    // Tests self first, since the members may not be touched once the assembly is destroyed. It
    // runs before the waits and again after them; between the two only local copies are used.
    const auto holdsSelection = [&] {
        return self && m_core.ownedCartridge && m_core.ownedCartridge->token == selection.token
            && m_surroundings.worldPresenceCartridge();
    };
    if (!holdsSelection())
        failSaveHubPort(SaveReconciliationError::Case::retired);
    const WorldPresenceCartridge loaded = *m_surroundings.worldPresenceCartridge();
    auto store = m_surroundings.batterySaves();
    // The load runs off this thread with its own copies of the store and the ROM hash, so it does
    // not depend on the assembly.
    const std::optional<prylruntime::LoadedBatterySave> stored
        = co_await offThread([store, romID = selection.romSHA1] { return store->load(romID); });
    std::optional<Bytes> bytes;
    if (stored)
        bytes = stored->image.bytes();
    // With no stored battery, empty bytes are validated, and an empty identity is passed on
    // instead of failing. rebindAuthoritativeCartridge is stricter and requires an identity.
    const std::optional<ProvenSavedWorldIdentity> identity
        = co_await ProvenSavedWorldIdentity::validate(selection.romSHA1, std::move(bytes));
    if (!holdsSelection())
        failSaveHubPort(SaveReconciliationError::Case::retired);
    m_core.companions.worldPresence->setProvenSavedIdentity(identity, loaded, selection.generation, true);
    m_core.companions.worldOverlay->setProvenSavedIdentity(identity, loaded, selection.generation);
    co_await m_core.companions.worldPresence->connectSavedCartridge(loaded, selection.generation);
}

QCoro::Task<> PlayerAssembly::rebindAuthoritativeCartridge(
    prylruntime::AuthoritativeRestoreReceipt receipt, Bytes bytes)
{
    using Case = SaveReconciliationError::Case;
    QPointer<PlayerAssembly> self(this);
    const std::optional<WorldPresenceCartridge> held = m_surroundings.worldPresenceCartridge();
    if (!m_core.ownedCartridge || m_core.ownedCartridge->romID != receipt.context.romSHA1() || !held)
        failSaveHubPort(Case::nativeIdentityChanged);
    const QUuid token = m_core.ownedCartridge->token;
    const WorldPresenceCartridge loaded = *held;
    // Catches a new game life even when the token is unchanged: 7 before the wait and 8 after it
    // is a failure.
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    const std::optional<ProvenSavedWorldIdentity> identity
        = co_await ProvenSavedWorldIdentity::validate(receipt.context.romSHA1(), std::move(bytes));
    // The restored battery must be exactly the service's save, in the same game life.
    if (!self || m_core.lifecycleGeneration != lifecycle || !m_core.ownedCartridge
        || m_core.ownedCartridge->token != token || !identity
        || identity->imageDigest != receipt.context.rawDigest())
        failSaveHubPort(Case::nativeIdentityChanged);
    // Reached only after the digest has matched the receipt, so a battery that differs from the
    // service's save never becomes the proven identity.
    m_core.companions.worldPresence->setProvenSavedIdentity(identity, loaded, receipt.generation, false);
    m_core.companions.worldOverlay->setProvenSavedIdentity(identity, loaded, receipt.generation);
    co_await m_surroundings.applyMigrationObedience();
}

Bytes PlayerAssembly::saveHubROM(const SaveReconciliationSelection& selection) const
{
    // Both token and ROM must match, so a selection taken before a cartridge change cannot fetch
    // the new cartridge's ROM. Nothing is awaited here, so one check is enough.
    if (!m_core.ownedCartridge || m_core.ownedCartridge->token != selection.token
        || m_core.ownedCartridge->romID != selection.romSHA1)
        failSaveHubPort(SaveReconciliationError::Case::noCartridge);
    return m_core.ownedCartridge->rom.bytes();
}

} // namespace quorhost
