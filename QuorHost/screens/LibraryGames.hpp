#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace quorhost {

class PlayerModel;

// The library screen's view of the player's games: those whose title contains the search text (case
// ignored, everything else counted: diacritics, spaces, the text exactly as typed), in the library's order,
// with the facts a card shows; and the import of the files chosen in the file dialog. Main thread.
class LibraryGames : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::PlayerModel* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // All games of the library, not only the visible ones.
    Q_PROPERTY(int total READ total NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")

public:
    enum Role { romSHA1Role = Qt::UserRole + 1, titleRole, recentlyPlayedRole, libraryRowRole };

    using QAbstractListModel::QAbstractListModel;

    PlayerModel* player() const { return m_player; }
    void setPlayer(PlayerModel* player);
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    int count() const { return static_cast<int>(m_rows.size()); }
    int total() const;
    // "%lld %@ on this computer" with "game" for exactly one and "games" otherwise.
    QString countText() const;

    static bool matches(const QString& title, const QString& search);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Imports the files one after another, in order; one that fails does not stop the rest. The library's
    // message then says, a line for each file, which game came in or, naming the file, why none did.
    Q_INVOKABLE void importFiles(const QList<QUrl>& files);
    // Renames the game at the library row, or returns why the title cannot be used (and changes nothing),
    // so that the rename dialog stays open with what was typed.
    Q_INVOKABLE QString rename(int libraryRow, const QString& title);

signals:
    void playerChanged();
    void searchChanged();
    void countChanged();

private:
    void refilter();

    QPointer<PlayerModel> m_player;
    QString m_search;
    // Rows of the player's library that are visible.
    std::vector<int> m_rows;
};

} // namespace quorhost
