#pragma once

#include "SyntheticSoulSilver.hpp"

#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"
#include "tests/service/FakeProfileService.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorhost::testing {

// The network path the test sets; reports reach the model on the main thread after start().
class SteeredPathMonitor final : public platform::NetworkPathMonitor {
public:
    void start(std::function<void(platform::NetworkPathStatus)> handler) override
    {
        m_handler = std::move(handler);
    }
    void cancel() override { m_handler = nullptr; }
    void report(platform::NetworkPathStatus status)
    {
        if (m_handler)
            m_handler(status);
    }

private:
    std::function<void(platform::NetworkPathStatus)> m_handler;
};

// A library whose games the test lists; every call is recorded, and derivations can be made to fail.
class ListedLibrary final : public LobbyGameLibrary {
public:
    QCoro::Task<std::vector<prylruntime::LibraryGame>> games() override;
    QCoro::Task<prylruntime::LoadedGame> loadGame(prylruntime::LibraryGame game) override;
    QCoro::Task<prylruntime::LibraryGame> importGame(std::filesystem::path file) override;
    QCoro::Task<std::vector<prylruntime::LibraryGame>> prepareDerivedGames(std::string baseSHA1) override;

    void add(const std::string& romSHA1, const std::string& title = "Game");

    std::vector<prylruntime::LibraryGame> listed;
    std::vector<std::string> calls;
    // The buffer of every image loadGame handed out, in order; each holds its entry's identity.
    std::vector<std::shared_ptr<const prylcore::CartridgeImage::Bytes>> loadedImages;
    // The cartridges loadGame hands out for the games named, in place of their identity's text, as a file
    // that holds another game would.
    std::map<std::string, prylcore::CartridgeImage::Bytes> cartridges;
    // Imports answer with the game named for the file's name, else with this one; derivations of a base add
    // the targets named here.
    std::map<std::string, prylruntime::LibraryGame> gamesByFile;
    std::optional<prylruntime::LibraryGame> importedGame;
    std::map<std::string, std::exception_ptr> derivationFailures;
};

// A running game that records what the lobby asks of it and refuses what the test says.
class RecordingGame final : public LobbyGame {
public:
    RecordingGame(
        QuorProfileBinding binding, std::shared_ptr<prylservices::ServiceCredentialStorage> storage);

    bool loaded() const override { return isLoaded; }
    const std::optional<QuorProfileBinding>& joinedProfile() const override { return binding; }
    QString message() const override { return status; }
    void setMessage(const QString& text) override { status = text; }
    QCoro::Task<> parkForProfileSwitch() override;
    QCoro::Task<> pauseForProfileRenewal() override;
    QCoro::Task<> applyProfileRenewal(
        prylservices::ServiceProfileJoin join, prylservices::ServiceProfile server) override;
    QCoro::Task<> setSceneActive(bool active) override;
    QCoro::Task<> refreshLibrary() override;
    QCoro::Task<> playLibraryGame(prylruntime::LoadedGame game) override;
    QCoro::Task<std::shared_ptr<LobbyFerryDeparture>> prepareFerryQA(
        prylferry::FerryRegion destination) override;
    QCoro::Task<> discardHeldFerrySource() override;
    bool hasHeldFerrySource() const override { return holdsFerrySource; }
    QCoro::Task<> retireAfterServerReset(std::string profileID, bool moved) override;
    void configureFerryAccount(std::shared_ptr<QuorFerryAccountAccess> access) override
    {
        ferryAccess = std::move(access);
    }
    void setRegionFerryClerk(std::function<bool()> clerk) override { regionFerryClerk = std::move(clerk); }
    void setFerryRoutes(std::function<void(std::string wire)> regionFerry,
        std::function<void(prylferry::FerryRegion)> durableFerry,
        std::function<void(std::string text)> refused) override
    {
        regionFerryRoute = std::move(regionFerry);
        durableFerryRoute = std::move(durableFerry);
        ferryRefused = std::move(refused);
    }
    QCoro::Task<> reconcilePlayback() override;
    QCoro::Task<> closeFerryTicket() override;
    void setFerryQAPhase(std::string phase) override { ferryQAPhase = std::move(phase); }
    void setBattleChallengeHandler(std::function<void(std::string player)> handler) override
    {
        challenge = std::move(handler);
    }
    void setAccountCharacterSource(AccountCharacterSource source) override
    {
        accountCharacters = std::move(source);
    }
    void setWorldSessionRefusedHandler(std::function<void()> handler) override
    {
        worldSessionRefused = std::move(handler);
    }
    QCoro::Task<bool> prepareBattle() override;
    QCoro::Task<> finishBattle() override;
    QCoro::Task<QUrl> battleROMURL(std::string sha) override;
    PlayerModel* playerModel() override { return nullptr; }

