#include "LobbyFerryDoubles.hpp"
#include "LobbyFixture.hpp"
#include "MarkupProbe.hpp"
#include "OverlayScene.hpp"
#include "PlayerFixture.hpp"
#include "QuorHost/tests/QuietServiceClients.hpp"
#include "ReadableText.hpp"
#include "ShownObjects.hpp"
#include "TestPictures.hpp"
#include "ViewDialogs.hpp"

#include "QuorHost/app/NetworkRefusal.hpp"
#include "QuorHost/lobby/AccountNameCheck.hpp"
#include "QuorHost/lobby/LobbyViewModel.hpp"
#include "QuorHost/lobby/PlayerModelGame.hpp"
#include "QuorHost/lobby/StoredLogin.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"

#include "Platform/SettingsStore.hpp"
#include "PrylServices/ferry/RegionFerryError.hpp"
#include "PrylServices/tests/PresenceDoubles.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QWheelEvent>

#include <algorithm>
#include <fstream>
#include <set>

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;

// The lobby screens over a lobby model on the service fake; joined characters play in player models of
// their own, and the update check reads the fake's release manifest.
class LobbyScreensTest : public LobbyTest {
protected:
    LobbyScreensTest()
    {
        environment.makeGame = playerModelGames([this] {
            auto settings = std::make_shared<QSettings>(
                QString::fromStdString((folder() / "player.ini").string()), QSettings::IniFormat);
            PlayerEnvironment player { folder() / "support", settings, recordingCompanions(log), {}, {} };
            player.serviceEnvironment = [settings] {
                auto clients = quorhost::tests::quietServiceClients();
                clients.presenceSession
                    = [] { return std::make_shared<prylservices::doubles::ScriptedPresenceSession>(); };
                return prylservices::QuorServices::Environment { std::make_shared<platform::SettingsStore>(
                                                                     *settings),
                    nullptr, std::make_unique<SteeredPathMonitor>(), {}, std::move(clients) };
            };
            return player;
        });
    }

    LobbyViewModel& screens()
    {
        if (!m_screens) {
            auto server = fake.serverProfile();
            m_updates = std::make_unique<QuorUpdateCheck>(
                10, updateSettings, [this] { return updateClock; },
                [server] {
                    return QuorReleaseNotice::fetch(std::make_shared<prylnetwork::URLSessionHTTPClient>(),
                        QuorReleaseNotice::manifestURL(server.origin), server.endpoint().tls());
                });
            m_screens = std::make_unique<LobbyViewModel>(lobby(), *m_updates);
        }
        return *m_screens;
    }

    // Every warning of `engine` fails the test.
    static void failOnWarnings(QQmlEngine& engine)
    {
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
    }

    // The app's own window over the lobby, as the app shows it; null when it could not be made.
    QQuickWindow* loadAppWindow(QQmlApplicationEngine& engine)
    {
        refuseNetworkAccess(engine);
        engine.setInitialProperties({ { "lobby", QVariant::fromValue(&screens()) } });
        engine.load(QUrl("qrc:/Quor/qml/Main.qml"));
        return engine.rootObjects().isEmpty() ? nullptr
                                              : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    }

    // The app's own window over the lobby, its scene active; every warning of the engine fails the test.
    QQuickWindow* showAppWindow(QQmlApplicationEngine& engine)
    {
        failOnWarnings(engine);
        QQuickWindow* window = loadAppWindow(engine);
        lobby().setActive(true);
        return window;
    }

    // Shows the start screen in a window; every warning of the engine fails the test.
    QQuickItem* showLobby(QSize size = { 960, 900 })
    {
        m_window = std::make_unique<QQuickView>();
        refuseNetworkAccess(*m_window->engine());
        failOnWarnings(*m_window->engine());
        m_window->setResizeMode(QQuickView::SizeRootObjectToView);
        m_window->setInitialProperties({ { "lobby", QVariant::fromValue(&screens()) } });
        m_window->setSource(QUrl("qrc:/Quor/lobby/qml/LobbyView.qml"));
        m_window->resize(size);
        m_window->show();
        m_window->requestActivate();
        EXPECT_TRUE(testsupport::waitUntil([&] { return m_window->isExposed(); }));
        // The offscreen platform may not report the window as active; the lobby's scene is.
        lobby().setActive(true);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
        EXPECT_TRUE(m_window->rootObject()) << m_window->errors().value(0).toString().toStdString();
        return m_window->rootObject();
    }

    // The visible item or object named `name` anywhere under the view, its sheets included.
    QObject* named(const QString& name)
    {
        if (!m_window || !m_window->rootObject())
            return nullptr;
        return findShown({ m_window->rootObject(), m_window->contentItem() }, name);
    }

    // Presses a shown button; fails when it is missing or disabled.
    void press(const QString& name)
    {
        QObject* button = named(name);
        ASSERT_TRUE(button) << name.toStdString() << " is not shown";
        ASSERT_TRUE(button->property("enabled").toBool()) << name.toStdString() << " is disabled";
        QMetaObject::invokeMethod(button, "clicked");
    }

    bool shown(const QString& name) { return named(name) != nullptr; }
    // The scene's y of the shown item `name`, `along` of the way down it (0 its top, 1 its bottom); -1 while
    // it is not shown.
    double sceneY(const QString& name, double along = 0)
    {
        const auto* item = qobject_cast<QQuickItem*>(named(name));
        return item ? item->mapToScene(QPointF(0, along * item->height())).y() : -1.0;
    }
    // The scrolling list the shown item `name` lies in; none when it lies in none.
    QQuickItem* listAround(const QString& name)
    {
        auto* list = qobject_cast<QQuickItem*>(named(name));
        while (list && !list->inherits("QQuickFlickable"))
            list = list->parentItem();
        return list;
    }
    // The durable ferry, scripted, on the lobby's default server, and Red, a character joined there.
    struct ScriptedTrip {
        std::shared_ptr<ScriptedLobbyFerry> ferry = std::make_shared<ScriptedLobbyFerry>();
        std::shared_ptr<RecordingFerryDeparture> departure
            = std::make_shared<RecordingFerryDeparture>(ferry->steps);
        prylservices::ServiceGameProfile red;
    };
    ScriptedTrip joinRedWithAScriptedFerry()
    {
        ScriptedTrip trip;
        environment.ferry = trip.ferry;
        environment.defaultServerOrigin = fake.serverProfile().origin;
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        trip.red = createOnService("Red");
        run(lobby().joinSelected());
        return trip;
    }
    // Shows the review of a return trip of `trip`'s Red to Johto for `fare`.
    void presentReturnToJohto(const ScriptedTrip& trip, std::int64_t fare)
    {
        lobby().presentFerryReview(
            QuorProfileLobbyModel::PendingFerryReview { QUuid::createUuid(), trip.red.id, lobby().player(),
                trip.departure, { 'J', 'O', 'H', 'T', 'O' } },
            { "johto", false, fare, false });
    }
    // Every region's game in the library, as the tests' build has them.
    void addEveryRegionsGame()
    {
        for (const auto& region : QuorProfileLobbyModel::visibleRegions())
            library->add(region.romSHA1(), region.title());
    }
    // Enter in the shown field, as the keyboard gives it.
    void pressEnterIn(const QString& field)
    {
        auto* item = qobject_cast<QQuickItem*>(named(field));
        ASSERT_TRUE(item) << field.toStdString() << " is not shown";
        item->forceActiveFocus();
        ASSERT_TRUE(item->hasActiveFocus()) << field.toStdString();
        for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, "\r");
            QCoreApplication::sendEvent(m_window.get(), &event);
        }
    }
    void type(const char* field, const QString& text) { view()->setProperty(field, text); }
    // Resizes the window and waits until the view has been laid out at the new size.
    void resizeWindow(QSize size)
    {
        m_window->resize(size);
        EXPECT_TRUE(testsupport::waitUntil([&] { return view()->size() == QSizeF(size); }))
            << size.width() << "x" << size.height();
    }
    QQuickItem* view() { return m_window->rootObject(); }
    // Clicks the middle of `item` with the mouse, as a player does.
    void click(const QQuickItem& item)
    {
        const QPointF at = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
        for (const auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QMouseEvent event(type, at, at, m_window->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_window.get(), &event);
        }
    }
    QImage picture()
    {
        QImage image;
        // Grab once the scene has drawn the state the test set up.
        testsupport::waitUntil([&] {
            image = m_window->grabWindow();
            return !image.isNull();
        });
        return image;
    }

    CallLog log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<QSettings> updateSettings = std::make_shared<QSettings>(
        QString::fromStdString((folder() / "updates.ini").string()), QSettings::IniFormat);
    double updateClock = 5000;

private:
    std::unique_ptr<QuorUpdateCheck> m_updates;
    std::unique_ptr<LobbyViewModel> m_screens;
    std::unique_ptr<QQuickView> m_window;
};

