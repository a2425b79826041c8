/*
 * Turns the player model's chat snapshot into list rows for the chosen channel and into the short
 * texts shown around them. PlayerModel::chatChanged runs reload(), which rebuilds the row indices
 * and then emits this model's own chatChanged, the signal its chat properties share. The rows hold
 * only positions in the snapshot, so data() looks the entry up there each time.
 * capabilitiesKnown() tells an open chat from a closed one, and with it whether a draft is sent or
 * held for later.
 */
#include "ChatPanelModel.hpp"

#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"

#include <algorithm>
#include <utility>

namespace quorhost {

using prylservices::PresenceChatChannel;
using prylservices::PresenceChatEntry;

namespace {

QString senderOf(const PresenceChatEntry& entry)
{
    return entry.message.isSystem() ? QStringLiteral("Quor · Server")
                                    : QString::fromStdString(entry.message.senderLabel());
}

} // namespace

void ChatPanelModel::setPlayer(PlayerModel* player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player) {
        connect(m_player, &PlayerModel::chatChanged, this, &ChatPanelModel::reload);
        // The new game's state decides whether chat waits for the first save.
        connect(m_player, &PlayerModel::connectionChanged, this, &ChatPanelModel::chatChanged);
    }
    // The rows must be rebuilt first, because m_rows still indexes the former player's entries
    // when playerChanged goes out to QML.
    reload();
    emit playerChanged();
}

// Collects the current channel's entries, then either appends to the list or resets it. Without a
// player the collected rows are empty, which clears a filled list by a reset.
void ChatPanelModel::reload()
{
    std::vector<std::size_t> rows;
    std::vector<std::string> ids;
    if (m_player) {
        const auto& entries = m_player->chat().snapshot().entries;
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (entries[index].message.channel == m_player->chat().channel()) {
                rows.push_back(index);
                ids.push_back(entries[index].id());
            }
        }
    }
    // The old ids must be a prefix of the new ones. Ids 7, 8 followed by 7, 8, 9 extend; 8, 9
    // reset, as when the oldest entry is gone. The size test comes first because std::equal reads
    // as many new ids as there are old ones.
    const bool extends
        = ids.size() >= m_rowIDs.size() && std::equal(m_rowIDs.begin(), m_rowIDs.end(), ids.begin());
    if (!extends) {
        beginResetModel();
        m_rows = std::move(rows);
        m_rowIDs = std::move(ids);
        endResetModel();
    } else {
        const auto kept = static_cast<int>(m_rowIDs.size());
        const auto added = static_cast<int>(ids.size()) - kept;
        // Qt wants the insertion announced before the rows change, with an inclusive last row: 5
        // kept and 2 added announce rows 5 to 6.
        if (added > 0)
            beginInsertRows({}, kept, kept + added - 1);
        // Replaced even when nothing was added: entries of the other channel may have come or
        // gone, which moves the positions while the ids stay the same.
        m_rows = std::move(rows);
        m_rowIDs = std::move(ids);
        if (added > 0)
            endInsertRows();
        // Only ids were compared, so the content behind a kept row may differ and its delegates
        // must read it again.
        if (kept > 0)
            emit dataChanged(index(0), index(kept - 1));
    }
    emit chatChanged();
}

QStringList ChatPanelModel::waitingLines() const
{
    QStringList waiting;
    for (const std::string& line : m_player ? m_player->chat().waitingLines() : std::vector<std::string> {})
        waiting.append(QString::fromStdString(line));
    return waiting;
}

QString ChatPanelModel::waitingNotice() const
{
    const auto waiting = waitingLines().size();
    if (waiting == 0)
        return {};
    // Lines that wait although the chat no longer does are on their way out, so the wording
    // changes from held to sending.
    if (!sendsLater())
        return waiting == 1 ? QStringLiteral("Sending the message written offline.")
                            : QStringLiteral("Sending the messages written offline, in the order written.");
    return waiting == 1
        ? QStringLiteral("Not sent: you are offline. It is sent once you are connected again.")
        : QStringLiteral(
            "Not sent: you are offline. They are sent in the order written once you are connected "
            "again.");
}

