#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"

#include "Platform/KeyboardMap.hpp"
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "QuorHost/tests/worldapp/ItemLocator.hpp"
#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"
#include "QuorHost/tests/worldapp/NuzlockeStepKill.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"
#include "tests/service/FakeNuzlockeRuns.hpp"
#include "tests/service/FakeSaveCustody.hpp"
#include "tests/service/FakeServiceStore.hpp"
#include "tests/support/RunTask.hpp"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QKeySequence>
#include <algorithm>
#include <csignal>

namespace quorhost::twoapps {

namespace {

QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Reads `process`'s standard output until it holds a line; the line, or empty when none came in time or
// the process ended first. A loaded machine may take seconds to start a server, so a quiet second is no end.
QString firstLine(QProcess& process)
{
    QByteArray output;
    const QDeadlineTimer timer(deadline);
    while (!output.contains('\n') && !timer.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(static_cast<int>(std::min<qint64>(timer.remainingTime(), 1'000)));
        output += process.readAllStandardOutput();
    }
    output += process.readAllStandardOutput();
    const auto end = output.indexOf('\n');
    return end < 0 ? QString() : QString::fromUtf8(output.left(end)).trimmed();
}

// Runs `program` to its end; its standard output, or nothing when it failed or did not end in time.
std::optional<QByteArray> outputOf(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(static_cast<int>(std::chrono::milliseconds(deadline).count()))
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Whether `settings` arm the tests' build of the app to kill itself at a step it reaches; a nuzlocke run
// under step 0 is killed at none.
bool armedToDie(const PlayerMachine::Settings& settings)
{
    const auto named = [&](const char* variable) {
        const auto found = settings.find(QString::fromLatin1(variable));
        return found == settings.end() ? QString() : found->second;
    };
    const auto nuzlockeStep = named(worldtestbuild::killAtNuzlockeStepVariable);
    return !named(worldtestbuild::killAtJournaledStepVariable).isEmpty()
        || (!nuzlockeStep.isEmpty() && nuzlockeStep != QLatin1String("0"));
}

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}

} // namespace

VirtualDisplay::VirtualDisplay()
{
    // Xvfb picks a free display number and writes it to its standard output. It must not reset as its last
    // client leaves: the test's own short clients (xdotool, import) come and go while the app connects, and
    // a connection made during a reset is refused. Nor may it repeat a held key: the test holds a key until
    // the game took it, which on a loaded machine outlasts the repeat delay, and a repeat's release read
    // apart from its press is a new press to the app. Its screen holds the app's whole window at its first
    // size (1080 x 680): a control drawn past the screen's edge, as the sheet's Done was, takes no click.
    m_server.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-noreset"), QStringLiteral("-r") });
    const QString number = firstLine(m_server);
    if (!number.isEmpty())
        m_name = QStringLiteral(":") + number;
}

VirtualDisplay::~VirtualDisplay()
{
    // Asked to end, the server removes its lock and socket; killed, it would leave them to mislead the
    // next server's choice of a free number.
    m_server.terminate();
    if (!m_server.waitForFinished(static_cast<int>(std::chrono::milliseconds(deadline).count())))
        end(m_server);
}

QImage VirtualDisplay::screenshot(const QString& window) const
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    const auto png = outputOf(QStringLiteral("import"),
        { QStringLiteral("-window"), window, QStringLiteral("png:-") }, environment);
    return png ? QImage::fromData(*png, "PNG") : QImage();
}

std::optional<QString> VirtualDisplay::xdotool(const QStringList& arguments) const
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    const auto output = outputOf(QStringLiteral("xdotool"), arguments, environment);
    return output ? std::optional(QString::fromUtf8(*output).trimmed()) : std::nullopt;
}

PrivateSecretService::PrivateSecretService(const std::filesystem::path& folder)
    : m_runtime(QStringLiteral("/tmp/keyring-XXXXXX"))
{
    if (!m_runtime.isValid())
        return;
    m_bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    const QString address = firstLine(m_bus);
    if (address.isEmpty())
        return;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("HOME"), text(folder));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), text(folder));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_keyring.setProcessEnvironment(environment);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
        { QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
            QStringLiteral("--foreground") });
    if (!m_keyring.waitForStarted())
        return;
    // The keyring's password, read from its standard input.
    m_keyring.write("test-password");
    m_keyring.closeWriteChannel();
    m_address = address;
}

PrivateSecretService::~PrivateSecretService()
{
    end(m_keyring);
    end(m_bus);
}

