#pragma once

#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/chat/ChatBubbles.hpp"
#include "QuorHost/player/chat/ChatHistory.hpp"

#include "PrylServices/PresenceChat.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QTimer;

namespace quorhost {

class GameFrameSource;

// The chat of the presence connection and the server's banners: the panel, its channel, unread count and
// notice, the lines received (with those of the character's earlier connections in this run of the app,
// which `history` keeps), and the bubbles drawn over the game.
class PlayerChat {
public:
    // What the chat needs of the rest of the model.
    struct Surroundings {
        // A menu, a meeting or the follower's message is over the game: the panel stays shut.
        std::function<bool()> gameCovered;
        // Whether bubbles may be drawn over the picture now: the game plays with no menu or meeting over it.
        std::function<bool()> bubblesShown;
        // The panel was asked to open or close: a meeting the detector holds until the screen shows it is
        // dropped, so it does not open once the panel has closed again.
        std::function<void()> dropPendingMeeting;
        // The panel opened: every held key is let go.
        std::function<void()> releaseKeys;
        // Any of the chat's published state changed.
        std::function<void()> changed;
    };

    PlayerChat(const PlayerCore& core, const GameFrameSource& frames, std::shared_ptr<ChatHistory> history,
        Surroundings surroundings);
    ~PlayerChat();

    // The connection's chat, its entries those of the history.
    const prylservices::PresenceChatSnapshot& snapshot() const { return m_snapshot; }
    bool expanded() const { return m_expanded; }
    int unread() const { return m_unread; }
    const QString& notice() const { return m_notice; }
    prylservices::PresenceChatChannel channel() const { return m_channel; }
    QString channelName() const;
    const std::optional<QString>& serverBanner() const { return m_serverBanner; }
    bool available() const;
    // Some line of the chat is on the local channel.
    bool hasLocalLines() const;

    void setChannel(prylservices::PresenceChatChannel channel);
    void setExpanded(bool expanded);
    // `nonce` as the connection's sendChat takes it.
    bool send(
        const std::string& text, prylservices::PresenceChatChannel channel, const std::string& nonce = {});
    void receive(const prylservices::PresenceChatSnapshot& snapshot);

    // The lines written while the character's chat waited for the connection, or while earlier such lines
    // still waited, kept in the history for the character (not with a panel or a model of its game the app
    // may make anew, and on disk across a restart) until the service gave each back, or refused it for
    // good. They go out in the order written, one at a time, once the channel of each is open. The texts of
    // those not with the connection now: what the panel says waits to be sent.
    std::vector<std::string> waitingLines() const;
    // Keeps `text` to send after the lines kept before it; false, with a notice, when it is no line the chat
    // sends or too many wait already.
    bool holdLine(const std::string& text, prylservices::PresenceChatChannel channel);
    // Whether a line written now waits behind lines kept earlier, rather than going out at once.
    bool linesWait() const;
    // The bubbles to draw at `now` (seconds of the display clock, the time base of received lines).
    std::vector<ChatBubble> bubbles(double now) const;

private:
    void announceServerBanner(const prylservices::PresenceChatSnapshot& snapshot);
    // Hands the first held line to the connection once its channel is open; a line it does not take yet
    // is tried again a moment later.
    void sendHeldLine();
    // The held line with the connection is forgotten once the service gave it back, or refused it for good
    // (with a notice that says so); it goes again after the connection dropped or a refusal for now.
    void settleSentLine(const prylservices::PresenceChatSnapshot& received);
    // The character whose chat lines the history keeps for this model; the first time, the line an earlier
    // run kept unsent in its folder is held again.
    std::string character() const;

    const PlayerCore& m_core;
    const GameFrameSource& m_frames;
    std::shared_ptr<ChatHistory> m_history;
    Surroundings m_surroundings;
    // As the connection last reported it.
    prylservices::PresenceChatSnapshot m_received = prylservices::PresenceChatSnapshot::unavailable();
    prylservices::PresenceChatSnapshot m_snapshot = prylservices::PresenceChatSnapshot::unavailable();
    // The player of the last connection that had one: whose chat the panel shows.
    std::optional<std::string> m_chatPlayer;
    bool m_expanded = false;
    int m_unread = 0;
    QString m_notice;
    prylservices::PresenceChatChannel m_channel = prylservices::PresenceChatChannel::local;
    std::optional<QString> m_serverBanner;
    std::set<std::string> m_announcedSystemIDs;
    std::unique_ptr<QTimer> m_serverBannerTimer;
    // Tries the first held line again, after the connection did not take it or refused it for now.
    std::unique_ptr<QTimer> m_heldLineRetry;
};

} // namespace quorhost
