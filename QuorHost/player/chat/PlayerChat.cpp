/*
 * Runs the chat panel over the presence connection: it turns each snapshot received into what is
 * shown, and gets the player's lines to the service. A line given to holdLine enters the shared
 * history and leaves it in order through sendHeldLine, which runs after a line is held, after each
 * changed snapshot and when the retry timer fires. It stays held until a snapshot brings it back
 * or refuses it for good, which settleSentLine decides. The history is reached by the name
 * character() gives, so the lines on disk are read before the first use.
 */
#include "QuorHost/player/chat/PlayerChat.hpp"

#include "QuorHost/display/GameFrameSource.hpp"

#include "PrylPresenceNetwork/PresenceChatCodec.hpp"

#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace quorhost {

namespace {

using prylservices::PresenceChatChannel;
using prylservices::PresenceChatSnapshot;

constexpr int maximumChatUnread = 99;
const QString invalidLineNotice = QStringLiteral("Use up to 280 characters without control characters.");
constexpr std::size_t maximumAnnouncedSystemIDs = 200;
constexpr std::chrono::seconds serverBannerDuration(8);
// As long as the connection holds a line back from the next (its own pace is a line a second).
constexpr std::chrono::seconds heldLineRetry(1);

bool allowsAnyChatChannel(const PresenceChatSnapshot& snapshot)
{
    return snapshot.capabilities
        && (snapshot.capabilities->allows(PresenceChatChannel::local)
            || snapshot.capabilities->allows(PresenceChatChannel::global));
}

// A refusal that a later try may not meet: the line waits for it.
bool refusedForNow(const std::string& code)
{
    return code == "rate_limited" || code == "not_ready";
}

// A code without a text here gives none, and the caller decides: receive leaves the notice alone,
// settleSentLine falls back to a general sentence.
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
    return std::nullopt;
}

std::string trimmedChatText(const std::string& text)
{
    constexpr const char* whitespace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(whitespace);
    // Text of whitespace alone becomes empty. For "  hi " the first kept index is 2 and the last
    // 3, so the length is 3 - 2 + 1 = 2.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

} // namespace

PlayerChat::PlayerChat(const PlayerCore& core, const GameFrameSource& frames,
    std::shared_ptr<ChatHistory> history, Surroundings surroundings)
    : m_core(core)
    , m_frames(frames)
    , m_history(std::move(history))
    , m_surroundings(std::move(surroundings))
    , m_heldLineRetry(std::make_unique<QTimer>())
{
    m_heldLineRetry->setSingleShot(true);
    // The timer belongs to this object and is destroyed with it, so the captured `this` cannot be
    // used after its end.
    QObject::connect(m_heldLineRetry.get(), &QTimer::timeout, [this] {
        sendHeldLine();
        m_surroundings.changed();
    });
}

PlayerChat::~PlayerChat() = default;

bool PlayerChat::available() const
{
    // A joined character is enough even without a connection, so that lines can be written
    // offline.
    return m_core.joined.has_value() || allowsAnyChatChannel(m_snapshot);
}

bool PlayerChat::hasLocalLines() const
{
    return std::ranges::any_of(m_snapshot.entries, [](const prylservices::PresenceChatEntry& entry) {
        return entry.message.channel == PresenceChatChannel::local;
    });
}

QString PlayerChat::channelName() const
{
    return m_channel == PresenceChatChannel::local ? QStringLiteral("local") : QStringLiteral("global");
}

void PlayerChat::setChannel(PresenceChatChannel channel)
{
    // A channel the service does not allow now is ignored, and the unread count is kept.
    if (!m_snapshot.capabilities || !m_snapshot.capabilities->allows(channel))
        return;
    m_channel = channel;
    m_unread = 0;
    m_surroundings.changed();
}

void PlayerChat::setExpanded(bool expanded)
{
    // Opening can be turned down, closing cannot: the result may be false although true was asked
    // for.
    m_expanded = expanded && available() && !m_surroundings.gameCovered();
    m_surroundings.dropPendingMeeting();
    if (m_expanded) {
        m_unread = 0;
        m_surroundings.releaseKeys();
    }
    m_surroundings.changed();
}