ServiceFakeProcess::ServiceFakeProcess(const std::filesystem::path& folder, const QStringList& options)
    : m_folder(folder)
    , m_options(options)
{
    start();
}

void ServiceFakeProcess::start()
{
    const auto profile = m_folder / "service-profile.json";
    // The tests follow where each player stands and which chat lines were relayed.
    QStringList arguments { QStringLiteral("--data"), text(m_folder / "service"),
        QStringLiteral("--print-presence") };
    for (const auto& [region, romSHA1] : worldtestbuild::cartridgeStandIns())
        arguments << QStringLiteral("--stand-in") << QString::fromStdString(region.rawValue())
                  << QString::fromStdString(romSHA1);
    m_process.start(TELLURIM_SERVICE_FAKE_PATH, arguments + m_options + QStringList { text(profile) });
    waitFor([&] { return QFile(text(profile)).size() > 0 || m_process.state() == QProcess::NotRunning; });
    if (QFile(text(profile)).size() > 0)
        m_profile = profile;
}

bool ServiceFakeProcess::stall()
{
    return m_process.state() == QProcess::Running
        && ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP) == 0;
}

void ServiceFakeProcess::kill()
{
    end(m_process);
    readOutput();
    // A line it was cut off in is no line.
    m_output.clear();
    // Its profile is written anew as it starts again.
    if (m_profile)
        std::filesystem::remove(*m_profile);
    m_profile.reset();
}

void ServiceFakeProcess::restart()
{
    kill();
    start();
}

void ServiceFakeProcess::restart(const QStringList& options)
{
    m_options = options;
    restart();
}

ServiceFakeProcess::~ServiceFakeProcess()
{
    end(m_process);
}

void ServiceFakeProcess::readOutput()
{
    static const QString told = QStringLiteral("Presence: ");
    static const QString relayed = QStringLiteral("Chat: ");
    static const QString ended = QStringLiteral("Join credentials ended");
    const auto read = m_process.readAllStandardOutput();
    m_written += read;
    m_output += read;
    for (auto end = m_output.indexOf('\n'); end >= 0; end = m_output.indexOf('\n')) {
        const auto line = QString::fromUtf8(m_output.left(end));
        m_output.remove(0, end + 1);
        if (line.startsWith(told)) {
            // "<id> stands at ..." or "<id> is not in the world"; ids hold no spaces.
            const auto player = line.mid(told.size()).section(' ', 0, 0);
            m_presence[player] = line.mid(told.size()).section(' ', 1);
        } else if (line.startsWith(relayed)) {
            // "<id> from <player> on <channel>"; none of them holds a space.
            const auto words = line.mid(relayed.size()).split(' ');
            if (words.size() == 5)
                m_chat.push_back({ words[0], words[2], words[4] });
        } else if (line == ended) {
            ++m_joinCredentialEnds;
        }
    }
}

QString ServiceFakeProcess::presenceOf(const QString& playerID)
{
    readOutput();
    const auto found = m_presence.find(playerID);
    return found == m_presence.end() ? QString() : found->second;
}

void ServiceFakeProcess::forgetPresenceOf(const QString& playerID)
{
    readOutput();
    m_presence.erase(playerID);
}

QString ServiceFakeProcess::output()
{
    readOutput();
    return QString::fromUtf8(m_written);
}

const std::vector<ServiceFakeProcess::ChatLine>& ServiceFakeProcess::chatLines()
{
    readOutput();
    return m_chat;
}

bool ServiceFakeProcess::endJoinCredentials()
{
    readOutput();
    const int before = m_joinCredentialEnds;
    if (m_process.state() != QProcess::Running
        || ::kill(static_cast<pid_t>(m_process.processId()), SIGUSR1) != 0)
        return false;
    return waitFor([&] {
        readOutput();
        return m_joinCredentialEnds > before;
    });
}

