/*
 * Keeps the chat panel, its unread count, its notices and the server banner in step with the
 * snapshots that presence delivers. receiveChat compares each new snapshot with the stored
 * m_chatSnapshot before replacing it, since that difference tells which messages are new. Sending
 * goes through presence with its current context, and chatBubbles places the stored entries over
 * the displayed frame. Changes to the panel's state are announced through chatChanged.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace quorhost {

namespace {

using prylservices::PresenceChatChannel;
using prylservices::PresenceChatSnapshot;

constexpr int maximumChatUnread = 99;
constexpr std::size_t maximumAnnouncedSystemIDs = 200;
constexpr std::chrono::seconds serverBannerDuration(8);

bool allowsAnyChatChannel(const PresenceChatSnapshot& snapshot)
{
    // A snapshot without capabilities allows no channel.
    return snapshot.capabilities
        && (snapshot.capabilities->allows(PresenceChatChannel::local)
            || snapshot.capabilities->allows(PresenceChatChannel::global));
}

std::optional<QString> chatErrorNotice(const std::string& code)
{
    if (code == "rate_limited")
        return QStringLiteral("You are sending messages too quickly. Wait a moment and try again.");
    if (code == "not_ready")
        return QStringLiteral("Reconnect to the world before sending a message.");
    if (code == "channel_unavailable")
        return QStringLiteral("That chat channel is not available here.");
    if (code == "invalid_message")
        return QStringLiteral("That message could not be sent. Use up to 280 characters.");
    // An unknown code gives no text, and receiveChat then leaves the present notice as it is.
    return std::nullopt;
}

std::string trimmedChatText(const std::string& text)
{
    constexpr const char* whitespace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(whitespace);
    if (first == std::string::npos)
        return {};
    // A non-blank character exists here, so the second search cannot fail. For two spaces, "hi"
    // and a newline, first is 2 and the last match is 3, giving a length of 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

} // namespace

bool PlayerModel::chatAvailable() const
{
    // A joined character is enough, even before a snapshot has brought any capabilities.
    return m_joined.has_value() || allowsAnyChatChannel(m_chatSnapshot);
}

QString PlayerModel::chatChannelName() const
{
    return m_chatChannel == PresenceChatChannel::local ? QStringLiteral("local") : QStringLiteral("global");
}

void PlayerModel::setChatChannel(PresenceChatChannel channel)
{
    // A channel that is not allowed leaves the selection and the unread count untouched, and no
    // signal is sent.
    if (!m_chatSnapshot.capabilities || !m_chatSnapshot.capabilities->allows(channel))
        return;
    m_chatChannel = channel;
    m_chatUnread = 0;
    emit chatChanged();
}

void PlayerModel::setChatExpanded(bool expanded)
{
    // The panel stays shut while a menu, a meeting or the follower's message is over the game; the ferry
    // ticket menu is not opened by this model yet.
    m_chatExpanded
        = expanded && chatAvailable() && !m_menuPresented && !m_prylInteraction && !m_followerTalkMessage;
    // A meeting the detector holds until the screen shows it is dropped, so it does not open once the panel
    // has closed again.
    prylInput().clearPendingInteraction();
    // Keys held at this moment are cleared from all three sources and the empty state is sent on,
    // so that a key does not stay down in the game while the player types.
    if (m_chatExpanded) {
        m_chatUnread = 0;
        m_keys = {};
        m_keyboardKeys = {};
        m_controllerKeys = {};
        sendKeys();
    }
    emit chatChanged();
}

bool PlayerModel::sendChat(const std::string& text, PresenceChatChannel channel)
{
    if (!m_joined && !allowsAnyChatChannel(m_chatSnapshot))
        return false;
    const auto context = m_services->presence()->context();
    if (!context)
        return false;
    bool sent = false;
    // Two kinds of refusal are told apart: an exception is shown as a problem with the text, a
    // false result as one of timing or connection. A successful send clears the notice.
    try {
        sent = m_services->presence()->sendChat(channel, trimmedChatText(text), *context);
    } catch (const std::exception&) {
        m_chatNotice = QStringLiteral("Use up to 280 characters without control characters.");
        emit chatChanged();
        return false;
    }
    m_chatNotice
        = sent ? QString() : QStringLiteral("Let the previous message finish or reconnect, then try again.");
    emit chatChanged();
    return sent;
}

void PlayerModel::receiveChat(const PresenceChatSnapshot& snapshot)
{
    if (snapshot == m_chatSnapshot)
        return;
    // With another context or no capabilities, the old entries are no basis for comparison. The
    // panel closes and the count restarts at zero, so messages already present in a new session do
    // not count as unread.
    if (snapshot.context != m_chatSnapshot.context || !snapshot.capabilities) {
        m_chatExpanded = false;
        m_chatUnread = 0;
        m_chatNotice.clear();
    } else {
        std::unordered_set<std::string> known;
        for (const auto& entry : m_chatSnapshot.entries)
            known.insert(entry.id());
        int unread = 0;
        for (const auto& entry : snapshot.entries) {
            if (known.contains(entry.id()))
                continue;
            // The player's own messages never count as unread.
            if (snapshot.context && entry.message.player == snapshot.context->playerID)
                continue;
            // With the panel open on local, two new local messages and one new global message from
            // others add 1; with the panel closed they add 3.
            if (!m_chatExpanded || entry.message.channel != m_chatChannel)
                ++unread;
        }
        // The count stops at the maximum: 98 unread and 3 more give 99.
        m_chatUnread = std::min(m_chatUnread + unread, maximumChatUnread);
    }
    // Comes after the reset above, so an error that arrives with a new context keeps its notice.
    if (snapshot.error)
        if (auto notice = chatErrorNotice(*snapshot.error))
            m_chatNotice = *notice;
    announceServerBanner(snapshot);
    m_chatSnapshot = snapshot;
    // The selected channel may have been withdrawn; local is preferred as its replacement when it
    // is allowed.
    if (snapshot.capabilities && !snapshot.capabilities->allows(m_chatChannel))
        m_chatChannel
            = snapshot.capabilities->local ? PresenceChatChannel::local : PresenceChatChannel::global;
    emit chatChanged();
}

std::vector<ChatBubble> PlayerModel::chatBubbles(double now) const
{
    const auto& packet = m_displayFrames.presentationPacket();
    if (m_paused || m_menuPresented || m_prylInteraction || !packet)
        return {};
    // The stored messages, the presence context and the displayed frame must belong to the same
    // session and emulation generation. Otherwise messages of one session could be anchored to
    // characters in a frame of another.
    const auto context = m_services->presence()->context();
    if (!context || m_chatSnapshot.context != context->session
        || packet->frame().generation() != context->emulationGeneration)
        return {};
    return placeChatBubbles(m_chatSnapshot.entries, context->romID, context->session.playerID,
        m_companions.worldOverlay->chatAnchors(*packet), now);
}

void PlayerModel::announceServerBanner(const PresenceChatSnapshot& snapshot)
{
    // Searches from the back, as the entries are taken to run from oldest to newest.
    const auto newest
        = std::find_if(snapshot.entries.rbegin(), snapshot.entries.rend(), [this](const auto& entry) {
              return entry.message.isSystem() && !m_announcedSystemIDs.contains(entry.id());
          });
    if (newest == snapshot.entries.rend())
        return;
    std::set<std::string> systemIDs;
    for (const auto& entry : snapshot.entries)
        if (entry.message.isSystem())
            systemIDs.insert(entry.id());
    // All system messages in the snapshot are marked, not just the one shown. Otherwise the next
    // snapshot would bring up the second newest as if it had just arrived.
    m_announcedSystemIDs.insert(systemIDs.begin(), systemIDs.end());
    // Keeps the set bounded. With 195 remembered and 10 new ones it reaches 205, above 200, and
    // shrinks to the ids in this snapshot, which is enough to keep those from being announced
    // again.
    if (m_announcedSystemIDs.size() > maximumAnnouncedSystemIDs)
        m_announcedSystemIDs = std::move(systemIDs);
    // No signal is sent here, because receiveChat emits chatChanged once the snapshot is stored.
    m_serverBanner = QString::fromStdString(newest->message.text);
    // A newer banner gets its own full time on screen.
    m_serverBannerTimer = std::make_unique<QTimer>();
    m_serverBannerTimer->setSingleShot(true);
    QObject::connect(m_serverBannerTimer.get(), &QTimer::timeout, this, [this] {
        m_serverBanner.reset();
        emit chatChanged();
    });
    m_serverBannerTimer->start(serverBannerDuration);
}

} // namespace quorhost