TEST_F(LobbyScreensTest, EveryLobbyViewLoads)
{
    startOnline();
    QQmlEngine engine;
    failOnWarnings(engine);
    QQmlComponent frame(&engine, QUrl("qrc:/Quor/lobby/qml/LobbyView.qml"));
    ASSERT_TRUE(frame.isReady()) << frame.errorString().toStdString();
    std::unique_ptr<QObject> viewState(
        frame.createWithInitialProperties({ { "lobby", QVariant::fromValue(&screens()) } }));
    ASSERT_TRUE(viewState) << frame.errorString().toStdString();
    for (const char* name : { "LobbyBranding", "SignInForm", "CharacterTiles", "RefusedCharacterTile",
             "CharacterDetails", "CharacterCreation", "LegacyClaim", "RegionGamesSetup", "GameFileSettings",
             "GameFileGuide", "PasswordRecovery", "FerryConfirmation", "AccountSecuritySettings",
             "UpdateBanner", "OpenSourceView", "LobbyStyle", "LobbySheet", "LobbyProgress", "QuorLobbyTabBar",
             "QuorRegionFerryHost" }) {
        QQmlComponent component(&engine, QUrl(QString("qrc:/Quor/lobby/qml/%1.qml").arg(name)));
        ASSERT_TRUE(component.isReady()) << name << ": " << component.errorString().toStdString();
        const std::string_view view = name;
        QVariantMap properties;
        if (view == "UpdateBanner")
            properties.insert("updates", QVariant::fromValue(screens().updates()));
        else if (view != "LobbyStyle" && view != "LobbySheet" && view != "LobbyProgress"
            && view != "QuorLobbyTabBar")
            properties.insert("lobby", QVariant::fromValue(&screens()));
        if (view == "SignInForm" || view == "CharacterTiles" || view == "RefusedCharacterTile"
            || view == "CharacterDetails" || view == "CharacterCreation" || view == "LegacyClaim"
            || view == "GameFileSettings" || view == "PasswordRecovery" || view == "AccountSecuritySettings")
            properties.insert("view", QVariant::fromValue(viewState.get()));
        if (view == "CharacterDetails")
            properties.insert("profile",
                QVariantMap { { "id", "p" }, { "username", "Red" }, { "regionTitle", "Kanto" },
                    { "nuzlocke", true },
                    { "runLines", QStringList { "1 badge · 0 deaths · Run in progress" } },
                    { "status", "Status" }, { "requirement", "" }, { "joinIssue", "" },
                    { "recoveryOffered", false }, { "canRecover", false }, { "travelPending", false },
                    { "rows", QVariantList {} }, { "canDelete", true } });
        if (view == "RefusedCharacterTile")
            properties.insert("refused",
                QVariantMap { { "id", "p" }, { "username", "Red" }, { "region", "sinnoh" },
                    { "reason", "Reason" }, { "canDelete", true } });
        if (view == "FerryConfirmation")
            properties.insert("review", QVariantMap {});
        if (view == "QuorRegionFerryHost")
            properties.insert("ferry", QVariant::fromValue(screens().regionFerry()));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        EXPECT_TRUE(object) << name << ": " << component.errorString().toStdString();
    }
}

// The non-native file dialogs load modules of their own only when they open: a missing one shows only then.
TEST_F(LobbyScreensTest, EveryDialogAndSheetOpensAndCloses)
{
    startOnline();
    // In the app's own window, as the app shows the lobby.
    QQmlApplicationEngine engine;
    failOnWarnings(engine);
    QQuickWindow* window = loadAppWindow(engine);
    ASSERT_TRUE(window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    std::set<QString> opened;
    for (QObject* dialog : declaredDialogs(window)) {
        EXPECT_EQ(openAndClose(dialog).toStdString(), "");
        opened.insert(describe(dialog));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    }
    for (const QString& expected : { "deletionAlert", "ferrySheet", "regionFerrySheet", "creationSheet",
             "nuzlockeConfirmation", "claimSheet", "filesSheet", "openSourceSheet", "recoverySheet",
             "accountSettingsSheet", "filesPicker", "creationFilesPicker" })
        EXPECT_TRUE(opened.contains(expected)) << expected.toStdString();
}

// The start screen, the account's screens and every sheet and dialog over them: the style's colours
// included.
TEST_F(LobbyScreensTest, EveryTextOfTheLobbyIsReadable)
{
    startOnline();
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadAppWindow(engine);
    ASSERT_TRUE(window);
    // The offscreen platform may not report the window as active; the lobby's scene is.
    lobby().setActive(true);
    const auto expectReadable = [&](const std::string& what) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
        for (const QString& text : unreadableTexts(*window))
            ADD_FAILURE() << what << ": " << text.toStdString();
    };
    expectReadable("start");
    signUp("trainer");
    expectReadable("account requirements");
    for (QObject* dialog : declaredDialogs(window))
        openAndClose(dialog, [&] { expectReadable(describe(dialog).toStdString()); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
}

// On the page and in a sheet, whose colours are its own.
TEST_F(LobbyScreensTest, DisabledButtonsLookDisabled)
{
    startOnline();
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadAppWindow(engine);
    ASSERT_TRUE(window);
    lobby().setActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    signUp("trainer");
    QObject* sheet = findShown({ window }, "accountSettingsSheet");
    ASSERT_TRUE(sheet);
    // Opening the sheet reloads the account's security: the test waits for it before the lobby goes.
    openAndClose(sheet, [&] {
        ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
        for (const char* name :
            { "accountSettingsButton", "sheetDone", "checkVerificationButton", "termsToggle" }) {
            auto* control = qobject_cast<QQuickItem*>(findShown({ window }, name));
            ASSERT_TRUE(control) << name;
            control->setEnabled(true);
            const QColor enabled = shownTextColour(*control);
            control->setEnabled(false);
            EXPECT_TRUE(testsupport::waitUntil([&] { return shownTextColour(*control) != enabled; }))
                << name << " stays " << enabled.name().toStdString();
        }
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
}

TEST_F(LobbyScreensTest, APlayerSignsUpCreatesJoinsReturnsAndSignsOutThroughTheScreens)
{
    startOnline();
    library->add(QuorProfileLobbyModel::creatableRegions().front().romSHA1(), "Region game");
    showLobby();
    ASSERT_TRUE(shown("signInCard"));
    EXPECT_FALSE(shown("signedInAccount"));
    EXPECT_EQ(named("greeting")->property("text").toString(), "One account. A world of adventures.");

    // Creating an account: mismatched passwords are caught before anything is sent.
    press("modeSwitchButton");
    EXPECT_EQ(named("formTitle")->property("text").toString(), "Create Account");
    // The name rules stand with the form, and a name that breaks them is refused before sending.
    ASSERT_TRUE(shown("nameRulesNote"));
    EXPECT_EQ(named("nameRulesNote")->property("text").toString(),
        "Use 3–24 letters, numbers, underscores, dots or hyphens. Start with a letter, number or "
        "underscore.");
    type("login", "<trainer>");
    type("password", "a long password!");
    type("confirmation", "a long password!");
    const auto sentBeforeName = fake.requests().size();
    press("signInButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    EXPECT_EQ(named("profile-service-message")->property("text").toString().toStdString(),
        "Usernames cannot contain “<”. " + std::string(accountNameRules));
    EXPECT_EQ(fake.requests().size(), sentBeforeName);
    type("login", "trainer");
    type("password", "a long password!");
    type("confirmation", "another password");
    const auto sentBefore = fake.requests().size();
    press("signInButton");
    EXPECT_EQ(lobby().message(), "The passwords do not match.");
    EXPECT_TRUE(named("profile-service-message"));
    EXPECT_EQ(fake.requests().size(), sentBefore);
    type("confirmation", "a long password!");
    press("signInButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().login() && !lobby().busy(); }))
        << lobby().message();
    EXPECT_EQ(view()->property("password").toString(), "") << "the passwords are emptied after the request";
    EXPECT_EQ(view()->property("login").toString(), "trainer");
    ASSERT_TRUE(shown("signedInAccount"));
    EXPECT_EQ(named("signedInAccount")->property("text").toString(), "Signed in as trainer");
    // The service holds the account until it has a verified e-mail: the account settings add one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("accountRequirements"); }));
    EXPECT_FALSE(shown("createCharacterButton"));
    press("accountSettingsButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("sendVerificationButton") && !lobby().busy(); }));
    type("recoveryEmail", "  trainer@example.com ");
    type("recoveryPassword", "a long password!");
    press("sendVerificationButton");
    EXPECT_EQ(view()->property("recoveryPassword").toString(), "") << "the password is emptied at once";
    // The fake verifies the address at once; the reloaded status shows it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("emailVerifiedLabel") && !lobby().busy(); }))
        << lobby().message();
    EXPECT_FALSE(shown("securityStatus")) << "a verified address leaves no link to wait for";

    // The policies are accepted in the same sheet once an eligibility and both ticks are given.
    ASSERT_TRUE(lobby().policyAcceptancePending());
    ASSERT_TRUE(shown("acceptPoliciesButton"));
    EXPECT_FALSE(named("acceptPoliciesButton")->property("enabled").toBool());
    view()->setProperty("eligibility", 0);
    view()->setProperty("acceptedTerms", true);
    view()->setProperty("acceptedPrivacy", true);
    press("acceptPoliciesButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().currentPoliciesAccepted() && !lobby().busy(); }))
        << lobby().message();
    EXPECT_TRUE(shown("policiesAcceptedLabel"));
    press("sheetDone");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("createCharacterButton"); }));
    EXPECT_TRUE(shown("emptyState"));
    EXPECT_EQ(view()->property("recoveryEmail").toString(), "") << "closing the sheet empties its inputs";

    // Creating a character opens its details.
    press("createCharacterButton");
    ASSERT_TRUE(view()->property("createProfile").toBool());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("createButton") && !lobby().busy(); }));
    EXPECT_FALSE(named("createButton")->property("enabled").toBool()) << "no username yet";
    type("username", "Red");
    // Without SoulSilver the region still needs its files; the creation sheet's import brings it in.
    EXPECT_EQ(view()->property("startingRegion").toString().toStdString(),
        QuorProfileLobbyModel::creatableRegions().front().rawValue());
    ASSERT_TRUE(shown("creationRequirement"));
    EXPECT_FALSE(named("createButton")->property("enabled").toBool());
    const auto soulSilver = folder() / "picked" / "SoulSilver.nds";
    writeBytes(soulSilver, syntheticSoulSilver());
    screens().importGameFiles({ QUrl::fromLocalFile(QString::fromStdString(soulSilver.string())) });
    ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().soulSilverAvailable() && !lobby().busy(); }))
        << lobby().message();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shown("creationRequirement"); }));
    press("createButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().selected() && !lobby().busy(); }))
        << lobby().message();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view()->property("createProfile").toBool(); }));
    EXPECT_EQ(view()->property("username").toString(), "");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("join-game-profile"); }));
    EXPECT_EQ(named("detailsStatus")->property("text").toString().toStdString(),
        "Your adventure begins in " + QuorProfileLobbyModel::creatableRegions().front().title() + ".");

    // Back to the tiles, and into the details again through the character's tile.
    press("charactersButton");
    const QString tile = "tile-" + QString::fromStdString(lobby().profiles().at(0).id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(tile); }));
    press(tile);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("join-game-profile") && !lobby().busy(); }));

    // Joining shows the player screen; the way home returns to the lobby.
    press("join-game-profile");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyPlayerScreen"); })) << lobby().message();
    EXPECT_FALSE(shown("lobbyPage"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    press("profileHomeButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyPage") && !lobby().busy(); }))
        << lobby().message();
    EXPECT_FALSE(shown("lobbyPlayerScreen"));

    // Back among the tiles; signing out shows the sign-in form again, keeping the typed user name: the
    // account made here now exists, so the form signs in to it rather than making another.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return shown(tile) && shown("logOutButton") && !lobby().busy(); }));
    press("logOutButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().login() && shown("signInCard"); }));
    EXPECT_EQ(view()->property("login").toString(), "trainer");
    EXPECT_EQ(named("formTitle")->property("text").toString(), "Account Login");
    EXPECT_EQ(named("signInButton")->property("text").toString(), "Log In");
    EXPECT_FALSE(shown("confirmationField"));
    EXPECT_FALSE(shown("signedInAccount"));
}

