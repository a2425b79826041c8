#pragma once

#include "QuorHost/lobby/QuorFerryAccountAccess.hpp"

#include "PrylFerry/FerryRegion.hpp"
#include "PrylRuntime/library/GameLibrary.hpp"
#include "PrylServices/ServiceCredentialStorage.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

class LobbyFerryDeparture;
class PlayerModel;

// The joined character handed to a running game: who signed in, the character as the join returned it,
// the save authority, its own data folder and keychain item, and when the join expires.
struct QuorProfileBinding {
    std::string loginAccount;
    std::string loginName;
    prylservices::ServiceGameProfile profile;
    std::string authorityAccount;
    std::filesystem::path supportDirectory;
    std::string keychainAccount;
    std::int64_t expiresAt = 0;
    // The ids of the login account's characters as the lobby listed them at the join.
    std::vector<std::string> accountCharacters = {};
};

// The running game as the lobby drives it. Main thread only.
class LobbyGame {
public:
    virtual ~LobbyGame() = default;

    virtual bool loaded() const = 0;
    virtual const std::optional<QuorProfileBinding>& joinedProfile() const = 0;
    virtual QString message() const = 0;
    virtual void setMessage(const QString& message) = 0;

    // Makes the game leavable before another character or account is used: saved, stopped, unloaded.
    // Throws while a save, private edit or trade is unfinished.
    virtual QCoro::Task<> parkForProfileSwitch() = 0;
    // Pauses the loaded game until a renewed credential arrives; throws while a save is in progress.
    virtual QCoro::Task<> pauseForProfileRenewal() = 0;
    // Installs the renewed join for the server and resumes the paused game.
    virtual QCoro::Task<> applyProfileRenewal(
        prylservices::ServiceProfileJoin join, prylservices::ServiceProfile server)
        = 0;
    virtual QCoro::Task<> setSceneActive(bool active) = 0;
    virtual QCoro::Task<> refreshLibrary() = 0;
    // Plays the entry with the image the lobby read to check it, which is not read again.
    virtual QCoro::Task<> playLibraryGame(prylruntime::LoadedGame game) = 0;
    // From the open ferry ticket menu: saves and holds the game as the source of a durable ferry departure
    // towards `destination`, quoted for review. Throws when the game cannot leave.
    virtual QCoro::Task<std::shared_ptr<LobbyFerryDeparture>> prepareFerryQA(
        prylferry::FerryRegion destination)
        = 0;
    // Lets go of the source game a ferry departure holds.
    virtual QCoro::Task<> discardHeldFerrySource() = 0;
    // Whether a ferry departure holds the game as its source.
    virtual bool hasHeldFerrySource() const = 0;
    // Retires the game of a character the service reset (takenAway false), or moved to another region or
    // deleted on another device.
    virtual QCoro::Task<> retireAfterServerReset(std::string profileID, bool takenAway) = 0;

    // The ferry's access to the joined character's account; the access held before is invalidated.
    virtual void configureFerryAccount(std::shared_ptr<QuorFerryAccountAccess> access) = 0;
    // The lobby's gate of the region ferry, asked before a harbour offers it.
    virtual void setRegionFerryClerk(std::function<bool()> clerk) = 0;
    // Where a destination picked at the ferry ticket goes: a region-ferry wire name to the region ferry, a
    // retail region to the durable ferry flow; `refused` is told why a pick went nowhere.
    virtual void setFerryRoutes(std::function<void(std::string wire)> regionFerry,
        std::function<void(prylferry::FerryRegion)> durableFerry,
        std::function<void(std::string text)> refused)
        = 0;
    // Gives the game back to play where nothing else holds it.
    virtual QCoro::Task<> reconcilePlayback() = 0;
    // Closes the ferry ticket's menu, which gives the game back.
    virtual QCoro::Task<> closeFerryTicket() = 0;
    // Names the phase of the durable ferry flow ("review ferry trip", "begin", "idle").
    virtual void setFerryQAPhase(std::string phase) = 0;
    // Called with the other player's identifier when the player chooses to battle them in the game.
    virtual void setBattleChallengeHandler(std::function<void(std::string player)> handler) = 0;
    // Where the game learns the ids of the signed-in account's characters as the service lists them now,
    // made since the join or not; the source throws when it cannot tell.
    using AccountCharacterSource = std::function<QCoro::Task<std::vector<std::string>>()>;
    virtual void setAccountCharacterSource(AccountCharacterSource source) = 0;
    // Called each time the service refuses the joined character's credential or lets it lapse, which ends
    // the game's world session.
    virtual void setWorldSessionRefusedHandler(std::function<void()> handler) = 0;
    // The link battle's hold on the game: hands it over (true when handed over), gives it back, and the
    // file URL of the battle game `sha` in the library (throws LibraryError::missingGame when it may not
    // battle or is not imported).
    virtual QCoro::Task<bool> prepareBattle() = 0;
    virtual QCoro::Task<> finishBattle() = 0;
    virtual QCoro::Task<QUrl> battleROMURL(std::string sha) = 0;

    // The model the game screen shows; none for games without a screen.
    virtual PlayerModel* playerModel() = 0;
};

// Builds the running game of a joined character over that character's credential storage.
using LobbyGameFactory = std::function<std::shared_ptr<LobbyGame>(
    QuorProfileBinding binding, std::shared_ptr<prylservices::ServiceCredentialStorage> storage)>;

} // namespace quorhost
