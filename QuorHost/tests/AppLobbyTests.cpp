#include "LobbyFixture.hpp"
#include "ShownObjects.hpp"

#include "QuorHost/app/LobbyEnvironment.hpp"
#include "QuorHost/app/NetworkRefusal.hpp"
#include "QuorHost/lobby/CharacterScope.hpp"
#include "QuorHost/lobby/LobbyViewModel.hpp"
#include "QuorHost/lobby/StoredLogin.hpp"
#include "QuorHost/player/PlayerModel.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;

// The app's own lobby wiring in the app's window, over the service fake: the environment the app builds,
// with an in-memory keychain and the test's folders. Only the library is a listed one, since no region's
// cartridge can be in a test.
class AppLobbyTest : public testsupport::TemporaryFolderTest {
protected:
    AppLobbyTest()
    {
        setup.applicationSupport = folder() / "data";
        setup.documents = folder() / "documents";
        setup.settings = std::make_shared<QSettings>(
            QString::fromStdString((folder() / "settings.ini").string()), QSettings::IniFormat);
        setup.keychain = keychain;
        setup.controllerKeys = [] { return std::uint16_t(0); };
        setup.server = fake.serverProfile("account-login");
        LobbyEnvironment environment = appLobbyEnvironment(setup);
        requiredFiles = environment.requiredFiles;
        environment.library = library;
        updates = appUpdateCheck(environment, setup.settings);
        lobby = std::make_unique<QuorProfileLobbyModel>(std::move(environment));
        screens = std::make_unique<LobbyViewModel>(*lobby, *updates);
    }

    QQuickWindow* showApp()
    {
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        refuseNetworkAccess(engine);
        engine.setInitialProperties({ { "lobby", QVariant::fromValue(screens.get()) } });
        engine.load(QUrl("qrc:/Quor/qml/Main.qml"));
        window = engine.rootObjects().isEmpty() ? nullptr
                                                : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        return window;
    }

    // Shows the app's window and waits for its lobby to be ready on the service.
    void showOnline()
    {
        ASSERT_TRUE(showApp());
        // The offscreen platform may not report the window as active; the lobby's scene is.
        lobby->setActive(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby->ready() && lobby->online() && settled(); }))
            << lobby->message();
    }

    // A new account through the lobby, with its e-mail verified and the policies accepted.
    void signUp()
    {
        screens->signIn("trainer", "a long password!", true, "");
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby->login() && settled(); })) << lobby->message();
        screens->requestRecoveryEmail("a long password!", "trainer@example.com");
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby->policyReview() && settled(); }))
            << lobby->message();
        screens->acceptPolicies(true, true, 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby->accountRequirementsPending() && settled(); }))
            << lobby->message();
    }

    // Imports SoulSilver and creates a character in `region`.
    void create(bool nuzlocke, ServiceGameRegion region = QuorProfileLobbyModel::creatableRegions().front())
    {
        library->add(region.romSHA1(), "Region game");
        // The SoulSilver image goes through the world renderer's reader into the app's store.
        const auto soulSilver = folder() / "picked" / "SoulSilver.nds";
        writeBytes(soulSilver, soulSilverImage());
        screens->importGameFiles({ QUrl::fromLocalFile(QString::fromStdString(soulSilver.string())) });
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby->soulSilverAvailable() && settled(); }))
            << lobby->message();
        screens->createCharacter("Red", QString::fromStdString(region.rawValue()), nuzlocke);
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby->selected() && settled(); }))
            << lobby->message();
    }

    // Imports SoulSilver, creates a character in the first region and joins it.
    void createAndJoin()
    {
        ASSERT_NO_FATAL_FAILURE(create(false));
        screens->join();
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyPlayerScreen") && settled(); }))
            << lobby->message();
    }

    bool shown(const QString& name) { return findShown({ window, window->contentItem() }, name) != nullptr; }
    bool settled() { return !lobby->busy(); }

    std::optional<std::vector<std::uint8_t>> keychainItem(const std::string& account)
    {
        return testsupport::runTask(keychain->read(prylservices::QuorServices::keychainService(), account));
    }

    fakeservice::FakeProfileService fake;
    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    std::shared_ptr<ListedLibrary> library = std::make_shared<ListedLibrary>();
    AppLobbySetup setup;
    std::shared_ptr<QuorRequiredGameFiles> requiredFiles;
    std::unique_ptr<QuorUpdateCheck> updates;
    std::unique_ptr<QuorProfileLobbyModel> lobby;
    std::unique_ptr<LobbyViewModel> screens;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST_F(AppLobbyTest, TheAppsLobbySignsUpCreatesJoinsReturnsAndSignsOut)
{
    showOnline();
    EXPECT_TRUE(shown("signInCard"));
    EXPECT_FALSE(shown("lobbyTabBar"));

    // The account is made on the configured service; the sign-in lands in the app's keychain item.
    signUp();
    const auto stored = keychainItem(StoredLogin::keychainAccount);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(StoredLogin::decode(*stored));
    EXPECT_EQ(StoredLogin::decode(*stored)->server, fake.serverProfile("account-login"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyTabBar"); }));

    // The player screen shows a player model with the character's own folder and keychain item.
    createAndJoin();
    EXPECT_TRUE(
        std::filesystem::exists(setup.applicationSupport / "Tellurim" / "RequiredGameFiles" / "SoulSilver"));
    EXPECT_FALSE(shown("lobbyPage"));
    ASSERT_TRUE(lobby->player() && lobby->player()->joinedProfile());
    const auto& binding = *lobby->player()->joinedProfile();
    const auto digest = characterScopeDigest(
        fake.serverProfile("account-login"), binding.authorityAccount, binding.profile.id);
    EXPECT_EQ(binding.supportDirectory, setup.applicationSupport / "Tellurim" / "GameProfiles" / digest);
    EXPECT_TRUE(keychainItem(characterKeychainAccount(digest)));
    EXPECT_EQ(screens->player(), lobby->player()->playerModel());

    screens->returnToProfiles();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyPage") && settled(); })) << lobby->message();
    EXPECT_FALSE(shown("lobbyPlayerScreen"));

    screens->logout();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby->login() && shown("signInCard") && settled(); }));
    EXPECT_FALSE(keychainItem(StoredLogin::keychainAccount));
    EXPECT_FALSE(shown("lobbyTabBar"));
}