TEST_F(LobbyScreensTest, TheLobbyShowsTheKeychainNoticeWhileTheSignInIsKeptOnlyForThisRun)
{
    environment.credentialStorage
        = [this](std::string service,
              std::string account) -> std::shared_ptr<prylservices::ServiceCredentialStorage> {
        if (account == StoredLogin::keychainAccount)
            return std::make_shared<prylservices::KeychainServiceCredentialStorage>(
                std::move(service), std::move(account), std::make_shared<platform::InMemoryKeychain>());
        return keychain(account);
    };
    startOnline();
    showLobby();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("keychainNotice"); }));
    EXPECT_EQ(named("keychainNotice")->property("text").toString(),
        "No keychain is available: the connection is kept only until Tellurim quits.");
}

// The lobby follows the scene the app tells it (its window shown, not minimised, the session unlocked):
// leaving it empties the typed passwords and keeps the client from the service; coming back refreshes.
TEST_F(LobbyScreensTest, LeavingTheSceneEmptiesTypedPasswordsAndComingBackRefreshesTheAccount)
{
    startOnline();
    showLobby();
    screens().setSceneActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    const std::vector<const char*> passwords { "password", "confirmation", "recoveryPassword" };
    for (const auto* field : passwords)
        type(field, "a long password!");
    const auto before = accountActions().size();

    screens().setSceneActive(false);
    for (const auto* field : passwords)
        EXPECT_EQ(view()->property(field).toString(), "") << field;
    run(lobby().refreshAccountAvailability());
    EXPECT_EQ(accountActions().size(), before) << "nothing reaches the service while the scene is left";

    screens().setSceneActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return accountActions().size() > before && !lobby().busy(); }));
    EXPECT_EQ(accountActions().back(), "capabilities");
}

TEST_F(LobbyScreensTest, AFailedRequestAndAFileInTheWrongPlaceShowTheirTextInTheAlert)
{
    startOnline();
    showLobby();
    type("login", "nobody");
    type("password", "wrong password");
    press("signInButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy() && !lobby().message().empty(); }));
    auto* alert = named("profile-service-message");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->property("text").toString().toStdString(), lobby().message());
    EXPECT_FALSE(shown("keychainNotice")) << "the keychain keeps the sign-in";

    // A cartridge image offered where the SoulSilver image belongs is refused with the model's text.
    const auto notSoulSilver = folder() / "picked" / "NotSoulSilver.nds";
    std::filesystem::create_directories(notSoulSilver.parent_path());
    writeBytes(notSoulSilver, std::vector<std::uint8_t>(4096, 0x5a));
    screens().importGameFiles({ QUrl::fromLocalFile(QString::fromStdString(notSoulSilver.string())) });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy() && !lobby().message().empty(); }));
    EXPECT_FALSE(lobby().soulSilverAvailable());
    EXPECT_EQ(named("profile-service-message")->property("text").toString().toStdString(), lobby().message());
}

TEST_F(LobbyScreensTest, TheSignInButtonNeedsBothFieldsAndTheNetworkAndForgotPasswordCarriesTheName)
{
    startOnline();
    showLobby();
    struct Case {
        QString login;
        QString password;
        bool online;
        bool enabled;
    };
    for (const auto& [login, password, online, enabled] : std::vector<Case> {
             { "trainer", "secret", true, true },
             { "   ", "secret", true, true },
             { "", "secret", true, false },
             { "trainer", "", true, false },
             { "trainer", "secret", false, false },
         }) {
        monitor->report(
            online ? platform::NetworkPathStatus::satisfied : platform::NetworkPathStatus::unsatisfied);
        const bool networked = online;
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().online() == networked && !lobby().busy(); }));
        type("login", login);
        type("password", password);
        EXPECT_EQ(named("signInButton")->property("enabled").toBool(), enabled)
            << login.toStdString() << "/" << password.toStdString() << (online ? " online" : " offline");
        EXPECT_EQ(shown("offlineMark"), !online);
    }

    type("login", "trainer ");
    press("forgotPasswordButton");
    EXPECT_TRUE(view()->property("recovery").toBool());
    EXPECT_EQ(view()->property("recoveryLogin").toString(), "trainer ");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("recoveryLoginField"); }));
    EXPECT_EQ(named("recoveryLoginField")->property("text").toString(), "trainer ");
    EXPECT_FALSE(named("sendResetLinkButton")->property("enabled").toBool()) << "no e-mail yet";
}

TEST_F(LobbyScreensTest, EnterInTheAccountFormDoesWhatItsButtonDoesWhenItCouldBePressed)
{
    startOnline();
    showLobby();
    const auto before = accountActions();
    type("login", "trainer");
    pressEnterIn("loginField");
    EXPECT_EQ(accountActions(), before) << "no password: the button is disabled";

    type("password", "wrong password");
    pressEnterIn("loginField");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy() && !lobby().message().empty(); }));
    EXPECT_EQ(accountActions().back(), "login");

    press("modeSwitchButton");
    type("login", "newcomer");
    type("password", "a long password!");
    type("confirmation", "a long password!");
    pressEnterIn("confirmationField");
    ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().login() && !lobby().busy(); }))
        << lobby().message();
    EXPECT_EQ(lobby().loginName(), "newcomer");
}

// A game that is no region's cartridge is imported and said to be so where it was chosen, the creation sheet
// included; the selection goes on past it and stops at a file that could not be imported.
TEST_F(LobbyScreensTest, TheCreationSheetSaysWhichImportedGamePlaysNoRegionAndWhichFileFailed)
{
    startOnline();
    showLobby();
    view()->setProperty("createProfile", true);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return shown("importCreationFilesButton") && !lobby().busy(); }));
    library->gamesByFile["Hack.gba"] = { std::string(40, 'a'), "My Hack", {}, std::nullopt };
    library->gamesByFile["Emerald.gba"]
        = { ServiceGameRegion(ServiceGameRegion::hoenn).romSHA1(), "Emerald", {}, std::nullopt };
    QList<QUrl> picked;
    for (const char* name : { "Hack.gba", "Emerald.gba", "Notes.gba", "Later.gba" }) {
        writeBytes(folder() / "picked" / name, { 1 });
        picked.append(QUrl::fromLocalFile(QString::fromStdString((folder() / "picked" / name).string())));
    }
    screens().importGameFiles(picked);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !lobby().busy()
            && std::count(library->calls.begin(), library->calls.end(), "import Notes.gba") == 1;
    }));
    const std::string expected = "“My Hack”: This version is not supported for a Quor region.\n"
                                 "Choose a valid Game Boy Advance (.gba) game file.";
    EXPECT_EQ(lobby().message(), expected);
    ASSERT_TRUE(shown("creationMessage"));
    EXPECT_EQ(named("creationMessage")->property("text").toString().toStdString(), expected);
    EXPECT_TRUE(lobby().hasRegionFile(ServiceGameRegion::hoenn))
        << "the file after the unsupported one came in";
    EXPECT_EQ(std::count(library->calls.begin(), library->calls.end(), "import Later.gba"), 0)
        << "nothing after the failure";
}

// The test's platform opens no link, as a desktop without a browser.
TEST_F(LobbyScreensTest, APolicyLinkThatNothingOpensShowsItsAddressToCopy)
{
    startOnline();
    showLobby();
    signUp("trainer");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("accountSettingsButton") && !lobby().busy(); }));
    press("accountSettingsButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("termsLink") && !lobby().busy(); }));
    QObject* terms = named("termsLink");
    QObject* privacy = named("privacyLink");
    EXPECT_FALSE(findShown({ terms }, "externalLinkAddress")) << "before the press";

    QMetaObject::invokeMethod(findShown({ terms }, "externalLinkButton"), "clicked");
    ASSERT_TRUE(testsupport::waitUntil([&] { return findShown({ terms }, "externalLinkAddress"); }));
    EXPECT_EQ(findShown({ terms }, "externalLinkAddress")->property("text").toString(),
        "https://tellurim.app/terms");
    EXPECT_EQ(findShown({ terms }, "externalLinkNotice")->property("text").toString(),
        "Nothing on this computer opens this link. Copy its address:");
    EXPECT_FALSE(findShown({ privacy }, "externalLinkAddress")) << "only the pressed link";
}