// Tries to send at once and says whether the connection took the line. Without an available chat
// or a presence context it returns false and leaves the notice alone; a line not taken sets one.
// sendHeldLine passes the nonce of its held line, so that a repeat is known as the same line.
bool PlayerChat::send(const std::string& text, PresenceChatChannel channel, const std::string& nonce)
{
    if (!m_core.joined && !allowsAnyChatChannel(m_snapshot))
        return false;
    const auto context = m_core.services->presence()->context();
    if (!context)
        return false;
    bool sent = false;
    try {
        sent = m_core.services->presence()->sendChat(channel, trimmedChatText(text), *context, nonce);
    } catch (const std::exception&) {
        // An exception from sendChat is told as invalid text, unlike a plain false, which asks the
        // player to wait.
        m_notice = invalidLineNotice;
        m_surroundings.changed();
        return false;
    }
    m_notice
        = sent ? QString() : QStringLiteral("Let the previous message finish or reconnect, then try again.");
    m_surroundings.changed();
    return sent;
}

void PlayerChat::receive(const PresenceChatSnapshot& received)
{
    // A repeated snapshot must not pass: its error would be handled again, and a line sent since
    // could be taken for refused.
    if (received == m_received)
        return;
    // Kept as it came, for the comparison above. `m_snapshot` holds the merged entries of the
    // history and could differ from an identical snapshot.
    m_received = received;
    PresenceChatSnapshot snapshot = received;
    snapshot.entries = m_history->keep(character(), received.entries);
    // The panel stays open while the connection drops and comes back, with what the player was writing; it
    // closes for another player's chat.
    const bool anotherPlayer
        = snapshot.context && m_chatPlayer && snapshot.context->playerID != *m_chatPlayer;
    // Left alone by a snapshot without a context, so a player who drops out and comes back is
    // still the same player.
    if (snapshot.context)
        m_chatPlayer = snapshot.context->playerID;
    if (anotherPlayer) {
        m_expanded = false;
        if (const std::size_t dropped = m_history->releaseAll(character()))
            qCInfo(chatLog) << dropped
                            << "chat lines written offline were dropped unsent: the chat is now another "
                               "character's.";
    }
    // A new connection, or one without capabilities, starts the count afresh, so the older lines
    // merged from the history do not count as unread.
    if (snapshot.context != m_snapshot.context || !snapshot.capabilities) {
        m_unread = 0;
        m_notice.clear();
    } else {
        std::unordered_set<std::string> known;
        for (const auto& entry : m_snapshot.entries)
            known.insert(entry.id());
        int unread = 0;
        for (const auto& entry : snapshot.entries) {
            if (known.contains(entry.id()))
                continue;
            // The player's own lines are never unread.
            if (snapshot.context && entry.message.player == snapshot.context->playerID)
                continue;
            // A line counts as seen only if the panel is open on its channel.
            if (!m_expanded || entry.message.channel != m_channel)
                ++unread;
        }
        // Capped at 99: with 97 unread and 5 new ones the count stops there.
        m_unread = std::min(m_unread + unread, maximumChatUnread);
    }
    // A held line's refusal is told as it settles.
    const auto& held = m_history->held(character());
    if (snapshot.error && (held.empty() || !held.front().withConnection))
        if (auto notice = chatErrorNotice(*snapshot.error))
            m_notice = *notice;
    // As the connection holds them: a banner shown over an earlier model of the game is not shown again.
    announceServerBanner(received);
    m_snapshot = snapshot;
    // Without a character, chat is there only while the service offers it.
    m_expanded = m_expanded && available();
    // Moves off a channel no longer allowed, to local if that is allowed and to global otherwise.
    if (snapshot.capabilities && !snapshot.capabilities->allows(m_channel))
        m_channel = snapshot.capabilities->local ? PresenceChatChannel::local : PresenceChatChannel::global;
    // Settling comes first: a line given back leaves the front, so the next can go in this same
    // pass, while one refused for now has started the retry timer, which holds sendHeldLine back.
    // Both need `m_snapshot` set already, as sending reads its context and capabilities.
    settleSentLine(received);
    sendHeldLine();
    m_surroundings.changed();
}

