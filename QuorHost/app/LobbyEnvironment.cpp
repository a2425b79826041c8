/*
 * Builds the environments of the lobby, its players and the update check from one AppLobbySetup.
 * Most entries are factories that run later, so they capture shared pointers or copies and not
 * references to the setup. The lobby's players share one game file store and one chat history,
 * while each player environment is made anew. The update check takes its server from a finished
 * lobby environment, so that environment has to be built first and still be intact when it is
 * read.
 */
#include "QuorHost/app/LobbyEnvironment.hpp"

#include "QuorHost/admin/QuorAdminController.hpp"
#include "QuorHost/app/AppDataFolder.hpp"
#include "QuorHost/battle/QuorLinkBattleController.hpp"
#include "QuorHost/lobby/LobbyGameLibrary.hpp"
#include "QuorHost/lobby/PlayerModelGame.hpp"
#include "QuorHost/lobby/SoulSilverFollowerArtwork.hpp"
#include "QuorHost/nuzlocke/NuzlockeLobbyRecovery.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"

#include "Platform/NetworkPathMonitor.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylRuntime/library/DataFolder.hpp"
#include "PrylRuntime/library/GameLibrary.hpp"
#include "PrylServices/ServiceCredentialStorage.hpp"

#include <QDeadlineTimer>

namespace quorhost {

namespace {

// The app's identifier as the service hub names its keychain items, so that the lobby reads the device
// credential the hub keeps.
std::string appIdentifier()
{
    // The cut goes by length alone and does not compare the ending, so the hub's service name has
    // to end in this suffix: "a.b.services" has 12 characters, less 9 leaves "a.b".
    constexpr std::string_view suffix = ".services";
    std::string service = prylservices::QuorServices::keychainService();
    return service.substr(0, service.size() - suffix.size());
}

// Seconds since the machine started, for the update check's throttle.
double uptimeSeconds()
{
    // The deadline is in milliseconds on a monotonic clock, so setting the wall clock does not
    // shift it: 90,500 becomes 90.5.
    return static_cast<double>(QDeadlineTimer::current().deadline()) / 1000.0;
}

} // namespace

std::shared_ptr<QuorRequiredGameFiles> appRequiredGameFiles(const AppLobbySetup& setup)
{
    // Each call makes a separate store object; the lobby calls this once and hands the same
    // pointer to its players.
    return std::make_shared<QuorRequiredGameFiles>(
        appDataFolder(setup.applicationSupport), setup.documents, readSoulSilverFollowerArtwork);
}

PlayerEnvironment appPlayerEnvironment(
    const AppLobbySetup& setup, std::shared_ptr<QuorRequiredGameFiles> requiredGameFiles)
{
    auto settings = setup.settings;
    // The service environment is made when asked for, not here. Its lambda holds the shared
    // pointer, which keeps the settings alive until then.
    PlayerEnvironment environment { setup.applicationSupport, settings, {}, setup.controllerKeys,
        [settings] { return appServiceEnvironment(*settings); } };
    environment.requiredGameFiles = std::move(requiredGameFiles);
    environment.bundleIdentifier = appIdentifier();
    return environment;
}

LobbyEnvironment appLobbyEnvironment(const AppLobbySetup& setup)
{
    LobbyEnvironment environment;
    environment.applicationSupport = setup.applicationSupport;
    environment.bundleIdentifier = appIdentifier();
    // Profile and origin are replaced together so that they name the same service; without a
    // configured server both keep the environment's defaults.
    if (setup.server) {
        environment.defaultServer = setup.server;
        environment.defaultServerOrigin = setup.server->origin;
    }
    auto keychain = setup.keychain;
    // Each call gives a new storage object for its service and account, all over the one keychain.
    environment.credentialStorage = [keychain](std::string service, std::string account) {
        return std::static_pointer_cast<prylservices::ServiceCredentialStorage>(
            std::make_shared<prylservices::KeychainServiceCredentialStorage>(
                std::move(service), std::move(account), keychain));
    };
    environment.http = [] { return std::make_shared<prylnetwork::URLSessionHTTPClient>(); };
    environment.clock = [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); };
    environment.pathMonitor = [] { return platform::makeSystemNetworkPathMonitor(); };
    // The same library folder as every player model's.
    environment.library = std::make_shared<GameLibraryOffThread>(std::make_shared<prylruntime::GameLibrary>(
        prylruntime::datafolder::library(setup.applicationSupport)));
    environment.requiredFiles = appRequiredGameFiles(setup);
    environment.nuzlockeRecovery = finishNuzlockeRunRecovery;
    // The setup is captured by value because this factory outlives the call. The history is
    // created once, with the lambda, so successive games share it; creating it in the body would
    // start each game with an empty one. The file store must already be assigned, as its pointer
    // is copied here.
    environment.makeGame = playerModelGames(
        [setup, files = environment.requiredFiles, history = std::make_shared<ChatHistory>()] {
            auto player = appPlayerEnvironment(setup, files);
            player.chatHistory = history;
            return player;
        });
    environment.controllers.battle = [kept = setup.settings](prylservices::ServiceProfile server,
                                         prylservices::ServiceLoginSession login,
                                         std::weak_ptr<LobbyGame> player, ControllerCurrency current) {
        // The store keeps the app's settings alive as long as the controller uses them.
        std::shared_ptr<platform::SettingsStore> settings(
            new platform::SettingsStore(*kept), [kept](platform::SettingsStore* store) { delete store; });
        return std::static_pointer_cast<QuorBattleController>(
            std::make_shared<QuorLinkBattleController>(std::move(server), std::move(login), std::move(player),
                std::move(current), QuorLinkBattleController::Environment { settings, {} }));
    };
    // Each console makes its own HTTPS client and clock; its 5× experience preference lives in the settings.
    environment.controllers.admin
        = [kept = setup.settings, http = environment.http, clock = environment.clock](
              prylservices::ServiceProfile server, prylservices::ServiceLoginSession login, std::string actor,
              std::weak_ptr<LobbyGame> player, ControllerCurrency current) {
              // On release the deleter first deletes the store and only then drops its own pointer
              // to the settings, so the settings outlive the store made from them.
              std::shared_ptr<platform::SettingsStore> defaults(new platform::SettingsStore(*kept),
                  [kept](platform::SettingsStore* store) { delete store; });
              // The HTTP and clock factories were copied when this lambda was made, so they have
              // to be assigned above it; later changes to the environment would not reach the
              // console.
              return std::static_pointer_cast<LobbyAdminConsole>(std::make_shared<QuorAdminController>(
                  std::move(server), std::move(login), std::move(actor), std::move(player),
                  std::move(current), QuorAdminController::Environment { defaults, http, clock }));
          };
    return environment;
}

std::unique_ptr<QuorUpdateCheck> appUpdateCheck(
    const LobbyEnvironment& lobby, std::shared_ptr<QSettings> settings)
{
    // Held by value and copied into the fetch, so the check still works after the caller has moved
    // the lobby environment into its model.
    const prylservices::ServiceProfile server = lobby.defaultServerProfile();
    auto fetch = [server] {
        return QuorReleaseNotice::fetch(std::make_shared<prylnetwork::URLSessionHTTPClient>(),
            QuorReleaseNotice::manifestURL(server.origin), server.endpoint().tls());
    };
    // The uptime function is passed, not its result, so the check can read the time anew. Nothing
    // is fetched until the check calls its function, which makes a client for that request.
    return std::make_unique<QuorUpdateCheck>(installedBuildNumber(QStringLiteral(TELLURIM_BUILD_NUMBER)),
        std::move(settings), uptimeSeconds, fetch);
}

} // namespace quorhost