std::optional<fakeservice::FakeLedgerState> ServiceFakeProcess::ledger() const
{
    // The fake stores every change as it makes it; a read while it writes is refused and asked again.
    try {
        return fakeservice::FakeServiceStore(text(m_folder / "service" / "state.sqlite")).load().ledger;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::size_t> ServiceFakeProcess::joinsOf(const std::string& playerID) const
{
    try {
        const auto devices
            = fakeservice::FakeServiceStore(text(m_folder / "service" / "state.sqlite")).load().devices;
        return static_cast<std::size_t>(std::ranges::count_if(
            devices, [&](const auto& device) { return device.second.player == playerID; }));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> ServiceFakeProcess::battles() const
{
    return document(QStringLiteral("battle"));
}

std::optional<nlohmann::json> ServiceFakeProcess::ferry() const
{
    return document(QStringLiteral("ferry"));
}

std::optional<nlohmann::json> ServiceFakeProcess::document(const QString& name) const
{
    return fakeServiceDocument(m_folder / "service", name);
}

std::optional<nlohmann::json> fakeServiceDocument(const std::filesystem::path& data, const QString& name)
{
    try {
        return fakeservice::FakeServiceStore(text(data / "state.sqlite")).document(name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::map<std::string, nlohmann::json>> fakeNuzlockeRuns(const std::filesystem::path& data)
{
    try {
        auto state = fakeservice::FakeServiceStore(text(data / "state.sqlite")).load();
        const fakeservice::FakeNuzlockeRuns runs(state.nuzlockeRuns);
        std::map<std::string, nlohmann::json> states;
        for (const auto& [player, run] : state.nuzlockeRuns)
            if (const auto kept = runs.runState(player))
                states.emplace(player, *kept);
        return states;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> ServiceFakeProcess::nuzlockeRun(const std::string& playerID) const
{
    const auto runs = fakeNuzlockeRuns(m_folder / "service");
    if (!runs || !runs->contains(playerID))
        return std::nullopt;
    return runs->at(playerID);
}

std::optional<ServiceFakeProcess::CustodySave> ServiceFakeProcess::savedInCustody(
    const std::string& playerID, const std::string& romSHA1) const
{
    try {
        auto state = fakeservice::FakeServiceStore(text(m_folder / "service" / "state.sqlite")).load();
        const fakeservice::FakeDevices devices(state.devices);
        fakeservice::FakeSaveCustody custody(devices, state.custody, state.ledger);
        const auto revision = custody.headRevision(playerID, romSHA1);
        const auto image = custody.headImage(playerID, romSHA1);
        if (!revision || !image)
            return std::nullopt;
        return CustodySave { *revision, std::vector<std::uint8_t>(image->begin(), image->end()) };
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

PlayerMachine::PlayerMachine(
    const std::filesystem::path& home, const std::filesystem::path& service, const Settings& settings)
    : m_home(home)
    , m_dataHome(home / "data")
    , m_configHome(home / "config")
    , m_service(service)
    , m_display(&m_ownDisplay.emplace())
{
    m_secrets.emplace(home / "keyring");
    std::filesystem::create_directories(home / "keyring");
    // The runtime folder of the app's session, which Qt wants private.
    std::filesystem::permissions(home / "keyring", std::filesystem::perms::owner_all);
    start(settings);
}

namespace {

// The environment the process `processID` was started with.
QProcessEnvironment environmentOf(qint64 processID)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(processID));
    QProcessEnvironment environment;
    if (!file.open(QIODevice::ReadOnly))
        return environment;
    for (const auto& entry : file.readAll().split('\0')) {
        const auto equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(
                QString::fromUtf8(entry.left(equals)), QString::fromUtf8(entry.mid(equals + 1)));
    }
    return environment;
}

// The folder the XDG variable `variable` of `environment` names, or `fallback` under its home.
std::filesystem::path xdgFolder(
    const QProcessEnvironment& environment, const QString& variable, const char* fallback)
{
    const auto named = environment.value(variable);
    return named.isEmpty()
        ? std::filesystem::path(environment.value(QStringLiteral("HOME")).toStdString()) / fallback
        : std::filesystem::path(named.toStdString());
}

} // namespace

PlayerMachine::PlayerMachine(VirtualDisplay& display, qint64 processID)
    : m_display(&display)
    , m_attached(processID)
{
    const auto environment = environmentOf(processID);
    m_home = environment.value(QStringLiteral("HOME")).toStdString();
    m_dataHome = xdgFolder(environment, QStringLiteral("XDG_DATA_HOME"), ".local/share");
    m_configHome = xdgFolder(environment, QStringLiteral("XDG_CONFIG_HOME"), ".config");
    const auto socket = environment.value(QString::fromLatin1(worldtestbuild::commandChannelVariable))
        + QLatin1Char('/') + QString::number(processID);
    // The app listens once its lobby is set up.
    waitFor([&] {
        m_commands.connectToServer(socket);
        return m_commands.waitForConnected(1'000) || ::kill(static_cast<pid_t>(processID), 0) != 0;
    });
    if (answering())
        findWindow({ QStringLiteral("--pid"), QString::number(processID) });
}

void PlayerMachine::findWindow(const QStringList& search)
{
    m_window.clear();
    waitFor([&] {
        const auto found = m_display->xdotool(
            QStringList { QStringLiteral("search"), QStringLiteral("--onlyvisible") } + search);
        if (found && !found->isEmpty())
            m_window = found->split('\n').first();
        return !m_window.isEmpty() || ended();
    });
}

bool PlayerMachine::ended() const
{
    return m_attached ? m_commands.state() != QLocalSocket::ConnectedState
                      : m_app.state() == QProcess::NotRunning;
}

bool PlayerMachine::answering() const
{
    return m_attached ? m_commands.state() == QLocalSocket::ConnectedState
                      : m_app.state() == QProcess::Running;
}

bool PlayerMachine::ask(const QString& question)
{
    if (!answering() || answers().write(question.toUtf8() + '\n') < 0)
        return false;
    if (m_attached)
        m_commands.flush();
    return true;
}

QIODevice& PlayerMachine::answers()
{
    if (m_attached)
        return m_commands;
    return m_app;
}

void PlayerMachine::start(const Settings& settings)
{
    if (!m_secrets || m_display->name().isEmpty() || m_secrets->busAddress().isEmpty())
        return;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), m_display->name());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_secrets->busAddress());
    environment.insert(QStringLiteral("HOME"), text(m_home));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), text(dataHome()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), text(configHome()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), text(m_home / "keyring"));
    environment.insert(QString::fromLatin1(worldtestbuild::commandChannelVariable), QStringLiteral("1"));
    for (const auto& [name, value] : settings)
        environment.insert(name, value);
    m_app.setProcessEnvironment(environment);
    m_armedToDie = armedToDie(settings);
    m_output.clear();
    m_errorsOfStart = m_errors.size();
    m_app.start(TELLURIM_WORLD_TEST_APP_PATH, { QStringLiteral("--service-profile"), text(m_service) });
    findWindow({ QStringLiteral("--name"), QStringLiteral(".") });
}

bool PlayerMachine::diedAtItsKillPoint() const
{
    return m_armedToDie && !m_attached && m_app.state() == QProcess::NotRunning
        && m_app.exitStatus() == QProcess::CrashExit && m_app.exitCode() == SIGKILL;
}

bool PlayerMachine::killedBySignal(int signal, std::chrono::milliseconds timeout)
{
    // An app that ended while the test's event loop ran is found ended, where waitForFinished would fail.
    const bool ended
        = m_app.state() == QProcess::NotRunning || m_app.waitForFinished(static_cast<int>(timeout.count()));
    return ended && m_app.exitStatus() == QProcess::CrashExit && m_app.exitCode() == signal;
}

std::optional<QString> PlayerMachine::closeWindow()
{
    if (m_attached || !ask(worldtestbuild::closeQuestion) || answer(worldtestbuild::closeQuestion).isEmpty())
        return std::nullopt;
    const bool ended = waitFor([&] { return m_app.state() == QProcess::NotRunning; });
    if (!ended || m_app.exitStatus() != QProcess::NormalExit || m_app.exitCode() != 0)
        return std::nullopt;
    return errors();
}

void PlayerMachine::kill()
{
    endApp();
}

void PlayerMachine::restart(const Settings& settings)
{
    endApp();
    start(settings);
}

PlayerMachine::~PlayerMachine()
{
    end(m_app);
}

void PlayerMachine::endApp()
{
    end(m_app);
    readErrors();
}

void PlayerMachine::readErrors()
{
    m_errors += m_app.readAllStandardError();
}

QString PlayerMachine::errors()
{
    readErrors();
    const auto unasked = m_errors.mid(m_errorsAsked);
    m_errorsAsked = m_errors.size();
    return QString::fromUtf8(unasked);
}

QStringList PlayerMachine::tellings()
{
    readErrors();
    return tellingsIn(QString::fromUtf8(m_errors));
}

QStringList PlayerMachine::tellingsSinceStart()
{
    readErrors();
    return tellingsIn(QString::fromUtf8(m_errors.mid(m_errorsOfStart)));
}

QStringList tellingsIn(const QString& written)
{
    const QString logged = QStringLiteral("tellurim.words: ");
    QStringList told;
    for (const QString& line : written.split(QLatin1Char('\n')))
        if (line.startsWith(logged + QStringLiteral("Told ")))
            told.append(line.mid(logged.size()));
    return told;
}

QString PlayerMachine::log()
{
    readErrors();
    return QString::fromUtf8(m_errors);
}

QStringList PlayerMachine::viewWarnings()
{
    return viewWarningsIn(log());
}

QStringList viewWarningsIn(const QString& written)
{
    QStringList warnings;
    for (const auto& line : written.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String(".qml:")) || line.contains(QLatin1String("TypeError")))
            warnings.append(line);
    return warnings;
}

QString PlayerMachine::answer(const QString& prefix)
{
    const QDeadlineTimer timer(deadline);
    while (!timer.hasExpired()) {
        for (auto end = m_output.indexOf('\n'); end >= 0; end = m_output.indexOf('\n')) {
            const auto line = QString::fromUtf8(m_output.left(end)).trimmed();
            m_output.remove(0, end + 1);
            if (line.startsWith(prefix))
                return line;
        }
        // An app that ended answers nothing more than what it wrote.
        const bool gone = ended();
        if (!gone
            && !answers().waitForReadyRead(static_cast<int>(std::min<qint64>(timer.remainingTime(), 1'000))))
            continue;
        const auto written = answers().readAll();
        if (gone && written.isEmpty())
            return {};
        m_output += written;
    }
    return {};
}

std::optional<PlayerMachine::ShownItem> PlayerMachine::locate(const QString& name)
{
    if (!ask(name))
        return std::nullopt;
    // "<name> <x> <y> <width> <height> <enabled>", or "<name> none"; a button's name may hold spaces.
    const auto fields = answer(name + ' ').mid(name.size() + 1).split(' ');
    if (fields.size() != 5)
        return std::nullopt;
    return ShownItem { QRect(fields[0].toInt(), fields[1].toInt(), fields[2].toInt(), fields[3].toInt()),
        fields[4] == QLatin1String("1") };
}

std::optional<QStringList> PlayerMachine::listAnswer(const QString& question)
{
    if (!ask(question))
        return std::nullopt;
    // "<question> <JSON array of strings>", or "<question> none".
    const QString answered = answer(question + ' ').mid(question.size() + 1);
    if (answered == QLatin1String("none"))
        return std::nullopt;
    const auto texts = QJsonDocument::fromJson(answered.toUtf8());
    if (!texts.isArray())
        return std::nullopt;
    QStringList listed;
    for (const auto& text : texts.array())
        listed.append(text.toString());
    return listed;
}

std::optional<QStringList> PlayerMachine::drawnTexts(const QString& name)
{
    return listAnswer(worldtestbuild::textQuestion + name);
}

std::optional<QStringList> PlayerMachine::onTopOf(const QString& name)
{
    return listAnswer(worldtestbuild::topQuestion + name);
}

bool PlayerMachine::click(const QString& name)
{
    const QDeadlineTimer timer(deadline);
    const auto left = [&] { return std::chrono::milliseconds(timer.remainingTime()); };
    while (!timer.hasExpired()) {
        // The item must also stay put between two looks: a press on a page still gliding from the wheel only
        // stops the glide, and the button under it never hears of it. And a click on its middle must land in
        // it, not in what covers it or off the window.
        std::optional<ShownItem> shown;
        if (!waitFor(
                [&] {
                    const auto before = shown;
                    shown = locate(name);
                    if (!shown || !shown->enabled || !before || before->box != shown->box)
                        return false;
                    const auto onTop = onTopOf(name);
                    return onTop && onTop->contains(name);
                },
                left()))
            break;
        const QString armed = worldtestbuild::armQuestion + name;
        if (!ask(armed) || answer(armed + ' ') != armed + QStringLiteral(" 1"))
            continue;
        const auto middle = shown->box.center();
        if (!m_display->xdotool({ QStringLiteral("windowraise"), m_window, QStringLiteral("mousemove"),
                QStringLiteral("--window"), m_window, QString::number(middle.x()),
                QString::number(middle.y()), QStringLiteral("click"), QStringLiteral("1") }))
            return false;
        const QString awaited = worldtestbuild::pressQuestion + QStringLiteral(" awaited");
        QString press;
        waitFor(
            [&] {
                press = ask(worldtestbuild::pressQuestion) ? answer(worldtestbuild::pressQuestion + ' ')
                                                           : QString();
                return press != awaited;
            },
            left());
        if (press == worldtestbuild::pressQuestion + QStringLiteral(" landed"))
            return true;
        // The press made the app reach the step it was armed to die at, before it could tell of the press.
        if (diedAtItsKillPoint())
            return true;
        // The item stopped taking clicks as the press came (its game turned busy, something came over it):
        // a player clicks again once it takes them.
        if (press != worldtestbuild::pressQuestion + QStringLiteral(" missed"))
            break;
    }
    keepScreenshot(QStringLiteral("no-") + name);
    return false;
}

bool PlayerMachine::resize(QSize size)
{
    return m_display
               ->xdotool({ QStringLiteral("windowsize"), QStringLiteral("--sync"), m_window,
                   QString::number(size.width()), QString::number(size.height()) })
               .has_value()
        && waitFor([&] { return screenshot().size() == size; });
}

bool PlayerMachine::scrollTo(const QString& name)
{
    const auto window = screenshot().rect();
    if (window.isEmpty())
        return false;
    const bool within = waitFor([&] {
        const auto shown = locate(name);
        // A page does not clip what it scrolls: an item within the window may still lie under its tab bar.
        if (shown && window.contains(shown->box)) {
            const auto onTop = onTopOf(name);
            if (onTop && onTop->contains(name))
                return true;
        }
        m_display->xdotool({ QStringLiteral("windowraise"), m_window, QStringLiteral("mousemove"),
            QStringLiteral("--window"), m_window, QString::number(window.center().x()),
            QString::number(window.center().y()), QStringLiteral("click"), QStringLiteral("5") });
        return false;
    });
    if (!within)
        keepScreenshot(QStringLiteral("not-scrolled-to-") + name);
    return within;
}

namespace {

// <data>/GameProfiles/<character>/Tellurim/Saves/<game>/current.battery, of the one joined character.
std::optional<std::filesystem::path> batteryFile(const std::filesystem::path& dataFolder)
{
    std::error_code error;
    for (const auto& entry :
        std::filesystem::recursive_directory_iterator(dataFolder / "Tellurim" / "GameProfiles", error))
        if (entry.path().filename() == "current.battery")
            return entry.path();
    return std::nullopt;
}

} // namespace

QJsonValue PlayerMachine::jsonAnswer(const QString& question)
{
    if (!ask(question))
        return {};
    const auto document = QJsonDocument::fromJson(answer(question + ' ').mid(question.size() + 1).toUtf8());
    return document.isArray() ? QJsonValue(document.array())
        : document.isObject() ? QJsonValue(document.object())
                              : QJsonValue();
}

std::optional<std::vector<PlayerMachine::ShownBubble>> PlayerMachine::bubblesShown()
{
    const auto answered = jsonAnswer(worldtestbuild::bubblesQuestion);
    if (!answered.isArray())
        return std::nullopt;
    std::vector<ShownBubble> bubbles;
    for (const auto& bubble : answered.toArray()) {
        QStringList texts;
        for (const auto& drawn : bubble[QLatin1String("texts")].toArray())
            texts.append(drawn.toString());
        bubbles.push_back({ bubble[QLatin1String("name")].toString(), texts });
    }
    return bubbles;
}

std::optional<std::vector<QStringList>> PlayerMachine::menuLinesShown()
{
    const auto answered = jsonAnswer(worldtestbuild::menuLinesQuestion);
    if (!answered.isArray())
        return std::nullopt;
    std::vector<QStringList> shown;
    for (const auto& lines : answered.toArray()) {
        shown.emplace_back();
        for (const auto& line : lines.toArray())
            shown.back().append(line.toString());
    }
    return shown;
}

std::optional<std::vector<PlayerMachine::GameWord>> PlayerMachine::gameWordsShown()
{
    const auto answered = jsonAnswer(worldtestbuild::gameWordsQuestion);
    if (!answered.isArray())
        return std::nullopt;
    std::vector<GameWord> shown;
    for (const auto& noted : answered.toArray())
        shown.push_back({ noted[QLatin1String("word")].toString(), noted[QLatin1String("drawn")].toBool() });
    return shown;
}

std::optional<PlayerMachine::Menu> PlayerMachine::menu()
{
    const auto answered = jsonAnswer(worldtestbuild::menuQuestion);
    if (!answered.isObject())
        return std::nullopt;
    Menu shown { answered[QLatin1String("title")].toString(), {}, {},
        answered[QLatin1String("highlighted")].toInt(-1) };
    for (const auto& line : answered[QLatin1String("info")].toArray())
        shown.info.append(line.toString());
    for (const auto& row : answered[QLatin1String("rows")].toArray())
        shown.rows.push_back({ row[QLatin1String("id")].toString(), row[QLatin1String("title")].toString(),
            row[QLatin1String("enabled")].toBool(), row[QLatin1String("pinned")].toBool() });
    return shown;
}

namespace {

// The place of the row `index` in the order the menu's cursor walks its rows: the list, then the footer.
int walkPlace(const PlayerMachine::Menu& menu, std::size_t index)
{
    const auto& row = menu.rows[index];
    const auto before
        = std::count_if(menu.rows.begin(), menu.rows.begin() + static_cast<std::ptrdiff_t>(index),
            [&](const auto& other) { return other.pinned == row.pinned; });
    const auto listed
        = row.pinned ? std::ranges::count_if(menu.rows, [](const auto& other) { return !other.pinned; }) : 0;
    return static_cast<int>(listed + before);
}

std::string describe(const std::optional<PlayerMachine::Menu>& menu)
{
    if (!menu)
        return "no menu";
    QStringList rows;
    for (std::size_t index = 0; index < menu->rows.size(); ++index) {
        const auto& row = menu->rows[index];
        rows.append((static_cast<int>(index) == menu->highlighted ? QStringLiteral(">") : QString()) + row.id
            + (row.enabled ? QString() : QStringLiteral(" (disabled)")));
    }
    return (menu->title + QStringLiteral(": ") + rows.join(QStringLiteral(", "))).toStdString();
}

// What a choice changes: the menu's title, notes and rows, not which rows take choices or the cursor.
bool sameContent(const PlayerMachine::Menu& one, const PlayerMachine::Menu& other)
{
    return one.title == other.title && one.info == other.info
        && std::ranges::equal(one.rows, other.rows, [](const auto& left, const auto& right) {
               return left.id == right.id && left.title == right.title;
           });
}

} // namespace

::testing::AssertionResult PlayerMachine::chooseInMenu(const QString& id)
{
    std::optional<Menu> shown;
    std::optional<std::size_t> row;
    const auto ready = [&] {
        const auto panel = locate(QStringLiteral("pryl-menu"));
        shown = menu();
        row.reset();
        for (std::size_t index = 0; shown && index < shown->rows.size(); ++index)
            if (shown->rows[index].id == id && shown->rows[index].enabled)
                row = index;
        return panel && panel->enabled && row;
    };
    const QDeadlineTimer timer(deadline);
    while (!timer.hasExpired() && waitFor(ready, std::chrono::milliseconds(timer.remainingTime()))) {
        const int target = walkPlace(*shown, *row);
        const int before = shown->highlighted;
        // Any arrow puts a cursor that stands nowhere on the first row.
        const int at = before < 0 ? -1 : walkPlace(*shown, static_cast<std::size_t>(before));
        if (at == target) {
            if (!xdotoolKey(QStringLiteral("key"), QStringLiteral("x")))
                break;
            // A menu that was busy for a moment (polling the service) drops the press: once the choice
            // showed nothing within a generous time, the next look presses again.
            const auto chosen = waitFor(
                [&] {
                    const auto now = menu();
                    return !now || !sameContent(*now, *shown);
                },
                std::chrono::seconds(10));
            if (chosen)
                return ::testing::AssertionSuccess();
            continue;
        }
        if (!xdotoolKey(QStringLiteral("key"), at > target ? QStringLiteral("Up") : QStringLiteral("Down")))
            break;
        // A move the menu did not take is made again; one it took late is made good by the next look.
        waitFor(
            [&] {
                const auto now = menu();
                return !now || now->highlighted != before;
            },
            std::chrono::seconds(10));
    }
    keepScreenshot(QStringLiteral("not-chosen-") + id);
    return ::testing::AssertionFailure()
        << "no choice of " << id.toStdString() << " in time; the menu showed " << describe(shown);
}

std::optional<std::uint32_t> PlayerMachine::gameMemory(std::uint32_t address, int size)
{
    const auto question = worldtestbuild::memoryQuestion + QStringLiteral("%1 %2").arg(address).arg(size);
    if (!ask(question))
        return std::nullopt;
    // "memory <address> <size> <value>", or "memory <address> <size> none".
    bool read = false;
    const auto value = answer(question + ' ').mid(question.size() + 1).toUInt(&read);
    return read ? std::optional(value) : std::nullopt;
}

std::optional<std::uint64_t> PlayerMachine::frameShown()
{
    const auto keys = gameKeys();
    return keys ? std::optional(keys->sequence) : std::nullopt;
}

std::optional<std::uint64_t> PlayerMachine::framesDrawn()
{
    const auto& question = worldtestbuild::drawnQuestion;
    if (!ask(question))
        return std::nullopt;
    // "drawn <count>".
    bool read = false;
    const auto count = answer(question + ' ').mid(question.size() + 1).toULongLong(&read);
    return read ? std::optional(count) : std::nullopt;
}

bool PlayerMachine::stopWatching()
{
    const auto& question = worldtestbuild::unwatchQuestion;
    return ask(question) && answer(question + ' ') == question + QStringLiteral(" done");
}

std::optional<std::filesystem::path> PlayerMachine::characterFolder() const
{
    std::error_code error;
    for (const auto& entry :
        std::filesystem::directory_iterator(dataFolder() / "Tellurim" / "GameProfiles", error))
        if (entry.is_directory())
            return entry.path();
    return std::nullopt;
}

QByteArray PlayerMachine::batterySave() const
{
    const auto found = batteryFile(dataFolder());
    QFile file(found ? text(*found) : QString());
    return found && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<std::vector<std::uint8_t>> PlayerMachine::savedImage(const std::string& romSHA1) const
{
    const auto found = batteryFile(dataFolder());
    if (!found)
        return std::nullopt;
    try {
        // The store keeps each game's saves in a folder of their own beside the one found.
        const auto stored = prylruntime::BatterySaveStore(found->parent_path().parent_path()).load(romSHA1);
        return stored ? std::optional(stored->image.bytes()) : std::nullopt;
    } catch (const std::exception&) {
        // Read while the app replaced it.
        return std::nullopt;
    }
}

QImage PlayerMachine::screenshot() const
{
    // Another app's window on the same display may cover it.
    m_display->xdotool({ QStringLiteral("windowraise"), m_window });
    return m_display->screenshot(m_window);
}

void PlayerMachine::keepScreenshot(const QString& what) const
{
    // An app that ended left no window: import would wait for one until its deadline.
    if (!ended())
        keepPicture(screenshot(), what);
}

void PlayerMachine::keepPicture(const QImage& picture, const QString& what) const
{
    const auto folder = qEnvironmentVariable("TELLURIM_TWO_APP_SCREENSHOTS");
    if (!folder.isEmpty())
        picture.save(QStringLiteral("%1/%2-%3.png").arg(folder, text(m_home.filename()), what));
}

std::optional<PlayerMachine::GameKeys> PlayerMachine::gameKeys()
{
    const auto& question = worldtestbuild::keysQuestion;
    if (!ask(question))
        return std::nullopt;
    // "keys <held> <taking> <sequence>", or "keys none".
    const auto fields = answer(question + ' ').split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    return GameKeys { static_cast<std::uint16_t>(fields[1].toUInt()), fields[2] == QLatin1String("1"),
        fields[3].toULongLong() };
}

bool PlayerMachine::xdotoolKey(const QString& action, const QString& key)
{
    return m_display
        ->xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window, action, key })
        .has_value();
}

bool PlayerMachine::holdUntil(const QString& key, const std::function<bool()>& done)
{
    const bool held = xdotoolKey(QStringLiteral("keydown"), key) && waitFor(done);
    return xdotoolKey(QStringLiteral("keyup"), key) && held;
}

PlayerMachine::Press PlayerMachine::pressOnce(const QString& key)
{
    const auto handheld = platform::handheldKeyForKeyboard(QKeySequence::fromString(key)[0].key());
    if (handheld == 0)
        return Press::failed;
    // An app that ended takes no key: every wait below ends with it rather than at its deadline.
    // A key pressed while the app holds the game (a save being admitted) would reach it only by chance.
    if (!waitFor([&] {
            const auto keys = gameKeys();
            return (keys && keys->taking) || ended();
        })
        || ended())
        return Press::failed;
    bool seen = false;
    const auto tookWhile = [&](bool down) {
        return waitFor([&] {
            const auto keys = gameKeys();
            if (!keys)
                return ended();
            const bool held = (keys->held & handheld) != 0;
            seen = seen || held;
            return held == down || !keys->taking;
        });
    };
    const bool pressed = xdotoolKey(QStringLiteral("keydown"), key) && tookWhile(true);
    const bool released = xdotoolKey(QStringLiteral("keyup"), key) && tookWhile(false);
    return !pressed || !released || ended() ? Press::failed : seen ? Press::taken : Press::interrupted;
}

bool PlayerMachine::hold(const QString& key)
{
    for (const QDeadlineTimer timer(deadline); !timer.hasExpired();) {
        const auto press = pressOnce(key);
        if (press != Press::interrupted)
            return press == Press::taken;
    }
    return false;
}

bool PlayerMachine::holdOnce(const QString& key)
{
    return pressOnce(key) != Press::failed;
}

bool PlayerMachine::press(const QString& keys)
{
    return xdotoolKey(QStringLiteral("key"), keys);
}

bool PlayerMachine::type(const QString& text)
{
    return m_display
        ->xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window, QStringLiteral("type"),
            QStringLiteral("--delay"), QStringLiteral("50"), text })
        .has_value();
}

} // namespace quorhost::twoapps
