#pragma once

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylRuntime/saves/AuthoritativeRestorePermit.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayPorts.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveCompletion.hpp"
#include "PrylSaveCoordinator/hub/SocialNativeDestination.hpp"
#include "PrylSaveCoordinator/request/TradePreparationClaim.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace prylsavecoordinator {

// What the player model gives the save hub of its running game. Every function is called on the main
// thread; the asynchronous ones resume there and their failures pass through the hub unchanged.
struct SaveTradeCoordinatorPorts {
    using Bytes = std::vector<std::uint8_t>;

    // The cartridge open now; noCartridge without one, nativeIdentityChanged when the running cartridge is
    // not the one the player model opened.
    std::function<QCoro::Task<SaveReconciliationSelection>()> identity;
    // Rebinds the open cartridge to the battery image that the service's copy replaced.
    std::function<QCoro::Task<>(prylruntime::AuthoritativeRestoreReceipt, Bytes)> rebind;
    // Connects the world presence for the selection's proven saved identity.
    std::function<QCoro::Task<>(SaveReconciliationSelection)> connect;
    // The cartridge image of the selection.
    std::function<Bytes(SaveReconciliationSelection)> romData;
    // The ports controlled trade gameplay uses on the live game.
    std::function<ControlledGameplayPorts()> gameplayPorts;
    // Pauses the running game when the trade flow releases or recovers controlled gameplay.
    std::function<QCoro::Task<>()> releaseControlledHost;
    // Commits a battery save left by retired controlled gameplay.
    std::function<QCoro::Task<ControlledBatteryCommit>(
        prylruntime::CompletedBatterySave, prylruntime::CompletedGameSave)>
        commitRetiredBattery;
    // Whether the player model allows a local trade preparation with the peer.
    std::function<bool(ReconciledSaveSession, std::string)> canPrepareLocalTrade;
    // Whether the player model allows claiming the preparation.
    std::function<bool(TradePreparationClaim, bool)> canClaimTradePreparation;
    std::function<QCoro::Task<>(TradePreparationClaim)> showTradePreparation;
    // The trade screen open now, none when none is.
    std::function<std::optional<QUuid>()> tradePresentationID;
    // The root of the hub's folders; none: "Library/Application Support" under the home folder.
    std::optional<std::filesystem::path> supportDirectory;
    // The joined character binding's authority account; none without a joined character.
    std::optional<std::string> joinedAuthorityAccount;
    // Continues the saved game from the title screen for the admitted session; none: no such step.
    std::function<QCoro::Task<bool>(ReconciledSaveSession)> continueSavedGame;
    // Whether the game needs its geography continue step before play.
    std::function<QCoro::Task<bool>(ReconciledSaveSession)> needsGeographyContinue = noGeographyContinue;
    // Saves the game after a geography relocation; none: no such step.
    std::function<QCoro::Task<>(ReconciledSaveSession, std::shared_ptr<prylruntime::GameSaveObservation>)>
        saveGeographyRepair;
    // The joined character's service profile still allows a fresh game.
    bool joinedCanInitialize = false;
    // Plays the fresh introduction of a new character's game; none: no such step.
    std::function<QCoro::Task<>(SaveReconciliationSelection)> initializeFreshGame;
    // The live trade session of a cartridge image; none when the cartridge cannot trade.
    std::function<QCoro::Task<std::optional<prylfeatures::GameTradeSession>>(Bytes)> tradeSession
        = prylfeatures::GameTradeSession::prepare;
    // Makes the second session a social exchange is delivered in; none: no delivery can be sealed.
    MakeSocialDestination socialDestination;
    // Seconds of system uptime, which do not jump with the wall clock: the retry clock's time.
    std::function<double()> uptime = systemUptime;

    static QCoro::Task<bool> noGeographyContinue(ReconciledSaveSession session);
    static double systemUptime();
};

} // namespace prylsavecoordinator