TEST_F(LobbyScreensTest, TheFerrySheetsBackAbandonsTheTripAndContinueBeginsIt)
{
    const auto trip = joinRedWithAScriptedFerry();
    ASSERT_TRUE(lobby().player()) << lobby().message();
    const auto& ferry = trip.ferry;
    const auto& departure = trip.departure;
    showLobby();
    const auto present = [&] { presentReturnToJohto(trip, 1200); };

    present();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("ferryBackButton"); }));
    EXPECT_EQ(named("ferryHeadline")->property("text").toString(), "Travel to Johto");
    press("ferryBackButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().ferryReview() && !lobby().busy(); }));
    EXPECT_EQ(departure->abandoned, 1);
    EXPECT_TRUE(ferry->steps->empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shown("ferryBackButton"); }));

    present();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("ferryContinueButton"); }));
    const auto traveller = lobby().player();
    press("ferryContinueButton");
    // The arrival ends the confirmation; the join that follows it brings a new game.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !lobby().ferryReview() && !lobby().busy() && lobby().player() != traveller; }));
    ASSERT_GE(ferry->steps->size(), 2u) << lobby().message();
    EXPECT_EQ((std::vector<std::string>(ferry->steps->begin(), ferry->steps->begin() + 2)),
        (std::vector<std::string> { "begin JOHTO", "arrive" }));
    EXPECT_EQ(departure->abandoned, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shown("ferryContinueButton"); }));

    // The region ferry's host shows its sheet exactly while the shared region-ferry model holds a phase.
    EXPECT_FALSE(shown("regionFerryStack"));
    QuorRegionFerryModel::shared().setPhase(QuorRegionFerryModel::Progress { "Saving at the harbor…" });
    const bool sheetShown = testsupport::waitUntil([&] { return shown("regionFerryStack"); });
    QuorRegionFerryModel::shared().setPhase(std::nullopt);
    EXPECT_TRUE(sheetShown);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !shown("regionFerryStack"); }));
}

namespace regionferry {

using prylservices::ferry::RegionFerryDestination;
using prylservices::ferry::RegionFerryPlan;
using prylservices::ferry::RegionFerryPokemon;

RegionFerryDestination destination(std::string region, std::string display, bool canTravel)
{
    RegionFerryDestination made;
    made.region = std::move(region);
    made.display = std::move(display);
    made.port = "Slateport Harbor";
    made.firstVisit = true;
    made.canTravel = canTravel;
    return made;
}

// A review at Vermilion's port offering Hoenn, with a plan, and Johto, refused and without one.
QuorRegionFerryReview review(prylservices::ServiceGameProfile profile)
{
    QuorRegionFerryReview made { std::move(profile), {}, "" };
    made.quote.region = "kanto-radical";
    made.quote.display = "Kanto";
    made.quote.port = "Vermilion Harbor";
    made.quote.atPort = true;
    auto hoenn = destination("hoenn-inclement", "Hoenn", true);
    RegionFerryPlan plan;
    plan.pokemon = { RegionFerryPokemon { 1, "Togepi", "Togepi", 5, true, false, {} },
        RegionFerryPokemon {
            2, "Eevee", "Vaporeon", 1234, true, false, { "Evolves on arrival", "Keeps its moves" } } };
    plan.items.carried
        = { { "Potion", 3, std::nullopt, std::nullopt }, { "Antidote", 1, std::nullopt, std::nullopt } };
    plan.money = 1234567;
    plan.pc = "Shared across regions";
    hoenn.plan = plan;
    auto johto = destination("johto-redux", "Johto", false);
    johto.port = "Olivine Harbor";
    johto.firstVisit = false;
    johto.refusal = "The sea to Johto is closed.";
    made.quote.destinations = { hoenn, johto };
    return made;
}

} // namespace regionferry

// Every step of the region ferry in its sheet, with the review's texts as the service's quote gives them.
TEST_F(LobbyScreensTest, TheRegionFerrySheetShowsItsProgressReviewAndNotice)
{
    startOnline();
    // In the app's own window, whose style the sheet's texts are read in.
    QQmlApplicationEngine engine;
    failOnWarnings(engine);
    QQuickWindow* window = loadAppWindow(engine);
    ASSERT_TRUE(window);
    lobby().setActive(true);
    const auto named = [&](const char* name) { return findShown({ window }, name); };
    const auto shown = [&](const char* name) { return named(name) != nullptr; };
    const auto text = [&](const char* name) {
        QObject* shownItem = named(name);
        return shownItem ? shownItem->property("text").toString().toStdString() : std::string("(not shown)");
    };
    const auto expectReadable = [&](const std::string& what) {
        for (const QString& unreadable : unreadableTexts(*window))
            ADD_FAILURE() << what << ": " << unreadable.toStdString();
    };
    auto& ferry = QuorRegionFerryModel::shared();

    ferry.setPhase(QuorRegionFerryModel::Progress { "Saving at the harbor…" });
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("region-ferry-progress"); }));
    EXPECT_EQ(text("region-ferry-progress-text"), "Saving at the harbor…");
    expectReadable("progress");

    prylservices::ServiceGameProfile red;
    red.id = "ferry-red";
    auto review = regionferry::review(red);
    ferry.setPhase(review);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("region-ferry-stay"); }));
    EXPECT_FALSE(shown("region-ferry-progress"));
    EXPECT_EQ(text("region-ferry-here"), "⛴ Vermilion Harbor, Kanto");
    EXPECT_FALSE(shown("region-ferry-not-at-port"));
    EXPECT_FALSE(shown("region-ferry-blocked"));
    EXPECT_EQ(text("region-ferry-header-hoenn-inclement"), "Hoenn · Slateport Harbor");
    EXPECT_EQ(text("region-ferry-board-hoenn-inclement"), "➜ Board for Hoenn");
    EXPECT_EQ(text("region-ferry-stay"), "Stay in Kanto");
    QStringList texts;
    visitViewObjects({ named("regionFerryStack") }, [&](QObject* object) {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item && item->isVisible() && item->inherits("QQuickText"))
            texts.append(item->property("text").toString());
        return ViewVisit::descend;
    });
    for (const char* expected :
        { "Togepi Lv5 (egg)", "Eevee Lv1234 → Vaporeon", "• Evolves on arrival", "• Keeps its moves",
            "Bag: Potion ×3, Antidote ×1", "Money: ₽1234567", "PC: Shared across regions",
            "First visit: a new adventure starts at its harbor, with your party.",
            "Returning: your story there continues, with this party.", "The sea to Johto is closed.",
            "Your party, money and supported bag items travel. Your PC Pokémon and Pokédex are shared across "
            "regions. Key items, TMs/HMs and unsupported bag items stay in their region." })
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(texts.filter("Stays here").size()) << "nothing stays";
    EXPECT_FALSE(texts.contains("No Pokémon in your party.")) << "the refused destination has no plan";
    EXPECT_TRUE(named("region-ferry-board-hoenn-inclement")->property("enabled").toBool());
    EXPECT_FALSE(named("region-ferry-board-johto-redux")->property("enabled").toBool());
    expectReadable("review");

    // Away from the port, or with the ferry closed to the character, nothing can be boarded; staying can.
    struct Case {
        bool atPort;
        std::optional<std::string> blocked;
    };
    for (const auto& [atPort, blocked] :
        std::vector<Case> { { false, std::nullopt }, { true, "region_ferry_closed" } }) {
        review.quote.atPort = atPort;
        review.quote.blocked = blocked;
        ferry.setPhase(review);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown("region-ferry-stay"); }));
        EXPECT_FALSE(named("region-ferry-board-hoenn-inclement")->property("enabled").toBool()) << atPort;
        EXPECT_TRUE(named("region-ferry-stay")->property("enabled").toBool());
        EXPECT_EQ(shown("region-ferry-not-at-port"), !atPort);
        if (!atPort)
            EXPECT_EQ(text("region-ferry-not-at-port"),
                "The ferry leaves from Vermilion Harbor. Stand next to the ferry attendant there, then talk "
                "to "
                "the Ferry Transport clerk.");
        if (blocked)
            EXPECT_EQ(text("region-ferry-blocked"),
                prylservices::ferry::RegionFerryError::server(409, *blocked).message());
    }
    expectReadable("closed review");
    // Staying, also with the ferry closed, leaves the ferry for the reviewed character, which the lobby
    // selects to join.
    QMetaObject::invokeMethod(named("region-ferry-stay"), "clicked");
    EXPECT_FALSE(ferry.presented());
    ASSERT_TRUE(lobby().selected());
    EXPECT_EQ(lobby().selected()->id, "ferry-red");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    lobby().setSelected(std::nullopt);

    ferry.setPhase(QuorRegionFerryModel::Notice { "The ferry could not sail." });
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("region-ferry-notice"); }));
    EXPECT_FALSE(shown("region-ferry-stay"));
    EXPECT_EQ(text("region-ferry-notice"), "The ferry could not sail.");
    EXPECT_EQ(text("region-ferry-back"), "Back to the game");
    expectReadable("notice");
    // With no character selected, going back closes the sheet without the lobby.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    QMetaObject::invokeMethod(named("region-ferry-back"), "clicked");
    EXPECT_FALSE(ferry.presented());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !shown("regionFerryStack"); }));
    EXPECT_FALSE(lobby().busy());
}

// How a key presses the button in focus.
struct ButtonKey {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
};

// The keyboard of the app's own window, and what it shows of the focus.
struct WindowKeys {
    QQuickWindow& window;

