/*
 * Keeps the state that tells who drives the running game and who stores its saves: the guest's
 * identity, the bootstrap reservation, the geography save and the managed first save. The queries
 * here combine these for the rest of the model.
 */
#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"

#include "QuorHost/player/controlled/ManagedFirstSave.hpp"

#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include <QCoro/QCoroFuture>

namespace quorhost {

PlayerControlledGameplay::PlayerControlledGameplay(const PlayerCore& core, Surroundings surroundings)
    : m_core(core)
    , m_surroundings(std::move(surroundings))
{
}

PlayerControlledGameplay::~PlayerControlledGameplay() = default;

void PlayerControlledGameplay::setSaveTrade(
    std::weak_ptr<const prylsavecoordinator::SaveTradeCoordinator> hub)
{
    m_saveTrade = std::move(hub);
}

void PlayerControlledGameplay::setGuest(std::optional<pryltrade::TradeDeliveryIdentity> identity)
{
    m_guest = std::move(identity);
}

QCoro::Task<> PlayerControlledGameplay::writerFinished() const
{
    // A copy of the pointer, because commitBattery resets m_writer when the commit ends.
    const auto writer = m_writer;
    if (!writer)
        co_return;
    QFuture<prylsavecoordinator::ControlledBatteryCommit> written = writer->future();
    try {
        co_await written;
    } catch (...) {
        // Only its end is waited for.
    }
}

bool PlayerControlledGameplay::storesPendingSaves() const
{
    return m_guest || m_bootstrapReservation || m_geographySaveInProgress;
}

bool PlayerControlledGameplay::resumesItsOwnSave() const
{
    return m_geographySaveInProgress || m_managedFirstSave;
}

void PlayerControlledGameplay::captureFirstSave(const prylruntime::CompletedBatterySave& battery)
{
    // A save of another load or ROM is passed over without an error; capture() throws just for one
    // of this load that fails its proof.
    if (m_managedFirstSave && m_managedFirstSave->selection.generation == battery.sessionGeneration
        && m_managedFirstSave->selection.romSHA1 == battery.image.romSHA1())
        m_managedFirstSave->capture(battery);
}

void PlayerControlledGameplay::keepFirstSaveOnlyFor(const QUuid& token)
{
    // The token names one load, so a retry in the same load keeps its progress.
    if (m_managedFirstSave && m_managedFirstSave->selection.token != token)
        m_managedFirstSave.reset();
}

} // namespace quorhost