    std::function<void(std::string)> challenge;
    AccountCharacterSource accountCharacters;
    std::function<void()> worldSessionRefused;
    // What a battle is answered: whether the game is handed over, and the image of a battle game.
    bool battleReady = false;
    QUrl battleImage;
    std::string ferryQAPhase = "idle";
    std::shared_ptr<QuorFerryAccountAccess> ferryAccess;
    std::function<bool()> regionFerryClerk;
    std::function<void(std::string)> regionFerryRoute;
    std::function<void(prylferry::FerryRegion)> durableFerryRoute;
    std::function<void(std::string)> ferryRefused;
    // What a ferry departure's preparation hands out, holding the game as its source; none: it is refused.
    std::shared_ptr<LobbyFerryDeparture> ferryDeparture;

    std::optional<QuorProfileBinding> binding;
    std::shared_ptr<prylservices::ServiceCredentialStorage> storage;
    bool isLoaded = false;
    bool holdsFerrySource = false;
    QString status;
    std::vector<std::string> calls;
    // The buffer of every image the game was asked to play.
    std::vector<std::shared_ptr<const prylcore::CartridgeImage::Bytes>> playedImages;
    std::optional<std::string> refusal;
};

// A lobby model over the fake service, recording keychain items, a steered network path, a listed library,
// a SoulSilver store in the test's folder and recording games.
class LobbyTest : public testsupport::TemporaryFolderTest {
protected:
    LobbyTest();
    ~LobbyTest() override;

    QuorProfileLobbyModel& lobby();
    // Ends the lobby model; the next lobby() makes a new one.
    void closeLobby();
    // Builds the model and runs its start-up with the scene active and the network up.
    void startOnline();
    void goOnline();
    std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage> keychain(const std::string& account);
    // Imports a synthetic SoulSilver image into the store.
    void importSoulSilver();
    // An account signed in through the lobby, with its policies accepted on the service.
    void signUp(const std::string& login = "trainer");
    void acceptPolicies();
    // A character created on the service for the signed-in account, then the list reloaded.
    prylservices::ServiceGameProfile createOnService(const std::string& username,
        prylservices::ServiceGameRegion region = prylservices::ServiceGameRegion::kanto);
    template <typename T> T run(QCoro::Task<T> task) { return testsupport::runTask(std::move(task)); }
    std::vector<std::string> accountActions() const;
    // The legacy device credential for a server, stored where the lobby reads it.
    void storeLegacyCredential(const prylservices::ServiceProfile& server, const std::string& token);

    fakeservice::FakeProfileService fake;
    std::map<std::string, std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage>> keychainItems;
    SteeredPathMonitor* monitor = nullptr;
    std::shared_ptr<ListedLibrary> library = std::make_shared<ListedLibrary>();
    std::shared_ptr<QuorRequiredGameFiles> requiredFiles;
    std::vector<std::shared_ptr<RecordingGame>> games;
    // The lobby's clock, shared with its environment: a request still in flight when a test ends reads it
    // after the fixture is gone.
    std::shared_ptr<std::chrono::system_clock::time_point> sharedClock
        = std::make_shared<std::chrono::system_clock::time_point>(std::chrono::system_clock::now());
    std::chrono::system_clock::time_point& clockNow = *sharedClock;
    LobbyEnvironment environment;

private:
    std::unique_ptr<QuorProfileLobbyModel> m_lobby;
};

} // namespace quorhost::testing