    QString focused() const
    {
        return window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString();
    }
    // Walks with Tab from the first of `buttons`, in focus, to the one at `index` and presses `key` there;
    // whether that one held the focus.
    bool pressAt(const QStringList& buttons, qsizetype index, const ButtonKey& key) const
    {
        for (qsizetype step = 0; step < index; ++step)
            press(Qt::Key_Tab);
        if (focused() != buttons[index])
            return false;
        press(key.key, key.modifiers);
        return true;
    }
    // Resizes the window to `size`; whether it is so in time.
    bool resize(QSize size) const
    {
        window.resize(size);
        return testsupport::waitUntil([&] { return window.size() == size; });
    }
    // Keeps a picture of the window as `page`-focus-WIDTHxHEIGHT.png.
    void keepFocusPicture(const QString& page) const
    {
        keepPicture(window.grabWindow(),
            QStringLiteral("%1-focus-%2x%3.png").arg(page).arg(window.width()).arg(window.height()));
    }
    // Presses and lets go of `key`, Space with its text, the keypad's Enter with the keypad's modifier.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent event(type, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
            QCoreApplication::sendEvent(&window, &event);
        }
    }
    // Whether the button `name` shows whole in the window with its focus mark drawn, and none other of
    // `buttons` has one, in time.
    bool inSightAndMarkedAlone(const QString& name, const QStringList& buttons) const
    {
        return testsupport::waitUntil([&] {
            const QImage picture = window.grabWindow();
            const auto marked = [&](const QString& one) {
                return showsFocusMarkItem(
                    picture, qobject_cast<QQuickItem*>(findShown({ &window }, one + "-focus-mark")));
            };
            const auto* button = qobject_cast<QQuickItem*>(findShown({ &window }, name));
            return button && inSightIn(window, *button) && marked(name)
                && std::ranges::none_of(
                    buttons, [&](const QString& one) { return one != name && marked(one); });
        });
    }
    // Tab walks `buttons` round twice from the first, which holds the focus, each in sight and marked alone
    // as it takes the focus; Shift+Tab (either key) walks back. It ends on the first.
    void expectTabWalks(const QStringList& buttons) const
    {
        EXPECT_TRUE(testsupport::waitUntil([&] { return focused() == buttons[0]; }))
            << focused().toStdString();
        for (qsizetype step = 0; step < 2 * buttons.size(); ++step) {
            const QString& expected = buttons[step % buttons.size()];
            SCOPED_TRACE(expected.toStdString());
            if (step > 0)
                press(Qt::Key_Tab);
            EXPECT_EQ(focused(), expected);
            EXPECT_TRUE(inSightAndMarkedAlone(expected, buttons))
                << "out of sight, without its mark, or with another one marked";
        }
        for (const auto& [key, modifiers] : { std::pair(Qt::Key_Backtab, Qt::KeyboardModifiers()),
                 std::pair(Qt::Key_Tab, Qt::KeyboardModifiers(Qt::ShiftModifier)) }) {
            press(Qt::Key_Tab);
            EXPECT_EQ(focused(), buttons[0]);
            press(key, modifiers);
            EXPECT_EQ(focused(), buttons.back());
        }
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), buttons[0]);
    }
};

const ButtonKey space { "Space", Qt::Key_Space, Qt::NoModifier };
const ButtonKey enter { "Enter", Qt::Key_Return, Qt::NoModifier };
const ButtonKey keypadEnter { "the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier };

// "KEY on BUTTON at WIDTH x HEIGHT", a case's trace.
std::string pressing(const ButtonKey& key, const char* button, QSize size)
{
    return QStringLiteral("%1 on %2 at %3 x %4")
        .arg(QString::fromUtf8(key.name), QString::fromUtf8(button))
        .arg(size.width())
        .arg(size.height())
        .toStdString();
}

// The app's window sizes: its first, and the small ones the issues name, the smallest it allows last.
const QSize windowSizes[] = { QSize(1080, 680), QSize(620, 400), QSize(502, 310) };

// In each of the app's window sizes the review takes the keyboard: the first button that can be pressed holds
// the focus, and Tab and Shift+Tab walk those that can be pressed (never the closed destination's), each
// scrolled into sight and the only one marked; Space, Enter or the keypad's Enter presses the one in focus,
// boarding or staying, and once the sheet closed the keyboard goes back to the window's content.
TEST_F(LobbyScreensTest, TabWalksTheRegionFerrysButtonsInSightAndMarkedAndAKeyPressesTheOneInFocus)
{
    startOnline();
    QQmlApplicationEngine engine;
    QQuickWindow* window = showAppWindow(engine);
    ASSERT_TRUE(window);
    const WindowKeys keys { *window };
    auto& ferry = QuorRegionFerryModel::shared();
    prylservices::ServiceGameProfile red;
    red.id = "ferry-red";
    red.username = "Red";
    const QStringList walk { "region-ferry-board-hoenn-inclement", "region-ferry-stay" };
    const struct {
        QSize size;
        ButtonKey key;
        bool board;
    } cases[] = { { windowSizes[0], enter, true }, { windowSizes[1], keypadEnter, false },
        { windowSizes[2], space, false }, { windowSizes[2], enter, false }, { windowSizes[1], space, true } };
    for (const auto& [size, key, board] : cases) {
        SCOPED_TRACE(pressing(key, board ? "board" : "stay", size));
        ASSERT_TRUE(keys.resize(size)) << window->width();
        ferry.setPhase(regionferry::review(red));
        keys.expectTabWalks(walk);
        keys.keepFocusPicture(QStringLiteral("region-ferry-review"));
        ASSERT_TRUE(keys.pressAt(walk, board ? 0 : 1, key)) << keys.focused().toStdString();
        if (board) {
            // Boarding goes to the office, which a lobby that never signed in cannot reach: its notice.
            EXPECT_TRUE(testsupport::waitUntil([&] { return findShown({ window }, "region-ferry-notice"); }))
                << "the key did not board";
            ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
            ferry.setPhase(std::nullopt);
        } else {
            EXPECT_TRUE(testsupport::waitUntil([&] { return !ferry.presented(); })) << "the key did not stay";
            // The keyboard is back with the window's content (the game's screen, where it plays), not left
            // in the closed sheet.
            const auto* content = window->property("contentItem").value<QQuickItem*>();
            EXPECT_TRUE(testsupport::waitUntil([&] {
                const QQuickItem* focus = window->activeFocusItem();
                return focus && content && (focus == content || content->isAncestorOf(focus));
            })) << "the keyboard stayed with the sheet";
            ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
            lobby().setSelected(std::nullopt);
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return !findShown({ window }, "regionFerryStack"); }));
    }
}

// The durable ferry's review takes the keyboard as it shows in each of the app's window sizes, Continue in
// focus: Tab walks its two buttons, each marked alone, and Space, Enter or the keypad's Enter presses the one
// in focus: Back / Exit drops the trip, Continue begins it.
TEST_F(LobbyScreensTest, TheDurableFerrysReviewTakesTheKeyboardMarkedAndAKeyPressesTheOneInFocus)
{
    const auto trip = joinRedWithAScriptedFerry();
    ASSERT_TRUE(lobby().player()) << lobby().message();
    const auto& ferry = trip.ferry;
    const auto& departure = trip.departure;
    QQmlApplicationEngine engine;
    QQuickWindow* window = showAppWindow(engine);
    ASSERT_TRUE(window);
    const WindowKeys keys { *window };
    const QStringList walk { "ferryContinueButton", "ferryBackButton" };
    const struct {
        QSize size;
        ButtonKey key;
        bool carryOn;
    } cases[] = { { windowSizes[0], space, false }, { windowSizes[1], keypadEnter, false },
        { windowSizes[2], enter, false }, { windowSizes[2], enter, true } };
    int dropped = 0;
    for (const auto& [size, key, carryOn] : cases) {
        SCOPED_TRACE(pressing(key, carryOn ? "Continue" : "Back / Exit", size));
        ASSERT_TRUE(keys.resize(size)) << window->width();
        presentReturnToJohto(trip, 0);
        keys.expectTabWalks(walk);
        keys.keepFocusPicture(QStringLiteral("ferry-review"));
        ASSERT_TRUE(keys.pressAt(walk, carryOn ? 0 : 1, key)) << keys.focused().toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().ferryReview() && !lobby().busy(); }));
        if (carryOn) {
            ASSERT_FALSE(ferry->steps->empty());
            EXPECT_EQ(ferry->steps->front(), "begin JOHTO");
        } else {
            EXPECT_EQ(departure->abandoned, ++dropped);
            EXPECT_TRUE(ferry->steps->empty());
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return !findShown({ window }, "ferryContinueButton"); }));
    }
}

// The review's board button and the notice's way back hand their step to the lobby, which moves the ferry
// on.
TEST_F(LobbyScreensTest, TheRegionFerrysButtonsHandTheirStepToTheLobby)
{
    startOnline();
    signUp("trainer");
    acceptPolicies();
    importSoulSilver();
    const auto red = createOnService("Red");
    const auto blue = createOnService("Blue");
    showLobby();
    auto& ferry = QuorRegionFerryModel::shared();
    const auto playing = [&](const prylservices::ServiceGameProfile& character) {
        const auto& game = lobby().player();
        return game && game->joinedProfile() && game->joinedProfile()->profile.id == character.id;
    };

    // Boarding for a first visit whose game is not in the library sends no journey: the notice says what is
    // missing.
    ferry.setPhase(regionferry::review(red));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("region-ferry-board-hoenn-inclement"); }));
    press("region-ferry-board-hoenn-inclement");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("region-ferry-notice") && !lobby().busy(); }));
    EXPECT_NE(lobby().message(), "");
    EXPECT_EQ(named("region-ferry-notice")->property("text").toString().toStdString(), lobby().message());
    for (const auto& request : fake.requests())
        EXPECT_EQ(request.path.find("region-ferry"), std::string::npos) << request.path;

    // Back to the game from the notice joins the selected character's game.
    lobby().setSelected(blue);
    press("region-ferry-back");
    EXPECT_FALSE(ferry.presented());
    ASSERT_TRUE(testsupport::waitUntil([&] { return playing(blue) && !lobby().busy(); }))
        << lobby().message();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !shown("regionFerryStack"); }));
}