QString ChatPanelModel::channel() const
{
    return m_player ? m_player->chatChannelName() : QStringLiteral("local");
}

bool ChatPanelModel::capabilitiesKnown() const
{
    return m_player && m_player->chat().snapshot().capabilities.has_value();
}

bool ChatPanelModel::channelAllowed() const
{
    // capabilitiesKnown() also covers the null check on the player, so it has to stand first.
    return capabilitiesKnown()
        && m_player->chat().snapshot().capabilities->allows(m_player->chat().channel());
}

QString ChatPanelModel::scopeText() const
{
    if (m_player && m_player->chat().channel() == PresenceChatChannel::global)
        return QStringLiteral("All online regions");
    // Zero hops confines local chat to the map itself. While the capabilities are unknown, the
    // wider wording below is used.
    if (capabilitiesKnown() && m_player->chat().snapshot().capabilities->localHops == 0)
        return QStringLiteral("This map");
    return QStringLiteral("This map and nearby connected maps");
}

QString ChatPanelModel::lastEntryID() const
{
    if (!m_player || m_player->chat().snapshot().entries.empty())
        return {};
    // The newest entry of either channel, not just of the one listed in the rows.
    return QString::fromStdString(m_player->chat().snapshot().entries.back().id());
}

QVariantList ChatPanelModel::feedLines() const
{
    QVariantList lines;
    if (!m_player)
        return lines;
    const auto& entries = m_player->chat().snapshot().entries;
    // Taking at most the size keeps the unsigned subtraction from wrapping: 5 entries start at
    // index 3, a single one at 0.
    for (std::size_t index = entries.size() - std::min<std::size_t>(entries.size(), 2);
         index < entries.size(); ++index) {
        const auto& message = entries[index].message;
        // The system test comes first, so a server message is marked SERVER whatever channel it
        // carries.
        const QString prefix = message.isSystem()            ? QStringLiteral("SERVER ")
            : message.channel == PresenceChatChannel::global ? QStringLiteral("GLOBAL ")
                                                             : QStringLiteral("LOCAL ");
        lines.append(QVariantMap { { "prefix", prefix },
            { "sender", QString::fromStdString(message.senderLabel()) + QStringLiteral(": ") },
            { "text", QString::fromStdString(message.text) }, { "system", message.isSystem() } });
    }
    return lines;
}

QString ChatPanelModel::feedNotice() const
{
    return m_player ? m_player->worldSessionNotice() : QString();
}

QString ChatPanelModel::feedPlaceholder() const
{
    // Offline, nothing is connecting: the feed says so, or its notice says how to come back.
    if (!feedNotice().isEmpty())
        return {};
    // Tested before the capabilities, so an offline game says so even if its capabilities are
    // still present.
    if (m_player && m_player->chatAvailable() && m_player->connectionState() == QLatin1String("offline"))
        return QStringLiteral("Chat · Offline");
    if (capabilitiesKnown())
        return QStringLiteral("Chat · No messages yet");
    if (waitsForFirstSave())
        return QStringLiteral("Chat · Connecting… · opens after the first save");
    // A game without a character has no chat service, so there is nothing to connect to.
    return m_player && m_player->chatAvailable() ? QStringLiteral("Chat · Connecting…") : QString();
}

QString ChatPanelModel::waitingReason() const
{
    return waitsForFirstSave() ? QStringLiteral(
               "Chat opens once your new game has saved for the first time: play to the first save.")
                               : QString();
}

bool ChatPanelModel::waitsForFirstSave() const
{
    // A new game joins the world only once its first save is stored and sent.
    return m_player && m_player->chatAvailable() && !capabilitiesKnown() && m_player->services()
        && m_player->services()->newCampaignActive();
}

int ChatPanelModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent must report zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ChatPanelModel::data(const QModelIndex& index, int role) const
{
    if (!m_player || !index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const auto& entries = m_player->chat().snapshot().entries;
    const std::size_t entry = m_rows[static_cast<std::size_t>(index.row())];
    // The snapshot can have shrunk since the last reload(), leaving a stored position past its
    // end.
    if (entry >= entries.size())
        return {};
    const auto& line = entries[entry];
    switch (role) {
    case entryIDRole:
        return QString::fromStdString(line.id());
    case senderRole:
        return senderOf(line);
    case textRole:
        return QString::fromStdString(line.message.text);
    case systemRole:
        return line.message.isSystem();
    case regionJoinRole:
        return line.message.isRegionJoin();
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatPanelModel::roleNames() const
{
    return { { entryIDRole, "entryID" }, { senderRole, "sender" }, { textRole, "text" },
        { systemRole, "system" }, { regionJoinRole, "regionJoin" } };
}

void ChatPanelModel::chooseChannel(const QString& tag)
{
    // A tag other than "local" selects the global channel. The rows are not rebuilt here; that
    // happens when the player emits chatChanged.
    if (m_player)
        m_player->chat().setChannel(
            tag == "local" ? PresenceChatChannel::local : PresenceChatChannel::global);
}

bool ChatPanelModel::send(const QString& draft)
{
    // Earlier held lines keep even an open chat from sending directly, or the new line would
    // overtake them. Trimming only tests for a blank draft; the text is kept as typed.
    // sendsLater() implies a player, so the call below has one.
    if ((sendsLater() || (m_player && m_player->chat().linesWait())) && !draft.trimmed().isEmpty())
        return m_player->chat().holdLine(draft.toStdString(), m_player->chat().channel());
    return m_player && m_player->chat().send(draft.toStdString(), m_player->chat().channel());
}

bool ChatPanelModel::canSend(const QString& draft) const
{
    return !draft.trimmed().isEmpty() && (channelAllowed() || sendsLater());
}

bool ChatPanelModel::sendsLater() const
{
    // A character's chat comes back with the connection; a game without one has no chat to wait for.
    return m_player && m_player->joinedProfile() && !capabilitiesKnown();
}

QString ChatPanelModel::limitedDraft(const QString& draft)
{
    // Counting scalars rather than QChars keeps a surrogate pair whole: an emoji outside the basic
    // plane is two QChars but one scalar here.
    const QList<uint> scalars = draft.toUcs4();
    if (scalars.size() <= maximumDraftScalars)
        return draft;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), maximumDraftScalars);
}

double ChatPanelModel::listHeight(double availableHeight, bool noticeShown)
{
    // A height of 300 leaves 168, capped at 132; a compact 220 with the notice leaves 96.
    const double height = availableHeight - (isCompact(availableHeight) ? 104 : 132) - (noticeShown ? 20 : 0);
    return std::clamp(height, 0.0, 132.0);
}

QPointF ChatPanelModel::bubbleCentre(QPointF anchor, QRectF visible, QSizeF measured)
{
    // The margins equal those of ChatBubbleLayout::centre. A bubble 80 wide needs 44 on each side,
    // raised to 55; in an area 100 wide the range inverts and the middle, 50, is used.
    const double halfWidth = std::max(measured.width() * 0.5 + 4, 55.0);
    const double halfHeight = measured.height() * 0.5 + 4;
    const auto placeWithin = [](double value, double low, double high) {
        return high < low ? (low + high) / 2 : std::clamp(value, low, high);
    };
    return { placeWithin(anchor.x(), visible.left() + halfWidth, visible.right() - halfWidth),
        placeWithin(anchor.y(), visible.top() + std::max(halfHeight, 24.0),
            visible.bottom() - std::max(halfHeight, 30.0)) };
}

} // namespace quorhost
