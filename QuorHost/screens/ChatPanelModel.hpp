#pragma once

#include <QAbstractListModel>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorhost {

class PlayerModel;

// The chat panel's and the passive feed's view of the model's chat: the lines of the channel being written
// to, what the channel allows, the two newest lines of any channel, and sending. Main thread.
class ChatPanelModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::PlayerModel* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QString channel READ channel NOTIFY chatChanged)
    Q_PROPERTY(bool capabilitiesKnown READ capabilitiesKnown NOTIFY chatChanged)
    Q_PROPERTY(bool channelAllowed READ channelAllowed NOTIFY chatChanged)
    Q_PROPERTY(QString scopeText READ scopeText NOTIFY chatChanged)
    Q_PROPERTY(QString lastEntryID READ lastEntryID NOTIFY chatChanged)
    // The feed's lines: maps of "prefix", "sender", "text" and "system".
    Q_PROPERTY(QVariantList feedLines READ feedLines NOTIFY chatChanged)
    // What the feed says while it has no lines; empty where the game has no chat at all, or says its notice.
    Q_PROPERTY(QString feedPlaceholder READ feedPlaceholder NOTIFY chatChanged)
    // What the feed says above its lines while the world session has ended: how to rejoin; else empty.
    Q_PROPERTY(QString feedNotice READ feedNotice NOTIFY chatChanged)
    // Why chat is not open yet, when the reason is known: a new game's chat opens with its first save.
    Q_PROPERTY(QString waitingReason READ waitingReason NOTIFY chatChanged)
    // The character's chat is closed only until the connection is back: a line sent now waits for it.
    Q_PROPERTY(bool sendsLater READ sendsLater NOTIFY chatChanged)
    // The lines sent while the chat was closed, or while earlier such lines waited, that wait to go out in
    // the order written as the channel opens again; and what the panel says of them (empty: none waits).
    Q_PROPERTY(QStringList waitingLines READ waitingLines NOTIFY chatChanged)
    Q_PROPERTY(QString waitingNotice READ waitingNotice NOTIFY chatChanged)
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")

public:
    enum Role { entryIDRole = Qt::UserRole + 1, senderRole, textRole, systemRole, regionJoinRole };

    static constexpr int maximumDraftScalars = 280;

    using QAbstractListModel::QAbstractListModel;

    PlayerModel* player() const { return m_player; }
    void setPlayer(PlayerModel* player);
    QString channel() const;
    bool capabilitiesKnown() const;
    bool channelAllowed() const;
    QString scopeText() const;
    QString lastEntryID() const;
    QVariantList feedLines() const;
    QString feedPlaceholder() const;
    QString feedNotice() const;
    QString waitingReason() const;
    bool sendsLater() const;
    QStringList waitingLines() const;
    QString waitingNotice() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Chooses the channel of a picker segment ("local" or "global").
    Q_INVOKABLE void chooseChannel(const QString& tag);
    // Sends the draft as typed on the current channel; whether it was handed on. While the chat is closed
    // until the connection is back, or lines written so still wait, the draft is kept instead, after them,
    // and sent as its turn comes; whether it was kept.
    Q_INVOKABLE bool send(const QString& draft);
    Q_INVOKABLE bool canSend(const QString& draft) const;
    // The draft cut to its first 280 Unicode scalars.
    Q_INVOKABLE static QString limitedDraft(const QString& draft);
    // The message list's height for the height the layout gives the panel.
    Q_INVOKABLE static double listHeight(double availableHeight, bool noticeShown);
    Q_INVOKABLE static bool isCompact(double availableHeight) { return availableHeight < 230; }

    // Where a bubble of the measured size is centred: on its anchor where there is room, else pushed inward
    // to keep clear of the visible area's edges (or centred in it when it is too small).
    Q_INVOKABLE static QPointF bubbleCentre(QPointF anchor, QRectF visible, QSizeF measured);

signals:
    void playerChanged();
    void chatChanged();

private:
    void reload();
    bool waitsForFirstSave() const;

    QPointer<PlayerModel> m_player;
    // Indices into the snapshot's entries that are on the current channel, and those entries' ids: a
    // change that only adds lines inserts rows, so the list keeps its place instead of starting over.
    std::vector<std::size_t> m_rows;
    std::vector<std::string> m_rowIDs;
};

} // namespace quorhost
