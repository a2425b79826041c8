#pragma once

// The processes of a test of two players on two machines: the service fake, and for each player a display
// (Xvfb), a Secret Service (dbus-daemon and gnome-keyring-daemon) and the tests' build of the app, each over
// a folder of its own. Each owner kills (SIGKILL; the display server is asked first) and reaps its
// processes as it ends, so nothing outlives the test.

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"
#include "tests/service/FakeLedgerState.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QJsonValue>
#include <QLocalSocket>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorhost::twoapps {

// Every start of a process and every wait on one: generous, as the test runs on a loaded machine under the
// sanitizers.
inline constexpr std::chrono::seconds deadline(120);

// Waits until `condition` holds or `timeout` passes, asking it at most every 20 ms: a condition questions an
// app, whose main thread answers, and questions asked without a pause take the time it needs to play and
// to keep up with the game's frames. A condition that waits for a service's answer spins the event loop,
// which is not to ask it again before it answered: a second request of one client would be refused.
template <typename Condition> bool waitFor(Condition condition, std::chrono::milliseconds timeout = deadline)
{
    QElapsedTimer asked;
    bool asking = false;
    return testsupport::waitUntil(
        [&] {
            if (asking || (asked.isValid() && asked.elapsed() < 20))
                return false;
            asked.start();
            asking = true;
            const auto answered = qScopeGuard([&] { asking = false; });
            return static_cast<bool>(condition());
        },
        timeout);
}

// An X display of its own: Xvfb on the first free display number.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();

    // ":N"; empty when the server did not start.
    const QString& name() const { return m_name; }
    // The picture of `window` (an X window id), the whole screen by default; null when it could not be taken.
    QImage screenshot(const QString& window = QStringLiteral("root")) const;
    // Runs xdotool on this display; its standard output, or nothing when it failed.
    std::optional<QString> xdotool(const QStringList& arguments) const;

private:
    QProcess m_server;
    QString m_name;
};

// A Secret Service of its own on a session bus of its own, keeping its unlocked keyring in `folder`. Its
// control socket lies in a short folder of its own under /tmp: a socket's path holds 107 bytes, and the
// keyring cuts a longer one, so two keyrings under a long TMPDIR would meet at one cut path.
class PrivateSecretService {
public:
    explicit PrivateSecretService(const std::filesystem::path& folder);
    ~PrivateSecretService();

    // The bus's address; empty when the bus or the keyring did not start.
    const QString& busAddress() const { return m_address; }

private:
    QTemporaryDir m_runtime;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};

// The service fake's own executable over `folder`, serving the world cartridge as the region's game that
// the tests' build of the app plays, started with the further `options` of its command line.
class ServiceFakeProcess {
public:
    explicit ServiceFakeProcess(const std::filesystem::path& folder, const QStringList& options = {});
    ~ServiceFakeProcess();

    // Stops the fake where it stands (SIGSTOP), as a service that hangs: connections stay open, unanswered.
    bool stall();
    // Ends the fake at once with SIGKILL, as a crash of the service would; what it stored stays.
    void kill();
    // Ends the fake if it still runs and starts it again over the same folder, where it listens on the same
    // port with the same key, as a service that comes back does. What its rooms were told before stays
    // until the players tell them anew.
    void restart();
    // The same, with the further `options` of its command line in place of those it was started with.
    void restart(const QStringList& options);