// A friend chosen for a message in the sheet's friends panel is talked with in the game's chat once the
// sheet has closed: the chat opens on its friends segment, which holds the private conversation in place of
// the channel.
TEST_F(LobbyScreensTest, AFriendMessagedFromTheSheetIsTalkedWithInTheChatOnceTheSheetCloses)
{
    startOnline();
    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    importSoulSilver();
    createOnService("Red");
    showLobby();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("join-game-profile") && !lobby().busy(); }));
    press("join-game-profile");
    // The join goes on after the game screen shows: its end is awaited so that nothing outlives the test.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyPlayerScreen") && !lobby().busy(); }))
        << lobby().message();
    QObject* screen = named("lobbyPlayerScreen");
    auto* player = qobject_cast<PlayerModel*>(screen->property("player").value<QObject*>());
    auto* chat = view()->window()->contentItem()->findChild<QObject*>("game-chat-panel");
    ASSERT_TRUE(player && chat);
    EXPECT_EQ(chat->findChild<QObject*>("chat-channel")->property("count").toInt(), 3)
        << "Friends, Local and Global";

    player->presentMenu(true);
    QMetaObject::invokeMethod(screen, "messageFriend", Q_ARG(QVariant, QStringLiteral("friend-7")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->menuPresented(); }));
    EXPECT_TRUE(player->chatExpanded());
    EXPECT_TRUE(chat->property("friendsChat").toBool());
    EXPECT_EQ(chat->property("privateFriend").toString(), "friend-7");
    EXPECT_EQ(chat->findChild<QObject*>("chat-channel")->property("currentIndex").toInt(), 0);
    EXPECT_TRUE(chat->findChild<QObject*>("private-chat-recipient"));
    EXPECT_FALSE(chat->findChild<QObject*>("chat-channel-body")->property("visible").toBool());

    // Closing the sheet again opens nothing more; the friend stays chosen for the next time.
    player->setChatExpanded(false);
    player->presentMenu(true);
    player->presentMenu(false);
    EXPECT_FALSE(player->chatExpanded());
    EXPECT_EQ(screen->property("privateFriend").toString(), "friend-7");

    // The chat's own controls change what the screen holds, and the sheet's "Message" still reaches the
    // chat afterwards: the recipient picker set to none, then the Local channel.
    player->setChatExpanded(true);
    auto* recipient = chat->findChild<QObject*>("private-chat-recipient");
    ASSERT_TRUE(recipient);
    recipient->setProperty("currentIndex", 0);
    QMetaObject::invokeMethod(recipient, "activated", Q_ARG(int, 0));
    EXPECT_EQ(screen->property("privateFriend").toString(), "");
    QQuickItem* local = nullptr;
    QMetaObject::invokeMethod(
        chat->findChild<QObject*>("chat-channel"), "itemAt", Q_RETURN_ARG(QQuickItem*, local), Q_ARG(int, 1));
    ASSERT_TRUE(local && local->objectName() == "chat-channel-local");
    QMetaObject::invokeMethod(local, "clicked");
    EXPECT_FALSE(screen->property("friendsChat").toBool());
    EXPECT_FALSE(chat->property("showsFriends").toBool());
    player->presentMenu(true);
    QMetaObject::invokeMethod(screen, "messageFriend", Q_ARG(QVariant, QStringLiteral("friend-9")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->menuPresented(); }));
    EXPECT_TRUE(chat->property("friendsChat").toBool());
    EXPECT_EQ(chat->property("privateFriend").toString(), "friend-9");
    auto* privateChat = chat->findChild<QObject*>("private-chat-panel");
    ASSERT_TRUE(privateChat);
    EXPECT_EQ(privateChat->property("friendID").toString(), "friend-9");
    EXPECT_EQ(privateChat->property("chat").value<QObject*>()->property("friendID").toString(), "friend-9");
    EXPECT_TRUE(chat->property("showsFriends").toBool());
    // The hidden conversation polls no more; a request it had sent is answered before the lobby goes.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !lobby().socialBusy(); }));
}

// The player screen is built over the game the lobby shows, each time it shows one: joining again after
// the way back to the characters, and reconnecting, build no view over a game that has gone (every warning
// of the engine fails the test).
TEST_F(LobbyScreensTest, EveryJoinAndReconnectBuildsThePlayerScreenOverTheGameShown)
{
    startOnline();
    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    importSoulSilver();
    const auto red = createOnService("Red");
    showLobby();
    const auto shownGame = [&]() -> PlayerModel* {
        QObject* screen = named("lobbyPlayerScreen");
        return screen ? qobject_cast<PlayerModel*>(screen->property("player").value<QObject*>()) : nullptr;
    };
    // The join goes on after the game screen shows: its end is awaited so that nothing outlives the test.
    const auto showsTheGame = [&] {
        return testsupport::waitUntil(
            [&] { return shownGame() && shownGame() == screens().player() && !lobby().busy(); });
    };
    const auto join = [&] {
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown("join-game-profile") && !lobby().busy(); }));
        press("join-game-profile");
        ASSERT_TRUE(showsTheGame()) << lobby().message();
    };
    const QString tile = "tile-" + QString::fromStdString(red.id);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return shown(tile) && !lobby().busy(); }));
            press(tile);
        }
        ASSERT_NO_FATAL_FAILURE(join());
        press("profileHomeButton");
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyPage") && !lobby().busy(); }))
            << lobby().message();
    }

    // Reconnecting from the game menu joins again and shows the game.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(tile) && !lobby().busy(); }));
    press(tile);
    ASSERT_NO_FATAL_FAILURE(join());
    shownGame()->presentMenu(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("menu-reconnect"); }));
    const auto joins = [&] { return std::ranges::count(accountActions(), std::string("join")); };
    const auto joinsBefore = joins();
    press("menu-reconnect");
    ASSERT_TRUE(testsupport::waitUntil([&] { return joins() > joinsBefore; }));
    EXPECT_TRUE(showsTheGame()) << lobby().message();
    EXPECT_EQ(lobby().message(), "");
}

TEST_F(LobbyScreensTest, TheUpdateBannerShowsANewerBuildOnlyAndCanBeDismissed)
{
    struct Case {
        std::int64_t published;
        bool shown;
    };
    startOnline();
    showLobby();
    for (const auto& entry : std::vector<Case> { { 11, true }, { 9, false }, { 12, true } }) {
        const auto published = entry.published;
        const bool expected = entry.shown;
        fake.setReleaseManifest(nlohmann::json { { "versionCode", published }, { "versionName", "Build 2" },
            { "pageUrl", "https://tellurim.app/download/" } });
        updateClock += 900;
        const auto fetches = fake.requests().size();
        screens().updates()->startRefresh();
        ASSERT_TRUE(testsupport::waitUntil([&] { return fake.requests().size() > fetches; }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return screens().updates()->hasNotice() == expected; }))
            << published;
        EXPECT_EQ(shown("quor-outdated-app-banner"), expected) << published;
    }
    press("dismissUpdateNotice");
    EXPECT_FALSE(shown("quor-outdated-app-banner"));
    EXPECT_EQ(updateSettings->value(QuorUpdateCheck::dismissedKey).toLongLong(), 12);
}

TEST_F(LobbyScreensTest, OutsideTextShowsAsWrittenAndFetchesNothing)
{
    MarkupProbe probe;
    startOnline();
    signUp("trainer");
    acceptPolicies();
    importSoulSilver();
    const auto red = createOnService("Red");
    showLobby();
    const auto moveRed = [&] {
        fake.moveCharacter(red.id, probe.shortMarkup().toStdString());
        run(lobby().select(red));
    };
    const auto announceBuild = [&] {
        fake.setReleaseManifest(
            nlohmann::json { { "versionCode", 11 }, { "versionName", probe.markup("version").toStdString() },
                { "pageUrl", "https://tellurim.app/download/" } });
        updateClock += 900;
        screens().updates()->startRefresh();
    };
    // The details card and the ferry sheet show the lobby's description of a character or a trip as they are
    // given it: each is planted over the lobby with the markup in every text.
    std::vector<std::unique_ptr<QObject>> planted;
    const auto plant = [&](const QString& file, const QString& name, QVariantMap properties) {
        return [&, file, name, properties]() mutable {
            QQmlComponent component(qmlEngine(view()), QUrl("qrc:/Quor/lobby/qml/" + file + ".qml"));
            properties.insert("lobby", QVariant::fromValue(&screens()));
            std::unique_ptr<QObject> shown(component.createWithInitialProperties(properties));
            ASSERT_TRUE(shown) << component.errorString().toStdString();
            shown->setObjectName(name);
            qobject_cast<QQuickItem*>(shown.get())->setParentItem(view());
            planted.push_back(std::move(shown));
        };
    };
    const QString details = probe.markup("details");
    const QVariantMap character { { "id", "p" }, { "username", details }, { "regionTitle", details },
        { "nuzlocke", true }, { "runLines", QStringList { details } }, { "status", details },
        { "requirement", details }, { "joinIssue", details }, { "recoveryOffered", false },
        { "canRecover", false }, { "travelPending", false },
        { "rows", QVariantList { QVariantMap { { "title", details }, { "value", details } } } },
        { "canDelete", true } };
    const QString trip = probe.markup("trip");
    const QVariantMap review { { "id", "t" }, { "headline", trip }, { "lines", QStringList { trip } } };

    expectShownAsWritten(*view()->window(), probe,
        {
            { "a moved character's region in the notice", "profile-service-message", probe.shortMarkup(),
                moveRed },
            { "a moved character's region on the button that opens it", "profile-moved-open",
                probe.shortMarkup(), [] {} },
            { "the newer build's name in the update banner", "quor-outdated-app-banner",
                probe.markup("version"), announceBuild },
            { "a character's description on its details card", "planted-details", details,
                plant("CharacterDetails", "planted-details",
                    { { "view", QVariant::fromValue(view()) }, { "profile", character } }) },
            { "a trip's description on the ferry sheet", "planted-ferry", trip,
                plant("FerryConfirmation", "planted-ferry", { { "review", review } }) },
        });
}

