/*
 * Passes a chosen local file to the player for import and keeps the loading flag and error text
 * that go with it. State changes run through setState, which signals only a real difference.
 */
#include "FollowerArtworkImport.hpp"

#include "QuorHost/player/PlayerModel.hpp"

#include <QCoro/QCoroTask>

namespace quorhost {

void FollowerArtworkImport::setPlayer(PlayerModel* player)
{
    if (m_player == player)
        return;
    m_player = player;
    emit playerChanged();
}

void FollowerArtworkImport::setState(bool loading, QString error)
{
    if (loading == m_loading && error == m_error)
        return;
    m_loading = loading;
    m_error = std::move(error);
    emit stateChanged();
}

void FollowerArtworkImport::importChosen(const QUrl& file)
{
    if (!m_player)
        return;
    if (!file.isLocalFile()) {
        setState(m_loading, QString::fromUtf8(openFailure));
        return;
    }
    setState(true, m_error);
    // The pointers and path are parameters rather than captures, because a coroutine keeps its
    // parameters across co_await, while captures would die with this temporary lambda.
    [](QPointer<FollowerArtworkImport> self, QPointer<PlayerModel> player,
        std::filesystem::path path) -> QCoro::Task<> {
        bool failed = false;
        try {
            co_await player->importFollowerArt(std::move(path));
        } catch (const std::exception&) {
            // The alert says what to do; the store's own error text is not shown.
            failed = true;
        }
        // This object may have been destroyed during the import. Success leaves the current error
        // text in place.
        if (self)
            self->setState(false, failed ? QString::fromUtf8(importFailure) : self->m_error);
    }(this, m_player, file.toLocalFile().toStdString());
}

void FollowerArtworkImport::dismissError()
{
    setState(m_loading, QString());
}

} // namespace quorhost
