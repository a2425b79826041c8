#pragma once

#include "PrylServices/PresenceAccount.hpp"
#include "PrylServices/PresenceSession.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace prylservices {

class ServiceWorldRoster;

// The identity of one presence connection for one running cartridge. Never printed.
struct ServicePresenceContext {
    std::string romID;
    std::uint64_t emulationGeneration = 0;
    std::uint64_t connectionGeneration = 0;
    PresenceContext session;

    std::string description() const { return "ServicePresenceContext(<redacted>)"; }
    std::string debugDescription() const { return description(); }
    bool operator==(const ServicePresenceContext&) const = default;
};

struct ServicePresenceSnapshot {
    std::optional<ServicePresenceContext> context;
    PresenceStatus status = PresenceStatus::stopped;
    bool hasReceivedRoster = false;
    std::vector<PresencePeer> peers;
    std::optional<std::int64_t> money;

    static ServicePresenceSnapshot stopped() { return {}; }
    bool operator==(const ServicePresenceSnapshot&) const = default;
};

// Binds the running game to the presence service: at most one session, open only while the game, the
// account and the app allow it, torn down the moment any of them changes. Every connection is stamped
// with a context; work carrying a context that is no longer current is refused. Main thread only.
class ServicePresenceController : public std::enable_shared_from_this<ServicePresenceController> {
public:
    using MakeSession = std::function<std::shared_ptr<PresenceSession>()>;

    struct Game {
        std::string romID;
        std::uint64_t generation = 0;
        bool operator==(const Game&) const = default;
    };
    struct Ownership {
        Game game;
        std::uint64_t revision = 0;
        std::string playerID;
        bool operator==(const Ownership&) const = default;
    };

    // Builds the first session at once; its error is the constructor's.
    static std::shared_ptr<ServicePresenceController> create(std::shared_ptr<PresenceAccount> account,
        std::set<std::string> supportedROMs, MakeSession makeSession);

    void setActive(bool active);
    void setGame(const std::optional<std::string>& romID, std::uint64_t generation);
    void resetConnection();
    void shutdown();
    // Reconnects when needed, then runs the session's periodic step; its error is passed on.
    void tick();

    std::optional<ServicePresenceContext> context() const;
    ServicePresenceSnapshot snapshot();
    PresenceChatSnapshot chatSnapshot() const;
    std::optional<ServiceWorldRoster> worldRoster(const ServicePresenceContext& matching);
    bool publish(const std::optional<PresencePosition>& position, const ServicePresenceContext& context);
    // `nonce` as the session's sendChat takes it.
    bool sendChat(PresenceChatChannel channel, const std::string& text, const ServicePresenceContext& context,
        const std::string& nonce = {});

    std::function<void(const ServicePresenceSnapshot&)> onChange;
    std::function<void(const PresenceChatSnapshot&)> onChatChange;

private:
    ServicePresenceController(std::shared_ptr<PresenceAccount> account, std::set<std::string> supportedROMs,
        MakeSession makeSession);

    std::optional<Ownership> eligibleOwnership() const;
    bool matches() const;
    std::uint64_t retire();
    void refresh();
    void notify(ServicePresenceSnapshot snapshot);
    void receive(const PresenceSnapshot& snapshot);
    void install(const std::shared_ptr<PresenceSession>& session, std::uint64_t generation);
    bool acceptsWork(const ServicePresenceContext& context) const;

    std::shared_ptr<PresenceAccount> account_;
    std::set<std::string> supportedROMs_;
    MakeSession makeSession_;
    std::shared_ptr<PresenceSession> preparedSession_;
    std::shared_ptr<PresenceSession> session_;
    std::optional<Ownership> ownership_;
    std::optional<Game> game_;
    bool active_ = false;
    bool closed_ = false;
    std::uint64_t connectionGeneration_ = 0;
    ServicePresenceSnapshot current_;
};

} // namespace prylservices