// Gives the history's key, empty without a joined character. It also names the folder for unsent
// lines, which does its work on the first call for a character; later calls return early there.
std::string PlayerChat::character() const
{
    if (!m_core.joined)
        return {};
    m_history->keepUnsentIn(
        m_core.joined->profile.id, m_core.joined->supportDirectory / "Tellurim" / "UnsentChatLines");
    return m_core.joined->profile.id;
}

// Leaves out a line that is with a connection, so this can be empty while linesWait is still true.
std::vector<std::string> PlayerChat::waitingLines() const
{
    std::vector<std::string> waiting;
    for (const ChatHistory::HeldLine& line : m_history->held(character()))
        if (!line.withConnection)
            waiting.push_back(line.text);
    return waiting;
}

bool PlayerChat::linesWait() const
{
    return !m_history->held(character()).empty();
}

bool PlayerChat::holdLine(const std::string& text, PresenceChatChannel channel)
{
    // Kept on disk, it is read back only as a line the service would take.
    std::string line = trimmedChatText(text);
    if (!prylpresence::PresenceChatCodec::validChatText(
            line, prylpresence::PresenceChatCodec::maximumCharacters)) {
        m_notice = invalidLineNotice;
        m_surroundings.changed();
        return false;
    }
    // Made once, when the line is held, and stored with it: a second try, or one after a restart,
    // goes out under the same nonce.
    const std::string nonce = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    if (!m_history->hold(character(), { std::move(line), channel, nonce })) {
        m_notice = QStringLiteral("%1 messages wait to be sent already: send this one once they have gone.")
                       .arg(UnsentChat::maximumLines);
        m_surroundings.changed();
        return false;
    }
    qCInfo(chatLog) << "A chat line written offline is kept, to be sent once the chat is connected again.";
    // Connected, it goes out after those before it.
    sendHeldLine();
    m_surroundings.changed();
    return true;
}

void PlayerChat::sendHeldLine()
{
    // The front line decides for all behind it. If it is for a channel not allowed now, later
    // lines wait too, even for an allowed one, which keeps the order. A line marked with an
    // earlier connection does not stop here: once the context differs, it is sent again.
    const auto& held = m_history->held(character());
    // One line at a time, in order: the next goes once the service gave this one back.
    if (held.empty() || m_heldLineRetry->isActive() || !m_snapshot.capabilities
        || (held.front().withConnection && held.front().withConnection == m_snapshot.context)
        || !m_snapshot.capabilities->allows(held.front().channel))
        return;
    // A copy, because `held` refers into the history's own list, and send calls out through
    // `changed` before the nonce is used again.
    const ChatHistory::HeldLine line = held.front();
    // Sent by itself, it leaves the notice as it was: the connection's pace is no concern of the player's,
    // and a line tried again later says nothing.
    const QString notice = m_notice;
    const bool sent = send(line.text, line.channel, line.nonce);
    m_notice = notice;
    if (!sent) {
        qCInfo(chatLog) << "A chat line written offline is still kept: the connection did not take it yet.";
        // While this runs, sendHeldLine returns at once, so a burst of snapshots does not become a
        // burst of tries.
        m_heldLineRetry->start(heldLineRetry);
        return;
    }
    // Marked only after the connection took it. Until the mark is cleared or the context changes,
    // this line is not sent again and those behind it wait.
    m_history->markWithConnection(character(), line.nonce, m_snapshot.context);
    qCInfo(chatLog) << "A chat line written offline was sent now that the chat is connected again.";
}

