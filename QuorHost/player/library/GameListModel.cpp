/*
 * Serves a flat, read-only list of library games to views, replacing its contents as a whole
 * through a model reset.
 */
#include "QuorHost/player/library/GameListModel.hpp"

namespace quorhost {

int GameListModel::rowCount(const QModelIndex& parent) const
{
    // Entries have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : count();
}

QVariant GameListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const auto& game = m_games[static_cast<std::size_t>(index.row())];
    switch (role) {
    case romSHA1Role:
        return QString::fromStdString(game.romSHA1);
    case titleRole:
    case Qt::DisplayRole:
        return QString::fromStdString(game.title);
    default:
        return {};
    }
}

QHash<int, QByteArray> GameListModel::roleNames() const
{
    return { { romSHA1Role, "romSHA1" }, { titleRole, "title" } };
}

void GameListModel::setGames(std::vector<prylruntime::LibraryGame> games)
{
    // An equal list causes no reset, which would cost views their scroll position and delegates.
    if (games == m_games)
        return;
    // Compared before the move below replaces the old list.
    const bool countChanges = games.size() != m_games.size();
    beginResetModel();
    m_games = std::move(games);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

} // namespace quorhost