TEST_F(LobbyScreensTest, TheStartScreenAndTheCharacterTilesAreDrawn)
{
    startOnline();
    showLobby();
    // The sign-in card: its lighter fill shows on the dark page.
    QImage start = picture();
    keepPicture(start, "QuorHostTests-lobby-start.png");
    auto* card = qobject_cast<QQuickItem*>(named("signInCard"));
    ASSERT_TRUE(card);
    const auto pixel = [](const QImage& image, QQuickItem* item, QPointF point) {
        return image.pixelColor((item->mapToScene(point) * image.devicePixelRatio()).toPoint());
    };
    const QColor page = pixel(start, view(), { 4, start.height() / start.devicePixelRatio() - 4 });
    const QColor fill = pixel(start, card, { card->width() - 6, card->height() / 2 });
    EXPECT_EQ(page, QColor("#0b0a12"));
    EXPECT_GT(fill.lightness(), page.lightness()) << "the card is drawn over the page";

    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    importSoulSilver();
    createOnService("Red");
    lobby().setSelected(std::nullopt);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("tileGrid") && !lobby().busy(); }));
    const QString tileName = "tile-" + QString::fromStdString(lobby().profiles().at(0).id);
    auto* tile = qobject_cast<QQuickItem*>(named(tileName));
    ASSERT_TRUE(tile);
    QImage tiles = picture();
    keepPicture(tiles, "QuorHostTests-lobby-tiles.png");
    EXPECT_GE(tile->width(), 270);
    EXPECT_EQ(pixel(tiles, tile, { tile->width() / 2, 3 }), QColor("#171421")) << "the tile's card";
    EXPECT_EQ(named("tileStatus")->property("text").toString(), "New adventure");
    EXPECT_EQ(named("modeTag")->property("text").toString(), "NORMAL");
}

// A message belongs to the screen that raised it: a community tab does not show the characters' message,
// leaving the characters or the sheet that showed one ends it, a new one shows above the tab bar, and the
// service's next answer ends one that said it could not be reached.
TEST_F(LobbyScreensTest, AMessageStaysWithItsScreenAndEndsWithItsCause)
{
    startOnline();
    showLobby({ 960, 520 });
    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    importSoulSilver();
    for (const char* name : { "Red", "Blue", "Green", "Yellow", "Gold", "Silver" })
        createOnService(name);
    screens().showCharacters();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyTabBar") && shown("refreshButton"); }));

    // A failed refresh: its message is brought into view above the tab bar.
    fake.dropNextReply("profiles");
    press("refreshButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy() && shown("profile-service-message"); }));
    auto* tabBar = qobject_cast<QQuickItem*>(named("lobbyTabBar"));
    ASSERT_TRUE(tabBar);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto* message = qobject_cast<QQuickItem*>(named("profile-service-message"));
        const QRectF shown = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
        return message->height() > 0 && shown.top() >= 0
            && shown.bottom() <= tabBar->mapToScene(QPointF(0, 0)).y();
    })) << "the message shows above the tab bar";

    // The community tab's own refresh reaches the service: the message has lost its cause.
    press("tab-stats");
    EXPECT_FALSE(shown("profile-service-message"));
    press("tab-characters");
    fake.dropNextReply("profiles");
    press("refreshButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy() && shown("profile-service-message"); }));
    run(lobby().refreshSavedStats(false));
    EXPECT_FALSE(shown("profile-service-message")) << "the service answered";

    // A refused import shows in the files sheet, and closing the sheet ends it.
    view()->setProperty("manageFiles", true);
    const auto notSoulSilver = folder() / "picked" / "NotSoulSilver.nds";
    std::filesystem::create_directories(notSoulSilver.parent_path());
    writeBytes(notSoulSilver, std::vector<std::uint8_t>(4096, 0x5a));
    screens().importGameFiles({ QUrl::fromLocalFile(QString::fromStdString(notSoulSilver.string())) });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy() && shown("filesMessage"); }));
    press("sheetDone");
    ASSERT_FALSE(view()->property("manageFiles").toBool());
    EXPECT_TRUE(testsupport::waitUntil([&] { return lobby().message().empty(); }));
    EXPECT_FALSE(shown("profile-service-message"));

    // Leaving the characters for a community tab ends their message too.
    screens().setMessage("Red was deleted. Your account and other characters are unchanged.");
    ASSERT_TRUE(shown("profile-service-message"));
    press("tab-rankings");
    EXPECT_EQ(lobby().message(), "");
}

// A message that arrives while a character's details show moves nothing on the page, at every height of the
// window: Join Server stays where the player saw it, and the message shows in the window.
TEST_F(LobbyScreensTest, ALateMessageLeavesJoinServerInPlace)
{
    startOnline();
    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    importSoulSilver();
    createOnService("Red");
    showLobby();
    for (const int height : { 900, 700, 680, 400, 310 }) {
        SCOPED_TRACE(height);
        resizeWindow({ 1080, height });
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown("join-game-profile") && !lobby().busy(); }));
        picture();
        const double before = sceneY("join-game-profile");
        lobby().setMessage("Red could not be refreshed. Check your connection, then choose Refresh.");
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto* message = qobject_cast<QQuickItem*>(named("profile-service-message"));
            return message && message->height() > 0
                && message->mapToScene(QPointF(0, message->height())).y() <= height;
        })) << "the message is not in the window";
        picture();
        EXPECT_EQ(sceneY("join-game-profile"), before) << "Join Server moved";
        lobby().setMessage("");
    }
}

// A character opened from tiles scrolled down shows its details from their top, in a small window: the way
// back in view, Join Server below it, not above the view.
TEST_F(LobbyScreensTest, ACharacterOpenedFromScrolledTilesShowsJoinServer)
{
    startOnline();
    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    importSoulSilver();
    std::string last;
    for (const char* name : { "Red", "Blue", "Green", "Gold" })
        last = createOnService(name).id;
    showLobby();
    resizeWindow({ 620, 400 });
    if (shown("charactersButton"))
        press("charactersButton");
    const auto tile = QString::fromStdString("tile-" + last);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(tile) && !lobby().busy(); }));
    QQuickItem* list = listAround(tile);
    ASSERT_TRUE(list);
    ASSERT_GT(list->property("contentHeight").toDouble(), list->height()) << "the tiles do not scroll";
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    press(tile);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("join-game-profile") && !lobby().busy(); }));
    const double top = list->mapToScene(QPointF()).y();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return sceneY("charactersButton") >= top && sceneY("charactersButton") < top + list->height()
            && sceneY("join-game-profile") >= top;
    })) << "the way back at "
        << sceneY("charactersButton") << ", Join Server at " << sceneY("join-game-profile")
        << ", the view from " << top;
}

// In the smallest windows the characters' page shows its create button whole above the tab bar, and the
// first character's tile begins in view without scrolling.
TEST_F(LobbyScreensTest, TheSmallestWindowsShowTheCreateButtonAndATileWithoutScrolling)
{
    startOnline();
    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    importSoulSilver();
    const auto tile = QString::fromStdString("tile-" + createOnService("Red").id);
    showLobby();
    lobby().setSelected(std::nullopt);
    for (const QSize size : { QSize(620, 400), QSize(502, 310) }) {
        SCOPED_TRACE(QString("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        resizeWindow(size);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return shown(tile) && shown("lobbyTabBar") && !lobby().busy(); }));
        keepPicture(picture(),
            QString("QuorHostTests-lobby-characters-%1x%2.png").arg(size.width()).arg(size.height()));
        const double tabBar = sceneY("lobbyTabBar");
        EXPECT_LE(sceneY("createCharacterButton", 1), tabBar) << "Create Character is cut by the tab bar";
        EXPECT_LE(sceneY(tile) + 48, tabBar) << "no tile shows without scrolling";
    }
}

// Accepting the policies in the settings that "Create Character" opened in its place goes on to the
// creation sheet; the settings opened from "Account & Recovery" stay open.
TEST_F(LobbyScreensTest, AcceptingThePoliciesGoesOnToTheStepTheyHeldBack)
{
    struct Case {
        const char* account;
        const char* opener;
        bool createsNext;
    };
    startOnline();
    showLobby();
    for (const Case& opened : { Case { "trainer", "accountRecoveryButton", false },
             Case { "rival", "createCharacterButton", true } }) {
        SCOPED_TRACE(opened.opener);
        signUp(opened.account);
        run(lobby().requestRecoveryEmail("a long password!", std::string(opened.account) + "@example.com"));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return shown(opened.opener) && lobby().policyAcceptancePending() && !lobby().busy(); }));
        press(opened.opener);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown("acceptPoliciesButton") && !lobby().busy(); }));
        EXPECT_FALSE(view()->property("createProfile").toBool());
        view()->setProperty("eligibility", 0);
        view()->setProperty("acceptedTerms", true);
        view()->setProperty("acceptedPrivacy", true);
        press("acceptPoliciesButton");
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return lobby().currentPoliciesAccepted() && !lobby().busy();
        })) << lobby().message();
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return view()->property("createProfile").toBool() == opened.createsNext; }));
        EXPECT_EQ(view()->property("accountSettings").toBool(), !opened.createsNext);
        view()->setProperty("createProfile", false);
        view()->setProperty("accountSettings", false);
        run(lobby().logout());
    }
}

