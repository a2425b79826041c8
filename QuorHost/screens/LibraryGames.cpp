/*
 * Shows the player's games as a list model narrowed by the search text, and passes imports and
 * renames on to the player. refilter() fills m_rows with the library positions of the matching
 * games, and data() goes through it to reach a game. It runs again when the player, the search or
 * the player's list changes, because stored positions are good only for the list they were taken
 * from.
 */
#include "LibraryGames.hpp"

#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/support/ChosenFile.hpp"

#include "PrylRuntime/library/LibraryError.hpp"
#include "PrylRuntime/library/LibraryTitle.hpp"

#include <QCoro/QCoroTask>

namespace quorhost {

void LibraryGames::setPlayer(PlayerModel* player)
{
    if (m_player == player)
        return;
    // The old list is disconnected while m_player still points to it; otherwise its changes would
    // go on resetting this model.
    if (m_player)
        disconnect(m_player->gameList(), nullptr, this, nullptr);
    m_player = player;
    if (m_player) {
        connect(m_player->gameList(), &QAbstractItemModel::modelReset, this, &LibraryGames::refilter);
        // A changed title can bring a game into the search result or take it out, so changed data
        // needs a new filter pass too.
        connect(m_player->gameList(), &QAbstractItemModel::dataChanged, this, &LibraryGames::refilter);
    }
    refilter();
    emit playerChanged();
}

void LibraryGames::setSearch(const QString& search)
{
    if (m_search == search)
        return;
    m_search = search;
    refilter();
    emit searchChanged();
}

int LibraryGames::total() const
{
    return m_player ? m_player->gameList()->count() : 0;
}

// Counts the whole library, not the search result: with 12 games and 3 matches it says "12 games
// on this computer". Only 1 takes the singular.
QString LibraryGames::countText() const
{
    const int games = total();
    return QStringLiteral("%1 %2 on this computer").arg(games).arg(games == 1 ? "game" : "games");
}

bool LibraryGames::matches(const QString& title, const QString& search)
{
    return search.isEmpty() || title.contains(search, Qt::CaseInsensitive);
}

// Library order is kept: searching "b" in "Ab", "C", "Bd" gives m_rows {0, 2}. The rows change
// between the begin and end calls of the reset, as Qt requires, so views read them anew.
void LibraryGames::refilter()
{
    beginResetModel();
    m_rows.clear();
    if (m_player) {
        const auto& games = m_player->gameList()->games();
        for (std::size_t row = 0; row < games.size(); ++row) {
            if (matches(QString::fromStdString(games[row].title), m_search))
                m_rows.push_back(static_cast<int>(row));
        }
    }
    endResetModel();
    emit countChanged();
}

int LibraryGames::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LibraryGames::data(const QModelIndex& index, int role) const
{
    if (!m_player || !index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const int libraryRow = m_rows[static_cast<std::size_t>(index.row())];
    const auto& games = m_player->gameList()->games();
    // The list may have become shorter before refilter() has run, and a stored position could then
    // lie past its end.
    if (libraryRow >= static_cast<int>(games.size()))
        return {};
    const auto& game = games[static_cast<std::size_t>(libraryRow)];
    switch (role) {
    case romSHA1Role:
        return QString::fromStdString(game.romSHA1);
    case titleRole:
    case Qt::DisplayRole:
        return QString::fromStdString(game.title);
    case recentlyPlayedRole:
        return game.lastPlayedAt.has_value();
    case libraryRowRole:
        // The position in the full library, which rename() takes; the visible row differs from it
        // as soon as the search hides an earlier game.
        return libraryRow;
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryGames::roleNames() const
{
    return { { romSHA1Role, "romSHA1" }, { titleRole, "title" }, { recentlyPlayedRole, "recentlyPlayed" },
        { libraryRowRole, "libraryRow" } };
}

void LibraryGames::importFiles(const QList<QUrl>& files)
{
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine, while captures would be gone with the temporary lambda at the first suspension.
    // The player is held weakly and checked after each wait, as it may be destroyed meanwhile.
    [](QPointer<PlayerModel> player, QList<QUrl> files) -> QCoro::Task<> {
        // A line for each file: the game it brought in, or why it brought none, naming the file. A file
        // refused makes the whole an error.
        QStringList outcomes;
        bool refused = false;
        for (const QUrl& file : files) {
            if (!player)
                co_return;
            const std::filesystem::path path = file.toLocalFile().toStdString();
            try {
                co_await player->importGame(path);
                if (player)
                    outcomes.append(player->libraryMessage());
            } catch (const ChosenFileError& error) {
                // This text is used as it stands, while the other errors below get the file name
                // put in front. Either way the loop goes on with the next file.
                outcomes.append(QString::fromStdString(error.what()));
                refused = true;
            } catch (const std::exception& error) {
                outcomes.append(
                    QString::fromStdString("“" + path.filename().string() + "”: " + error.what()));
                refused = true;
            }
        }
        // Set once, after the last file: three files with one refused give three lines, shown
        // together as an error.
        if (player && refused)
            player->setLibraryError(outcomes.join('\n'));
        else if (player)
            player->setLibraryMessage(outcomes.join('\n'));
    }(m_player, files);
}

// Returns the text of the error, or an empty string if the title is acceptable. The check is made
// on the trimmed title, so one of spaces alone is judged as empty, but the player is given the
// title as typed.
QString LibraryGames::rename(int libraryRow, const QString& title)
{
    namespace librarytitle = prylruntime::librarytitle;
    if (!librarytitle::isTitle(librarytitle::trimmed(title.toStdString())))
        return QString::fromStdString(
            prylruntime::LibraryError::text(prylruntime::LibraryError::Case::invalidTitle));
    if (m_player)
        m_player->renameGameAt(libraryRow, title);
    return {};
}

} // namespace quorhost
