#include "QuorHost/app/AppMain.hpp"
#include "QuorHost/app/AppDataFolder.hpp"
#include "QuorHost/app/AppOptions.hpp"
#include "QuorHost/app/AppStyle.hpp"
#include "QuorHost/app/FreedMemoryReturn.hpp"
#include "QuorHost/app/LobbyEnvironment.hpp"
#include "QuorHost/app/NetworkRefusal.hpp"
#include "QuorHost/app/SceneRenderer.hpp"
#include "QuorHost/app/ServiceProfileFile.hpp"
#include "QuorHost/app/WindowPlacement.hpp"
#include "QuorHost/lobby/LobbyViewModel.hpp"
#include "QuorHost/player/PlayerModel.hpp"

#include "Platform/GamepadInput.hpp"
#include "Platform/SceneActivity.hpp"
#include "PrylRuntime/library/LibraryError.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QStandardPaths>

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

Q_IMPORT_QML_PLUGIN(QuorPlugin)

namespace {

// The app was started with something it cannot use: the reason goes to the standard error stream and, as
// the app is started from a desktop as often as from a terminal, into a window of its own. Returns the
// process's exit status once that window is closed.
int showStartupError(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    QQmlApplicationEngine engine;
    quorhost::refuseNetworkAccess(engine);
    engine.setInitialProperties({ { QStringLiteral("message"), text } });
    engine.load(QUrl(QStringLiteral("qrc:/Quor/qml/StartupError.qml")));
    if (!engine.rootObjects().isEmpty())
        QGuiApplication::exec();
    return 2;
}

// Reports the time from the start of the process to the first game frame on screen, then quits.
void quitAfterFirstFrame(quorhost::PlayerModel& player, QQuickWindow& window, const QElapsedTimer& sinceStart)
{
    QObject::connect(
        &player, &quorhost::PlayerModel::hasFrameChanged, &window, [&player, &window, &sinceStart] {
            if (!player.hasFrame())
                return;
            QObject::connect(
                &window, &QQuickWindow::frameSwapped, &player,
                [&player, &sinceStart] {
                    static bool reported = false;
                    if (reported)
                        return;
                    reported = true;
                    std::printf("First game frame on screen after %lld ms\n",
                        static_cast<long long>(sinceStart.elapsed()));
                    std::fflush(stdout);
                    player.requestQuit();
                },
                Qt::QueuedConnection);
        });
}

} // namespace

namespace quorhost {

int runApp(int argc, char** argv, const std::function<void(const AppLobbySetup&)>& prepare)
{
    if (argc > 1 && std::strcmp(argv[1], openGLRendererOption) == 0)
        return printOpenGLRenderer(argc, argv);
    FreedMemoryReturn::configureHeaps();
    QElapsedTimer sinceStart;
    sinceStart.start();
    // OpenSSL frees what a thread holds as the thread ends, unless its exit handler has already run: a
    // worker of Qt's global pool (the library's digests run there) may still be ending as the process exits.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tellurim"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tellurim"));
    applyAppStyle();
    SceneRendererChoice renderer;
    const FreedMemoryReturn freedMemory;
    const AppOptions options = AppOptions::parse(QCoreApplication::arguments());
    if (options.error) {
        std::fprintf(stderr, "%s\n", qPrintable(*options.error));
        return 2;
    }

    platform::GamepadInput gamepads;
    AppLobbySetup setup {
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(),
        std::make_shared<QSettings>(),
        std::make_shared<platform::SystemKeychain>(),
        [&gamepads] { return gamepads.poll(); },
        std::nullopt,
    };
    if (options.serviceProfile) {
        try {
            setup.server = readServiceProfile(options.serviceProfile->toStdString());
        } catch (const ServiceProfileFileError& error) {
            return showStartupError(QString::fromStdString(error.what()));
        }
    }
    // Before anything opens the app's folders.
    try {
        const PreparedAppDataFolder prepared = prepareAppDataFolder(setup.applicationSupport);
        // Everything the app opens from here on lies along real folders.
        setup.applicationSupport = prepared.dataHome;
        for (const auto& kept : prepared.kept)
            std::fprintf(
                stderr, "%s\n", keptEarlierItemNotice(kept, appDataFolder(setup.applicationSupport)).c_str());
        if (prepare)
            prepare(setup);
    } catch (const AppDataFolderError& error) {
        return showStartupError(QString::fromStdString(error.what()));
    } catch (const prylruntime::LibraryError& error) {
        const AppDataFolderError unusable(appDataFolder(setup.applicationSupport), error.what());
        return showStartupError(QString::fromStdString(unusable.what()));
    }

    // A game given on the command line plays at once without a character; otherwise the lobby is the start
    // screen and each joined character's game is its own player model.
    std::unique_ptr<PlayerModel> player;
    std::unique_ptr<QuorProfileLobbyModel> lobby;
    std::unique_ptr<QuorUpdateCheck> updates;
    std::unique_ptr<LobbyViewModel> lobbyView;
    if (options.game) {
        player = std::make_unique<PlayerModel>(appPlayerEnvironment(setup, appRequiredGameFiles(setup)));
    } else {
        auto environment = appLobbyEnvironment(setup);
        updates = appUpdateCheck(environment, setup.settings);
        lobby = std::make_unique<QuorProfileLobbyModel>(std::move(environment));
        lobbyView = std::make_unique<LobbyViewModel>(*lobby, *updates);
    }

    renderer.apply();
    QQmlApplicationEngine engine;
    refuseNetworkAccess(engine);
    engine.setInitialProperties({ { QStringLiteral("player"), QVariant::fromValue(player.get()) },
        { QStringLiteral("lobby"), QVariant::fromValue(lobbyView.get()) } });
    engine.load(QUrl(QStringLiteral("qrc:/Quor/qml/Main.qml")));
    auto* window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "The application's window could not be created.\n");
        return 1;
    }

    windowplacement::restore(*window, *setup.settings);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, window,
        [window, settings = setup.settings] { windowplacement::remember(*window, *settings); });

    // Minimising the window or locking the session pauses the game after its save before leaving.
    platform::SceneActivity sceneActivity(window);
    platform::SessionLockWatcher sessionLock;
    QObject::connect(&sessionLock, &platform::SessionLockWatcher::lockedChanged, &sceneActivity,
        &platform::SceneActivity::setSessionLocked);
    if (lobby) {
        // The lobby and its joined game follow the window and the session lock, as a game alone does.
        QObject::connect(&sceneActivity, &platform::SceneActivity::activeChanged, lobby.get(),
            [&lobby, &lobbyView](bool active) {
                lobbyView->setSceneActive(active);
                if (auto* joined = lobby->playerModel())
                    joined->windowActivityChanged(active);
            });
        lobbyView->setSceneActive(sceneActivity.isActive());
        return application.exec();
    }

    QObject::connect(player.get(), &PlayerModel::readyToQuitChanged, &application, &QCoreApplication::quit);
    QObject::connect(&sceneActivity, &platform::SceneActivity::activeChanged, player.get(),
        &PlayerModel::windowActivityChanged);
    player->windowActivityChanged(sceneActivity.isActive());
    if (options.quitAfterFirstFrame)
        quitAfterFirstFrame(*player, *window, sinceStart);
    player->refreshLibrary();
    player->playGameFile(options.game->toStdString());
    return application.exec();
}

} // namespace quorhost
