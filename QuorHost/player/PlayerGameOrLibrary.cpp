// Which of the two the window shows: back from the library to the running game, or the game put away for the
// library.
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/library/PlayerLibrary.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include <QPointer>

namespace quorhost {

QCoro::Task<> PlayerModel::returnToGame()
{
    if (!m_stage.loaded() || m_stage.busy() || m_library->busy())
        co_return;
    m_stage.setShowingLibrary(false);
    co_await reconcilePlayback();
}

QCoro::Task<> PlayerModel::returnToLibrary()
{
    QPointer<PlayerModel> self(this);
    co_await m_saves->waitForBackgroundSave();
    if (!self || m_stage.busy())
        co_return;
    m_stage.setBusy(true);
    if (!co_await m_saves->saveBeforeLeavingGame(true)) {
        if (self)
            m_stage.setBusy(false);
        co_return;
    }
    if (!self)
        co_return;
    m_stage.setShowingLibrary(true);
    co_await reconcilePlayback();
    if (!self)
        co_return;
    if (m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave())
        m_library->setMessage(m_stage.message());
    else
        m_library->setMessage({});
    co_await m_library->refresh();
    if (self)
        m_stage.setBusy(false);
}

} // namespace quorhost
