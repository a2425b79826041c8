#include "QuorHost/player/save/PlayerSaves.hpp"

#include "QuorHost/player/DrivenInput.hpp"
#include "QuorHost/support/ShownFailure.hpp"

#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"

namespace quorhost {

QCoro::Task<> PlayerSaves::closeMenuLeftOpen(prylfeatures::FireRedAutoSaveDriver& driver, QUuid token)
{
    if (!driver.menuOpened)
        co_return;
    QPointer<PlayerSaves> self(this);
    const auto sameGame
        = [&] { return self && m_core.ownedCartridge && m_core.ownedCartridge->token == token; };
    prylruntime::Reservation reservation;
    bool ownReservation = false;
    try {
        // A pause or a cancellation took the run's reservation: the menu is closed under one of its own.
        if (m_autoSaveReservation && m_autoSaveReservation->isActive()) {
            reservation = m_autoSaveReservation;
        } else {
            if (const auto lost = std::exchange(m_autoSaveReservation, nullptr)) {
                try {
                    co_await m_core.session->releaseInputReservation(lost);
                } catch (const std::exception&) {
                    // The session let go of it already.
                }
            }
            if (!sameGame())
                co_return;
            reservation
                = co_await m_core.session->reserveInput(driver.identity.generation, driver.identity.romSHA1);
            ownReservation = true;
        }
        if (!sameGame())
            throw std::runtime_error("The game changed while its menu was being closed.");
        auto frame = co_await m_core.session->captureReservedMemory(reservation);
        // A save the game wrote meanwhile runs no frame until it is stored; the menu is the game's then.
        while (sameGame() && !m_core.session->pendingBatterySave()) {
            const auto input = driver.retreat(frame.memory, frame.frameSequence);
            if (!input)
                break;
            frame = co_await advanceOrSeePendingSave(*m_core.session,
                prylruntime::GuardedInputBatch(
                    input->expectedFrameSequence, input->expectations, input->script),
                reservation);
        }
    } catch (const std::exception&) {
        qCWarning(saveLog).noquote() << "The start menu the automatic save opened could not be closed:"
                                     << QString::fromStdString(failureCause(std::current_exception()));
    }
    if (ownReservation && self) {
        try {
            co_await m_core.session->releaseInputReservation(reservation);
        } catch (const std::exception&) {
            // Taken back by the session itself: nothing is left to release.
        }
    }
}

} // namespace quorhost
