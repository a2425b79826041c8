/*
 * Puts the owned cartridge back into a session that reports none loaded, then hands it to the
 * display and the companions. reconcilePlayback awaits the reload between pausing and resuming the
 * session, so a throw here keeps the game from starting. Since every wait lets other work in, the
 * reload remembers the lifecycle generation and the cartridge token at its start and checks them
 * again before it goes on. The presentation is bound only after the session has confirmed the ROM,
 * and the proof of the saved world then finishes on its own.
 */
#include "QuorHost/player/PlayerStage.hpp"
#include "QuorHost/player/playback/PlayerPlayback.hpp"

#include "QuorHost/display/GameFrameSource.hpp"
#include "QuorHost/support/OffThread.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <QPointer>

namespace quorhost {

QCoro::Task<> PlayerPlayback::reloadMissingNativeCartridge()
{
    try {
        // Asking for the identity is the probe: an answer means the session still holds a
        // cartridge, and nothing is touched.
        co_await m_core.session->cartridgeIdentity();
        co_return;
    } catch (const prylruntime::EmulatorError& error) {
        if (error.errorCase() != prylruntime::EmulatorError::Case::notLoaded || !m_core.ownedCartridge)
            throw;
    }
    // Another load or switch owns the model. (The save coordinator's own errors stand in as the session's.)
    if (m_stage.busy())
        throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::notLoaded);
    QPointer<PlayerPlayback> self(this);
    // Busy closes acceptsInput and turns away a second reload at the check above, so every way out
    // through the code below has to clear it.
    m_stage.setBusy(true);
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    // A copy, because the owned cartridge can be replaced during the waits; the token comparison
    // needs the one this reload began with.
    const OwnedCartridge cartridge = *m_core.ownedCartridge;
    // A newer lifecycle or another cartridge took over while this reload waited.
    const auto ensureCurrent = [&](std::optional<std::string> loadedROM = std::nullopt) {
        // Tested first, since the members read below are gone once the player is destroyed.
        if (!self)
            throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped);
        const bool current = m_core.lifecycleGeneration == lifecycle && m_core.ownedCartridge
            && m_core.ownedCartridge->token == cartridge.token
            && (!loadedROM || *loadedROM == cartridge.romID);
        if (!current) {
            m_stage.setBusy(false);
            throw prylruntime::EmulatorError::generationMismatch(lifecycle, m_core.lifecycleGeneration);
        }
    };
    try {
        auto store = m_surroundings.batterySaves();
        const auto battery
            = co_await offThread([store, romID = cartridge.romID] { return store->load(romID); });
        ensureCurrent();
        std::optional<Bytes> save;
        std::optional<prylruntime::CartridgeRTCState> rtc;
        if (battery) {
            // An empty image counts as no save, yet its clock state is still passed on to the
            // load.
            if (!battery->image.bytes().empty())
                save = battery->image.bytes();
            rtc = battery->image.rtc();
        }
        auto seed = co_await m_surroundings.prepareNuzlockeLoad(cartridge.rom, cartridge.romID);
        ensureCurrent();
        co_await m_core.session->load(cartridge.rom, save, rtc, std::move(seed));
        if (self)
            m_surroundings.installExtendedViewPainter(cartridge.rom);
        ensureCurrent();
        const auto loaded = co_await m_core.session->cartridgeIdentity();
        // Here the session's own hash must match too, so another ROM is never bound under this
        // cartridge's token.
        ensureCurrent(loaded.romSHA1);
        bindCartridgePresentation(cartridge, save);
    } catch (...) {
        if (self)
            m_stage.setBusy(false);
        throw;
    }
    co_await m_surroundings.applyMigrationObedience();
    if (self)
        m_stage.setBusy(false);
}

void PlayerPlayback::bindCartridgePresentation(
    const OwnedCartridge& cartridge, const std::optional<Bytes>& save)
{
    // A new character's first save belongs to the load it was scripted in.
    m_surroundings.keepFirstSaveOnlyFor(cartridge.token);
    // Nothing of the previous cartridge stays on screen; the next packet fills it again.
    m_core.companions.readAloud->unload();
    m_core.companions.worldOverlay->unload();
    m_core.companions.worldPresence->unload();
    setFrame(std::nullopt);
    // setFrame clears the latest frame and the has-frame state, but the packet is held separately
    // and needs its own reset.
    m_displayFrames.setPresentationPacket(std::nullopt);
    m_core.companions.readAloud->loadCartridge(cartridge.rom, m_stage.title().toStdString());
    const WorldPresenceCartridge loaded
        = m_core.companions.worldPresence->loadCartridge(cartridge.rom, cartridge.romID);
    m_worldPresenceCartridge = loaded;
    m_core.companions.worldOverlay->loadCartridge(cartridge.rom, loaded);
    proveSavedWorld(loaded, save);
}

// The binding does not await this task, so both arguments are taken by value: the caller's
// references may be gone when validation ends.
QCoro::Task<> PlayerPlayback::proveSavedWorld(WorldPresenceCartridge loaded, std::optional<Bytes> save)
{
    QPointer<PlayerPlayback> self(this);
    const auto identity = co_await ProvenSavedWorldIdentity::validate(loaded.romID, std::move(save));
    // The publisher and the overlay ignore an identity for a load they no longer hold.
    if (!self)
        co_return;
    m_core.companions.worldPresence->setProvenSavedIdentity(identity, loaded, std::nullopt, false);
    m_core.companions.worldOverlay->setProvenSavedIdentity(identity, loaded, std::nullopt);
}

} // namespace quorhost
