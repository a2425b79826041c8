// Which of the two the window shows: back from the library to the running game, or the game put away for the
// library.
#include "QuorHost/player/PlayerStage.hpp"
#include "QuorHost/player/opening/PlayerOpening.hpp"

#include <QPointer>

namespace quorhost {

QCoro::Task<> PlayerOpening::returnToGame()
{
    if (!m_stage.loaded() || m_stage.busy() || m_surroundings.libraryBusy())
        co_return;
    m_stage.setShowingLibrary(false);
    co_await m_surroundings.reconcilePlayback();
}

QCoro::Task<> PlayerOpening::returnToLibrary()
{
    QPointer<PlayerOpening> self(this);
    co_await m_surroundings.waitForBackgroundSave();
    if (!self || m_stage.busy())
        co_return;
    m_stage.setBusy(true);
    if (!co_await m_surroundings.saveBeforeLeavingGame()) {
        if (self)
            m_stage.setBusy(false);
        co_return;
    }
    if (!self)
        co_return;
    m_stage.setShowingLibrary(true);
    co_await m_surroundings.reconcilePlayback();
    if (!self)
        co_return;
    if (m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave())
        m_surroundings.setLibraryMessage(m_stage.message());
    else
        m_surroundings.setLibraryMessage({});
    co_await m_surroundings.refreshLibrary();
    if (self)
        m_stage.setBusy(false);
}

} // namespace quorhost
