#include "LobbyFixture.hpp"
#include "ShownObjects.hpp"

#include "QuorHost/app/LobbyEnvironment.hpp"
#include "QuorHost/app/NetworkRefusal.hpp"
#include "QuorHost/lobby/CharacterScope.hpp"
#include "QuorHost/lobby/LobbyViewModel.hpp"
#include "QuorHost/lobby/StoredLogin.hpp"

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

    // Imports SoulSilver, creates a character in the first region and joins it.
    void createAndJoin()
    {
        const ServiceGameRegion region = QuorProfileLobbyModel::creatableRegions().front();
        library->add(region.romSHA1(), "Region game");
        // The SoulSilver image goes through the world renderer's reader into the app's store.
        const auto soulSilver = folder() / "picked" / "SoulSilver.nds";
        writeBytes(soulSilver, soulSilverImage());
        screens->importGameFiles({ QUrl::fromLocalFile(QString::fromStdString(soulSilver.string())) });
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby->soulSilverAvailable() && settled(); }))
            << lobby->message();
        screens->createCharacter("Red", QString::fromStdString(region.rawValue()), false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby->selected() && settled(); }))
            << lobby->message();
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
    EXPECT_TRUE(std::filesystem::exists(setup.applicationSupport / "RequiredGameFiles" / "SoulSilver"));
    EXPECT_FALSE(shown("lobbyPage"));
    ASSERT_TRUE(lobby->player() && lobby->player()->joinedProfile());
    const auto& binding = *lobby->player()->joinedProfile();
    const auto digest = characterScopeDigest(
        fake.serverProfile("account-login"), binding.authorityAccount, binding.profile.id);
    EXPECT_EQ(binding.supportDirectory, setup.applicationSupport / "GameProfiles" / digest);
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
