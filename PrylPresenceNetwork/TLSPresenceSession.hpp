#pragma once

#include "PrylPresenceNetwork/PresenceChatCodec.hpp"
#include "PrylPresenceNetwork/PresenceClock.hpp"
#include "PrylPresenceNetwork/PresenceConfiguration.hpp"
#include "PrylPresenceNetwork/PresenceSocket.hpp"
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "PrylServices/PresenceSession.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace prylpresence {

// The one presence connection of a running game: greets the service, publishes the position when it changes
// and every 3 seconds, keeps the roster and the chat, reconnects with back-off (longer under maintenance)
// and parks on a rejected credential. It owns no timer: its owner calls tick() about once a second. Main
// thread only; create it with std::make_shared, since socket events hold it weakly.
class TLSPresenceSession final : public prylservices::PresenceSession,
                                 public std::enable_shared_from_this<TLSPresenceSession> {
public:
    using MakeSocket = std::function<std::shared_ptr<PresenceSocket>()>;

    static constexpr double heartbeatInterval = 3.0;
    static constexpr double peerTimeout = 12.0;
    static constexpr double connectTimeout = 5.0;
    static constexpr double sendTimeout = 5.0;

    // Throws PresenceError(invalidConfiguration) for a display name of more than 32 characters or with
    // control characters; an empty one becomes "Player".
    TLSPresenceSession(std::string displayName, std::set<std::string> supportedROMs,
        std::shared_ptr<PresenceClock> clock, MakeSocket makeSocket);

    PresenceContext start(const PresenceConfiguration& configuration, const std::string& romID);
    // The account's configuration, checked first; PresenceError(invalidConfiguration) when it fails.
    PresenceContext start(
        const prylservices::PresenceConfiguration& configuration, const std::string& romID) override;
    void stop() override;
    bool publish(const std::optional<PresencePosition>& position) override;
    void tick() override;
    PresenceSnapshot snapshot() override;
    PresenceChatSnapshot chatSnapshot() const override;
    bool sendChat(
        PresenceChatChannel channel, const std::string& text, const std::string& nonce = {}) override;

private:
    double readClock() const;
    void connect();
    void handle(const PresenceSocketEvent& event, const PresenceContext& context, std::uint64_t epoch);
    void opened();
    void receivedText(const std::string& text);
    void pump();
    void failed();
    void credentialRejected(std::uint64_t epoch);
    void dropRoster();
    void notify();
    PresenceSnapshot currentSnapshot() const;
    // Chat.
    void receiveChat(const PresenceChatEvent& event, double now);
    void clearChat(bool keepSystem);
    void notifyChat();

    std::string name_;
    std::set<std::string> supportedROMs_;
    std::shared_ptr<PresenceClock> clock_;
    MakeSocket makeSocket_;
    std::optional<PresenceConfiguration> configuration_;
    std::shared_ptr<PresenceSocket> socket_;
    std::optional<PresenceContext> context_;
    std::uint64_t generation_ = 0;
    std::uint64_t connectionEpoch_ = 0;
    PresenceStatus status_ = PresenceStatus::stopped;
    double nextHeartbeat_ = 0;
    double nextReconnect_ = 0;
    int retries_ = 0;
    double connectedAt_ = 0;
    double sendStarted_ = 0;
    bool sending_ = false;
    std::optional<std::string> hello_;
    std::optional<std::string> pending_;
    std::optional<PresencePosition> latest_;
    bool hasPublished_ = false;
    std::optional<double> lastRoster_;
    std::vector<PresencePeer> peers_;
    std::optional<std::int64_t> money_;

    std::optional<PresenceChatCapabilities> chatCapabilities_;
    std::vector<PresenceChatEntry> chatEntries_;
    std::optional<std::string> chatError_;
    std::optional<std::string> pendingChat_;
    std::deque<std::string> sentNonces_;
    double nextChat_ = 0;
    bool maintenance_ = false;
};

} // namespace prylpresence