    // The service profile it wrote, which pins its key; empty when it did not start.
    const std::optional<std::filesystem::path>& profile() const { return m_profile; }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    // All the fake wrote to its standard output since it started.
    QString output();
    // What the fake's presence rooms were told last of where the player `playerID` stands ("stands at x, y
    // on map g.m facing f" or "is not in the world"); empty while nothing was told.
    QString presenceOf(const QString& playerID);
    // Forgets what the rooms were told of the player so far: a game started again or restored tells them
    // afresh, and until it does, the old life's last word is no answer.
    void forgetPresenceOf(const QString& playerID);
    // A chat line the fake's presence rooms relayed to the players, as the fake tells it: never its text.
    struct ChatLine {
        QString id;
        QString player;
        QString channel;
    };
    // Every chat line relayed so far, in order.
    const std::vector<ChatLine>& chatLines();
    // Has the fake end every join's credential now, as their lifetimes running out would; whether it said
    // in time that it had.
    bool endJoinCredentials();
    // What the fake's trade ledger holds, as it last stored it; nothing while it could not be read.
    std::optional<fakeservice::FakeLedgerState> ledger() const;
    // How many joins of the character `playerID` the fake has answered, each with a device credential of its
    // own, as it last stored them; nothing while they could not be read.
    std::optional<std::size_t> joinsOf(const std::string& playerID) const;
    // What the fake's link battles hold ("matches", oldest first), as it last stored them; nothing while
    // they could not be read.
    std::optional<nlohmann::json> battles() const;
    // What the fake's durable ferry holds ("journeys" by begin operation, "region_revisions" by character),
    // as it last stored it; nothing while it could not be read.
    std::optional<nlohmann::json> ferry() const;
    // The nuzlocke run of the player `playerID` as the fake last stored it, as its "state" request answers
    // it; nothing while it holds none or could not be read.
    std::optional<nlohmann::json> nuzlockeRun(const std::string& playerID) const;
    // The newest revision the fake's save custody holds of the player's cartridge `romSHA1`, with its save
    // image; nothing while it holds none or could not be read.
    struct CustodySave {
        std::int64_t revision;
        std::vector<std::uint8_t> image;
    };
    std::optional<CustodySave> savedInCustody(const std::string& playerID, const std::string& romSHA1) const;

private:
    void start();
    // The fake's stored document `name`; nothing while it could not be read.
    std::optional<nlohmann::json> document(const QString& name) const;
    // Takes in what the fake has told on its standard output since it was last read.
    void readOutput();

    std::filesystem::path m_folder;
    QStringList m_options;
    QProcess m_process;
    std::optional<std::filesystem::path> m_profile;
    QByteArray m_output;
    QByteArray m_written;
    std::map<QString, QString> m_presence;
    std::vector<ChatLine> m_chat;
    // How often the fake said that it ended the join credentials.
    int m_joinCredentialEnds = 0;
};

// The stored document `name` ("battle", "ferry", …) of the service fake whose data folder (--data) is `data`;
// nothing while it could not be read.
std::optional<nlohmann::json> fakeServiceDocument(const std::filesystem::path& data, const QString& name);
// The nuzlocke runs of that fake by player id, each as its "state" request answers it, as the fake last
// stored them; nothing while they could not be read. The runs' cartridges are read as the regions' games
// that this process has them stand in for, which must be those the fake was told.
std::optional<std::map<std::string, nlohmann::json>> fakeNuzlockeRuns(const std::filesystem::path& data);

// One player's machine: the tests' build of the app on a display, a Secret Service and a home folder of its
// own, given the service profile `service`; or the app a terminal started on a display the test shares.
class PlayerMachine {
public:
    // Environment variables the app is started with, beside those of its machine.
    using Settings = std::map<QString, QString>;

    PlayerMachine(const std::filesystem::path& home, const std::filesystem::path& service,
        const Settings& settings = {});
    // The app of process `processID`, which a terminal started on `display` with the command channel set to a
    // folder: the machine asks it on its socket there, and finds its folders as its environment names them.
    // The terminal ends it.
    PlayerMachine(VirtualDisplay& display, qint64 processID);
    ~PlayerMachine();

    // Ends the app at once with SIGKILL, as a crash or a power cut would.
    void kill();
    // Whether the app ended by `signal` within `timeout`.
    bool killedBySignal(int signal, std::chrono::milliseconds timeout = deadline);
    // Closes the app's window as a player does and waits until the app ended; what it wrote to its standard
    // error stream that was not read before, or nothing when it did not end by itself, with status 0, in
    // time.
    std::optional<QString> closeWindow();
    // Ends the app if it still runs and starts it again on the same display, keychain and folders, as a
    // player starts it again after it ended, with `settings`.
    void restart(const Settings& settings = {});

