/*
 * Declares the list model through which QML reads library entries by role, while C++ code reads
 * the same vector directly. Replacing that vector through setGames is what notifies views.
 */
#pragma once

#include "PrylRuntime/library/LibraryGame.hpp"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace quorhost {

// The library as the library screen lists it, most recently used first.
class GameListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player model owns the library list.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Starts above Qt::UserRole to stay clear of Qt's own roles.
    enum Role { romSHA1Role = Qt::UserRole + 1, titleRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_games.size()); }
    const std::vector<prylruntime::LibraryGame>& games() const { return m_games; }
    void setGames(std::vector<prylruntime::LibraryGame> games);

signals:
    // Emitted after the reset has ended, so a handler reads the new count.
    void countChanged();

private:
    std::vector<prylruntime::LibraryGame> m_games;
};

} // namespace quorhost