// The app names no identifier of its own, so it takes the default one: its keychain items are kept under that
// identifier's service, and it is one of the builds that may offer nuzlocke mode.
TEST_F(AppLobbyTest, TheAppWithoutAnIdentifierOfItsOwnTakesTheDefaultOneAndMayOfferNuzlocke)
{
    ASSERT_TRUE(QCoreApplication::organizationDomain().isEmpty());
    EXPECT_EQ(prylservices::QuorServices::keychainService(), "com.tellurim.quor.services");
    EXPECT_EQ(lobby->serviceNamespace(), "com.tellurim.quor.services");
    EXPECT_TRUE(lobby->nuzlockeRuntimeReady());
}

// A nuzlocke run whose party was wiped, whose end's save the service holds, and whose last rules session is
// still open, on the service and in the character's folder: "Finish Run Synchronization" closes it through
// the app's own recovery, with no game and nothing uploaded, and the service then holds the run final.
TEST_F(AppLobbyTest, FinishingAnEndedRunWithNothingPendingClosesItsLastSession)
{
    showOnline();
    signUp();
    ASSERT_NO_FATAL_FAILURE(create(true, ServiceGameRegion::kanto));
    const auto red = *lobby->selected();
    ASSERT_TRUE(red.nuzlocke());
    auto& runs = fake.devices().nuzlocke.rules();
    {
        const auto digest
            = characterScopeDigest(fake.serverProfile("account-login"), lobby->login()->account, red.id);
        prylfeatures::NuzlockeSessionCoordinator coordinator(
            setup.applicationSupport / "Tellurim" / "GameProfiles" / digest / "Tellurim" / "Nuzlocke", red.id,
            [&runs, id = red.id](std::vector<std::uint8_t> body) -> QCoro::Task<std::vector<std::uint8_t>> {
                const std::string reply = runs.answer(id, nlohmann::json::parse(body)).dump();
                co_return std::vector<std::uint8_t>(reply.begin(), reply.end());
            });
        testsupport::runTask(coordinator.openSession());
        testsupport::runTask(coordinator.record(red.rom, 0, { prylfeatures::NuzlockeEvent::Wipe {} }));
        ASSERT_TRUE(testsupport::runTask(coordinator.flush()).ended);
    }
    runs.acceptSave(red.id, 1, {});
    testsupport::runTask(lobby->refreshAccountAvailability());
    lobby->setSelected(lobby->profiles().front());
    ASSERT_TRUE(lobby->selected()->runRecoveryPending());
    ASSERT_TRUE(lobby->canRecoverNuzlocke(*lobby->selected()));
    const auto uploads = [&] {
        return std::count_if(fake.requests().begin(), fake.requests().end(),
            [](const networktest::RecordedRequest& request) { return request.path.ends_with("/v2/save"); });
    };
    const auto uploadsBefore = uploads();

    screens->recoverRun(QString::fromStdString(red.id));
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled() && !lobby->message().empty(); }));
    EXPECT_EQ(lobby->message(), "Final run progress synchronized. This finished run remains read-only.");
    EXPECT_EQ(runs.endedRunPending(red.id), false);
    const auto final = runs.runState(red.id);
    ASSERT_TRUE(final);
    EXPECT_EQ((*final)["terminal"], true);
    EXPECT_FALSE(final->contains("session"));
    EXPECT_EQ(uploads(), uploadsBefore) << "no save is sent";
    EXPECT_FALSE(lobby->canRecoverNuzlocke(*lobby->selected()));
}

TEST_F(AppLobbyTest, ClosingTheWindowDuringAGameRunsItsSaveBeforeLeavingFirst)
{
    showOnline();
    signUp();
    createAndJoin();
    PlayerModel* game = screens->player();
    ASSERT_TRUE(game);
    bool quitAsked = false;
    QObject::connect(&engine, &QQmlEngine::quit, [&] { quitAsked = true; });

    window->close();
    EXPECT_TRUE(window->isVisible()) << "the window stays until the game is ready to quit";
    ASSERT_TRUE(testsupport::waitUntil([&] { return game->readyToQuit() && quitAsked; }));
}

} // namespace
} // namespace quorhost::testing