    // The app's window once it shows; empty when it never did.
    const QString& window() const { return m_window; }
    VirtualDisplay& display() { return *m_display; }
    // The user's data folder the app is started with, in which it keeps its own.
    std::filesystem::path dataHome() const { return m_dataHome; }
    // Where the app keeps its data (its library, required game files and characters).
    std::filesystem::path dataFolder() const { return dataHome() / worldtestbuild::ownFolderName; }
    // The user's configuration folder the app is started with, and the settings file it keeps there.
    std::filesystem::path configHome() const { return m_configHome; }
    std::filesystem::path settingsFile() const
    {
        return configHome() / worldtestbuild::ownFolderName / "Tellurim" / "Tellurim.conf";
    }
    // The folder the app keeps its character's files in (its battery save, its trade journal); nothing
    // while it keeps none.
    std::optional<std::filesystem::path> characterFolder() const;
    // The bytes of the battery save the app keeps for its character's game; empty while it keeps none.
    QByteArray batterySave() const;
    // The save image that battery save holds, of the game `romSHA1` (the world cartridge's by default);
    // nothing while it keeps none.
    std::optional<std::vector<std::uint8_t>> savedImage(
        const std::string& romSHA1 = worldprofile::romSHA1()) const;
    // What the app wrote to its standard error stream since this was last asked.
    QString errors();
    // All the app wrote to its standard error stream, its log, since its machine started, over every restart.
    QString log();
    // The warnings of its views (the QML engine's) among all the app wrote to its standard error stream
    // since its machine started, over every restart.
    QStringList viewWarnings();
    // What the app logged it told its player, each "Told over the game: <word>" or "Told by a menu: <fact>",
    // in order since its machine started, over every restart (an app started with the logging rules that
    // show "tellurim.words"); or only since its last start.
    QStringList tellings();
    QStringList tellingsSinceStart();