// Compares the held lines with what the service sent back. Lines given back are released first;
// then the front line, if it is out, is freed for another try, dropped, or left to wait when there
// is neither an error nor a lost connection.
void PlayerChat::settleSentLine(const PresenceChatSnapshot& received)
{
    // Walks a copy of the list, since release erases from the original during the loop.
    const std::string id = character();
    // Each line the service gave back goes, whichever connection it went out on.
    for (const ChatHistory::HeldLine& line : std::vector(m_history->held(id)))
        if (received.context
            && std::ranges::any_of(received.entries, [&](const prylservices::PresenceChatEntry& entry) {
                   // The player must match as well as the nonce, so another sender's line cannot
                   // release this one.
                   return entry.message.player == received.context->playerID
                       && entry.message.nonce == line.nonce;
               })) {
            m_history->release(id, line.nonce);
            qCInfo(chatLog) << "A chat line written offline reached the service and is no longer kept.";
        }
    const auto& held = m_history->held(id);
    // The error carries no nonce here, so it is taken as being about the front line. If that one
    // is not out, the error is left to receive.
    if (held.empty() || !held.front().withConnection)
        return;
    const ChatHistory::HeldLine line = held.front();
    if (!received.capabilities) {
        // The connection went before the service gave the line back: the next one sends it again, under its
        // nonce, which its readers know it by.
        m_history->markWithConnection(id, line.nonce, std::nullopt);
    } else if (received.error && refusedForNow(*received.error)) {
        // Without clearing the mark, sendHeldLine would see the line as still with this connection
        // and not try again when the timer fires.
        m_history->markWithConnection(id, line.nonce, std::nullopt);
        m_heldLineRetry->start(heldLineRetry);
        qCInfo(chatLog) << "A chat line written offline was refused for now (" << received.error->c_str()
                        << ") and is tried again in a moment.";
    } else if (received.error) {
        // A refusal for good must free the front, or each line behind it would wait forever.
        // `line` is a copy, so its text still serves the notice.
        m_history->release(id, line.nonce);
        m_notice
            = QStringLiteral("“%1” was not sent. %2")
                  .arg(QString::fromStdString(line.text),
                      chatErrorNotice(*received.error).value_or(QStringLiteral("The server refused it.")));
        qCWarning(chatLog) << "A chat line written offline was refused by the service ("
                           << received.error->c_str() << ") and is no longer kept.";
    }
}

std::vector<ChatBubble> PlayerChat::bubbles(double now) const
{
    const auto& packet = m_frames.presentationPacket();
    if (!m_surroundings.bubblesShown() || !packet)
        return {};
    const auto context = m_core.services->presence()->context();
    // Lines, connection and frame must belong together: during a reconnect or just after a new
    // load, the anchors of one would be paired with the lines of another, so nothing is shown.
    if (!context || m_snapshot.context != context->session
        || packet->frame().generation() != context->emulationGeneration)
        return {};
    return placeChatBubbles(m_snapshot.entries, context->romID, context->session.playerID,
        m_core.companions.worldOverlay->chatAnchors(*packet), now);
}

void PlayerChat::announceServerBanner(const PresenceChatSnapshot& snapshot)
{
    // Searches from the end, so of several new system lines only the last becomes the banner.
    const auto newest
        = std::find_if(snapshot.entries.rbegin(), snapshot.entries.rend(), [this](const auto& entry) {
              return entry.message.isSystem() && !m_announcedSystemIDs.contains(entry.id());
          });
    if (newest == snapshot.entries.rend())
        return;
    // Marks each system line of the snapshot, not just the one shown. If three arrive together,
    // the older two do not come up as banners with the next snapshot.
    std::set<std::string> systemIDs;
    for (const auto& entry : snapshot.entries)
        if (entry.message.isSystem())
            systemIDs.insert(entry.id());
    m_announcedSystemIDs.insert(systemIDs.begin(), systemIDs.end());
    // Past 200 the set shrinks to this snapshot's IDs: 190 known and 15 new make 205, and only
    // those in the snapshot remain. They are the ones that the next snapshot may repeat.
    if (m_announcedSystemIDs.size() > maximumAnnouncedSystemIDs)
        m_announcedSystemIDs = std::move(systemIDs);
    m_serverBanner = QString::fromStdString(newest->message.text);
    // A newer banner gets its own full time on screen.
    m_serverBannerTimer = std::make_unique<QTimer>();
    m_serverBannerTimer->setSingleShot(true);
    // Replacing the timer destroys the one before it, so the timeout of an older banner cannot
    // clear a newer one.
    QObject::connect(m_serverBannerTimer.get(), &QTimer::timeout, [this] {
        m_serverBanner.reset();
        m_surroundings.changed();
    });
    m_serverBannerTimer->start(serverBannerDuration);
}

} // namespace quorhost
