#pragma once

#include "PrylNetwork/SpeechTLSPolicy.hpp"
#include "PrylServices/PresenceChat.hpp"
#include "PrylServices/PresenceContext.hpp"
#include "PrylWorld/world/RemotePlayer.hpp"

#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the presence controller uses of the presence protocol client: its values and the session it
// drives. The WebSocket session implements PresenceSession in its own module.
namespace prylservices {

enum class PresenceStatus { stopped, connecting, connected, reconnecting, credentialRejected };

// A player's position and look travel the wire in the very form the world overlay draws them.
using PresenceFollower = prylworld::FollowerAppearance;
using PresencePosition = prylworld::PrylPresence;

struct PresencePeer {
    std::string id;
    std::string name;
    std::string romID;
    PresencePosition position;
    bool nuzlocke = false;
    std::optional<std::int64_t> money;
    bool operator==(const PresencePeer&) const = default;
};

struct PresenceSnapshot {
    std::optional<PresenceContext> context;
    PresenceStatus status = PresenceStatus::stopped;
    bool hasReceivedRoster = false;
    std::vector<PresencePeer> peers;
    std::optional<std::int64_t> money;
    bool operator==(const PresenceSnapshot&) const = default;
};

class PresenceConfigurationError : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "The presence connection cannot be configured from this service profile; sign in again.";
    }
    bool operator==(const PresenceConfigurationError&) const { return true; }
};

// Where and as whom to connect. Never printed: it holds the bearer token.
struct PresenceConfiguration {
    QUrl origin;
    prylnetwork::SpeechTLSPolicy tls;
    std::string playerID;
    std::string token;
    std::uint64_t credentialRevision = 0;
    std::string pathPrefix; // empty, or "/" and segments: where the service lives below its origin
    // The WebSocket URL: the origin with scheme "wss", the path prefix and "/v2/presence".
    QUrl url;

    // Throws PresenceConfigurationError unless the origin is "https" with no user, password, query or
    // fragment and a path that is empty or "/", the player id is a valid identifier, and the token is 16 to
    // 4,096 printable ASCII bytes.
    static PresenceConfiguration make(QUrl httpsOrigin, prylnetwork::SpeechTLSPolicy tls,
        std::string playerID, std::string token, std::uint64_t credentialRevision, std::string pathPrefix);

    std::string description() const { return "PresenceConfiguration(<redacted>)"; }
};

// One presence connection. Main thread only; its callbacks arrive there.
class PresenceSession {
public:
    virtual ~PresenceSession() = default;

    // Stops any running connection and connects for the ROM; returns the new context. Throws when the ROM
    // is not supported or the connection cannot start.
    virtual PresenceContext start(const PresenceConfiguration& configuration, const std::string& romID) = 0;
    virtual void stop() = 0;
    // Throws when the session has no context.
    virtual PresenceSnapshot snapshot() = 0;
    virtual bool publish(const std::optional<PresencePosition>& position) = 0;
    // `nonce` names the line to the service, which gives it back with the line; empty: a new one. A line
    // sent again after the app stopped keeps its nonce, so that its readers can tell it is the same line.
    virtual bool sendChat(PresenceChatChannel channel, const std::string& text, const std::string& nonce = {})
        = 0;
    virtual void tick() = 0;
    virtual PresenceChatSnapshot chatSnapshot() const = 0;

    std::function<void(const PresenceSnapshot&)> onChange;
    std::function<void(const PresenceChatSnapshot&)> onChatChange;
    std::function<void(std::uint64_t revision, const std::string& playerID)> onCredentialRejected;
};

} // namespace prylservices
