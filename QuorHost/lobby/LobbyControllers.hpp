#pragma once

#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <string>

namespace quorhost {

class LobbyGame;

// Whether a controller still belongs to the sign-in and game it was built for; asked before it acts.
using ControllerCurrency = std::function<bool()>;

// The link-battle model of a running game. The link-battle subsystem provides it.
class QuorBattleController {
public:
    virtual ~QuorBattleController() = default;
    // Saves and synchronises the party, then challenges the other player.
    virtual QCoro::Task<> challenge(std::string player) = 0;
};

// The operator console of a running game as the lobby keeps it; QuorAdminController is the one the app
// builds.
class LobbyAdminConsole {
public:
    virtual ~LobbyAdminConsole() = default;
    virtual bool isCurrent() const = 0;
    // Ends its work and leases and lets go of its access.
    virtual void close() = 0;
};

// Build the controllers; each throws when it cannot serve the game (for example without a joined character).
struct LobbyControllerFactories {
    std::function<std::shared_ptr<QuorBattleController>(prylservices::ServiceProfile server,
        prylservices::ServiceLoginSession login, std::weak_ptr<LobbyGame> player, ControllerCurrency current)>
        battle;
    std::function<std::shared_ptr<LobbyAdminConsole>(prylservices::ServiceProfile server,
        prylservices::ServiceLoginSession login, std::string actor, std::weak_ptr<LobbyGame> nativePlayer,
        ControllerCurrency current)>
        admin;
};

} // namespace quorhost