// Where every region's game is in the library (as the tests' build's are), Manage Game Files says that each
// is ready and nothing of importing or preparing them, or of patches this build lacks.
TEST_F(LobbyScreensTest, TheGameFilesSayNothingOfImportingWhereEveryRegionsGameIsReady)
{
    addEveryRegionsGame();
    startOnline();
    showLobby();
    view()->setProperty("manageFiles", true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("requiredFilesFootnote"); }));
    EXPECT_TRUE(screens().regionGamesReady());
    for (const auto& region : QuorProfileLobbyModel::visibleRegions())
        EXPECT_TRUE(shown(QString::fromStdString("regionRow-" + region.rawValue()))) << region.rawValue();
    EXPECT_FALSE(shown("regionGamesFootnote"));
    EXPECT_EQ(named("requiredFilesFootnote")->property("text").toString(),
        QString::fromUtf8("SoulSilver and the selected region’s supported game file are required."));
    EXPECT_FALSE(shown("prepareRegionGamesButton"));
}

// Where every region's game is ready, the creation form keeps no room for the set-up of those games, which it
// no longer shows: Create Character follows the import button.
TEST_F(LobbyScreensTest, TheCreationFormLeavesNoGapWhereEveryRegionsGameIsReady)
{
    addEveryRegionsGame();
    startOnline();
    showLobby();
    view()->setProperty("createProfile", true);
    // Opening the form asks the service for its game modes: the answer is waited for, not left to a lobby
    // the test has torn down.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("createButton") && !lobby().busy(); }));
    // The column's spacing around the set-up's place, and nothing else.
    EXPECT_LE(sceneY("createButton") - sceneY("importCreationFilesButton", 1), 2 * 14);
}

// Choosing the eligibility moves nothing below it, in a window that shows the whole page and in one scrolled
// to its end: the next click lands on the switch the player sees there.
TEST_F(LobbyScreensTest, ChoosingTheEligibilityKeepsTheTermsPageInPlace)
{
    startOnline();
    showLobby();
    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return shown("accountRecoveryButton") && lobby().policyAcceptancePending() && !lobby().busy();
    }));
    press("accountRecoveryButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("acceptPoliciesButton") && !lobby().busy(); }));
    for (const bool scrolledToTheEnd : { false, true }) {
        SCOPED_TRACE(scrolledToTheEnd ? "scrolled to the end" : "whole page");
        view()->setProperty("eligibility", -1);
        resizeWindow(scrolledToTheEnd ? QSize(960, 520) : QSize(960, 900));
        ASSERT_TRUE(shown("policiesSection"));
        QQuickItem* list = listAround("policiesSection");
        ASSERT_TRUE(list);
        if (scrolledToTheEnd) {
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return list->property("contentHeight").toDouble() > list->height();
            })) << "the page does not scroll in the short window";
            list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
        }
        QQuickItem* adult = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (auto* row : qobject_cast<QQuickItem*>(named("eligibilityPicker"))->childItems())
                if (row->property("text").toString() == QStringLiteral("US tester, age 18 or older"))
                    adult = row;
            return adult && sceneY("termsToggle") >= 0;
        }));
        const double before = sceneY("termsToggle");
        const double contentY = list->property("contentY").toDouble();
        click(*adult);
        ASSERT_TRUE(testsupport::waitUntil([&] { return view()->property("eligibility").toInt() == 0; }))
            << "the click chose no eligibility";
        picture();
        EXPECT_EQ(sceneY("termsToggle"), before);
        EXPECT_EQ(list->property("contentY").toDouble(), contentY);
    }
}

TEST_F(LobbyScreensTest, TheTabBarShowsOnceTheAccountIsReadyAndSwitchesTheAccountArea)
{
    startOnline();
    showLobby();
    EXPECT_FALSE(shown("lobbyTabBar")) << "signed out";
    signUp("trainer");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("accountRequirements"); }));
    EXPECT_FALSE(shown("lobbyTabBar")) << "account requirements pending";
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyTabBar") && shown("charactersArea"); }));

    for (const char* tab : { "rankings", "online", "stats", "characters" }) {
        press(QString("tab-") + tab);
        EXPECT_EQ(view()->property("lobbyTab").toString(), tab);
        EXPECT_EQ(shown("charactersArea"), std::string_view(tab) == "characters") << tab;
        EXPECT_EQ(shown("communityArea"), std::string_view(tab) != "characters") << tab;
    }
    // Signing out and in again returns to the characters, and the bar still follows the view's tab.
    press("tab-stats");
    run(lobby().logout());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shown("lobbyTabBar"); }));
    EXPECT_EQ(view()->property("lobbyTab").toString(), "characters");
    run(lobby().authenticate("trainer", "a long password!", false, false, ""));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyTabBar") && shown("charactersArea"); }));
    EXPECT_EQ(named("lobbyTabBar")->property("selection").toString(), "characters");
    press("tab-online");
    EXPECT_TRUE(shown("communityArea"));
}

// A resize lays out again the screen shown and every sheet kept loaded behind it, whose rows the account's
// changes replaced meanwhile: each screen, sheet and dialog stays shown through it.
TEST_F(LobbyScreensTest, ResizingTheWindowKeepsEveryScreenSheetAndDialogShown)
{
    startOnline();
    showLobby();
    const auto resizeThrough = [&](const QString& shownItem) {
        for (const QSize size : { QSize(960, 520), QSize(1080, 520), QSize(960, 900) }) {
            resizeWindow(size);
            EXPECT_TRUE(shown(shownItem))
                << shownItem.toStdString() << " at " << size.width() << "x" << size.height();
        }
    };
    resizeThrough("signInCard");
    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    importSoulSilver();
    createOnService("Red");
    lobby().setSelected(std::nullopt);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("tileGrid") && !lobby().busy(); }));
    resizeThrough("tileGrid");
    for (const QString tab : { "online", "stats", "rankings" }) {
        press("tab-" + tab);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown("communityTitle") && !lobby().busy(); }));
        resizeThrough("communityTitle");
    }
    press("tab-characters");
    for (QObject* dialog : declaredDialogs(view()->window())) {
        // The file pickers open only in the app's own window, and hold no layout of the lobby's.
        if (!dialog->inherits("QQuickPopup"))
            continue;
        SCOPED_TRACE(describe(dialog).toStdString());
        EXPECT_EQ(openAndClose(dialog,
                      [&] {
                          for (const QSize size : { QSize(960, 520), QSize(960, 900) }) {
                              resizeWindow(size);
                              EXPECT_TRUE(dialog->property("visible").toBool());
                          }
                      })
                      .toStdString(),
            "");
        ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    }
    resizeThrough("tileGrid");
}

// Each community tab as the player sees it on opening; offline, the notice shows and Refresh is off.
TEST_F(LobbyScreensTest, EveryCommunityTabIsReadableOpenedAndOffline)
{
    startOnline();
    signUp("trainer");
    run(lobby().requestRecoveryEmail("a long password!", "trainer@example.com"));
    acceptPolicies();
    importSoulSilver();
    createOnService("Red");
    showLobby();
    const auto expectReadable = [&](const std::string& what) {
        for (const QString& text : unreadableTexts(*view()->window()))
            ADD_FAILURE() << what << ": " << text.toStdString();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("lobbyTabBar"); }));
    for (const QString tab : { "online", "stats", "rankings" }) {
        SCOPED_TRACE(tab.toStdString());
        press("tab-" + tab);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown("communityTitle"); }));
        EXPECT_EQ(named("communityTitle")->property("text").toString(), tab.left(1).toUpper() + tab.mid(1));
        expectReadable(tab.toStdString());
    }
    EXPECT_TRUE(shown("ranking-board-filter"));
    monitor->report(platform::NetworkPathStatus::unsatisfied);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("offlineNotice"); }));
    EXPECT_FALSE(named("communityRefresh")->property("enabled").toBool());
}

// A folder longer than the game-file picker's list, opened over the files sheet, scrolls with the mouse wheel
// turned over the list.
TEST_F(LobbyScreensTest, ThePickersFolderListScrollsWithTheMouseWheelOverTheFilesSheet)
{
    startOnline();
    std::filesystem::create_directories(folder() / "Many");
    for (int index = 0; index < 40; ++index)
        std::ofstream(folder() / "Many" / ("Game " + std::to_string(100 + index) + ".gba")) << "x";
    showLobby();
    view()->setProperty("manageFiles", true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("filesSheet"); }));
    auto* picker = named("filesPicker");
    ASSERT_TRUE(picker);
    picker->setProperty("folder", QUrl::fromLocalFile(QString::fromStdString((folder() / "Many").string())));
    view()->setProperty("importFiles", true);
    QQuickItem* list = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        list = qobject_cast<QQuickItem*>(named("filesPicker-entries"));
        return picker->property("opened").toBool() && list && list->property("count").toInt() == 40
            && list->property("contentHeight").toDouble() > list->height();
    }));
    const double top = list->property("contentY").toDouble();
    auto* window = view()->window();
    const QPointF over = list->mapToScene({ list->width() / 2, list->height() / 2 });
    for (int turn = 0; turn < 3; ++turn) {
        QWheelEvent wheel(over, window->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return list->property("contentY").toDouble() > top; }))
        << "the list did not move";
}

} // namespace
} // namespace quorhost::testing