    // Holds `key` (xdotool's name of a key the app maps to the handheld's) down with the app's window
    // focused until the game took it, then lets it go until the game took the release, so that the game sees
    // a next press of the same key as a new one. A press the game never saw because the app stopped passing
    // keys to it meanwhile (a save being admitted, its connection coming back) is made again once it passes
    // keys again. False when the game did not take it in time.
    bool hold(const QString& key);
    // The same, but a press ended by the app no longer passing keys to the game (a menu opened over it) is
    // not made again.
    bool holdOnce(const QString& key);
    // Holds `key` down with the app's window focused until `done` holds, then lets it go, for keys that go
    // to something other than the game (a link battle); false when `done` did not hold in time.
    bool holdUntil(const QString& key, const std::function<bool()>& done);
    // Types `text` into the app's window.
    bool type(const QString& text);
    // Presses and lets go `keys` (xdotool's names, "ctrl+a") with the app's window focused.
    bool press(const QString& keys);
    // Where the app shows its item `name` (an objectName), in the window's coordinates, and whether it is
    // enabled; nothing while it does not show it.
    struct ShownItem {
        QRect box;
        bool enabled = false;
    };
    std::optional<ShownItem> locate(const QString& name);
    // The texts the app draws in its item `name` and the visible items in it, depth first, as plain text
    // (markup as the text it stands for, a field's as it shows it); nothing while it does not show the item.
    std::optional<QStringList> drawnTexts(const QString& name);
    // The named items a click on the middle of the item `name` lands in, innermost first: what the window
    // shows on top there. Nothing while it does not show the item.
    std::optional<QStringList> onTopOf(const QString& name);
    // Raises the app's window over any other on its display and clicks the middle of the item `name` once it
    // shows, is enabled, stays put and is on top at its middle, within the window, until the app took a press
    // in it as it took clicks, or died while the press was checked at the step it was started armed to die at
    // (its settings naming a kill point); false when it never did, or ended otherwise.
    bool click(const QString& name);
    // Resizes the app's window to `size`, as a player drags its corner; false when it did not take that size
    // in time.
    bool resize(QSize size);
    // Turns the mouse wheel over the middle of the window, as a player scrolls down to the item `name`, until
    // the item lies within the window, on top at its middle; false when it never did.
    bool scrollTo(const QString& name);
    // A chat bubble the app showed: its item's name and the texts it drew.
    struct ShownBubble {
        QString name;
        QStringList texts;
    };
    // Every chat bubble the app has shown since it started, however briefly; nothing when it did not say.
    std::optional<std::vector<ShownBubble>> bubblesShown();
    // The menu over the game: its title, lines, rows and the row under the cursor (-1 for none).
    struct Menu {
        struct Row {
            QString id;
            QString title;
            bool enabled = false;
            // In the footer, which the cursor walks after the list.
            bool pinned = false;
        };
        QString title;
        QStringList info;
        std::vector<Row> rows;
        int highlighted = -1;
    };
    // Nothing while no menu shows.
    std::optional<Menu> menu();
    // The menu's info lines as its frames showed them since the app started, each change once, in order
    // (none while no menu showed), however briefly; nothing when it did not say.
    std::optional<std::vector<QStringList>> menuLinesShown();
    // The line of words over the game as the app's frames held it since it started, each change once, in
    // order: the word it held (empty for none) and whether the frame drew it, not hidden under a cover;
    // nothing when it did not say.
    struct GameWord {
        QString word;
        bool drawn = false;
    };
    std::optional<std::vector<GameWord>> gameWordsShown();
    // Once the menu shows its row `id` enabled and takes choices, moves its cursor there with the arrow
    // keys one row at a time, each move made again until the cursor moved, and presses A on it, as a player
    // does, again when the menu showed no change; a failure says what the menu showed.
    ::testing::AssertionResult chooseInMenu(const QString& id);
    // The little-endian value of the `size` (1, 2 or 4) bytes at bus address `address` in the game's latest
    // frame shown; nothing while no game has shown one.
    std::optional<std::uint32_t> gameMemory(std::uint32_t address, int size);
    // The sequence number of the game's latest frame shown; nothing while no game has shown one.
    std::optional<std::uint64_t> frameShown();
    // How many game pictures the app's display has presented since it started; nothing when it did not say.
    std::optional<std::uint64_t> framesDrawn();
    // Asks the app to stop noting the chat bubbles, menu lines and game words its frames show, work a
    // player's app does not do; false when it did not confirm.
    bool stopWatching();
    // The app's process id; 0 while it does not run.
    qint64 processId() const { return m_attached ? m_attached : m_app.processId(); }
    // The picture of the app's window; null when it could not be taken.
    QImage screenshot() const;
    // Keeps the picture of the app's window as "<home folder's name>-<what>.png" in the folder that
    // TELLURIM_TWO_APP_SCREENSHOTS names, when it names one, for a person to look at.
    void keepScreenshot(const QString& what) const;
    // Keeps `picture`, one taken of the app's window, in the same way.
    void keepPicture(const QImage& picture, const QString& what) const;

private:
    // Starts the app with `settings` and waits for its window.
    void start(const Settings& settings);
    // The app's next line on its standard output that starts with `prefix`; empty when none came in time.
    QString answer(const QString& prefix);
    // The JSON array of strings the app answers to `question`; nothing for "none" or when no answer came.
    std::optional<QStringList> listAnswer(const QString& question);
    // The keys the running game held in its latest frame shown, whether the app passes keys to it now and
    // that frame's sequence number; nothing while no game has shown a frame.
    struct GameKeys {
        std::uint16_t held = 0;
        bool taking = false;
        std::uint64_t sequence = 0;
    };
    std::optional<GameKeys> gameKeys();
    // Takes in what the app wrote to its standard error stream since this was last done.
    void readErrors();
    // Ends the app if it still runs, keeping what it wrote.
    void endApp();
    // How one press of `key` ended: the game saw it, or the app stopped passing keys to the game first.
    enum class Press { taken, interrupted, failed };
    Press pressOnce(const QString& key);
    bool xdotoolKey(const QString& action, const QString& key);
    // The app's answer to `question`, a JSON value after the question on its line; null when none came.
    QJsonValue jsonAnswer(const QString& question);
    // Whether the app runs and takes questions.
    bool answering() const;
    // Whether the app ended (or, started elsewhere, closed its socket).
    bool ended() const;
    // Whether the app, started armed to die at a step, ended there: by the SIGKILL it raises.
    bool diedAtItsKillPoint() const;
    // Puts `question` to the app; false while it does not run.
    bool ask(const QString& question);
    // What the app answers on: its standard output, or its socket.
    QIODevice& answers();
    // Waits until the app shows a window, found by `search` (xdotool's search options), or ended.
    void findWindow(const QStringList& search);

    std::filesystem::path m_home;
    std::filesystem::path m_dataHome;
    std::filesystem::path m_configHome;
    std::filesystem::path m_service;
    std::optional<VirtualDisplay> m_ownDisplay;
    VirtualDisplay* m_display = nullptr;
    std::optional<PrivateSecretService> m_secrets;
    QProcess m_app;
    // The process id of an app a terminal started, and the socket it answers on.
    qint64 m_attached = 0;
    QLocalSocket m_commands;
    QByteArray m_output;
    QString m_window;
    // Whether the app was started with a kill point armed (JournaledStepKill, NuzlockeStepKill).
    bool m_armedToDie = false;
    // All the app wrote to its standard error stream since the machine started, and how much of it errors()
    // has given.
    QByteArray m_errors;
    qsizetype m_errorsAsked = 0;
    // Where what the app's last start wrote begins.
    qsizetype m_errorsOfStart = 0;
};

// The lines of `written`, what an app wrote to its standard error stream, that are warnings of its views.
QStringList viewWarningsIn(const QString& written);
// The lines of what an app logged it told its player among what it wrote (PlayerMachine::tellings).
QStringList tellingsIn(const QString& written);

} // namespace quorhost::twoapps
