#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"
#include "tests/support/RunTask.hpp"

#include <QDeadlineTimer>
#include <QFile>

namespace quorhost::twoapps {

namespace {

QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Reads `process`'s standard output until it holds a line; the line, or empty when none came in time.
QString firstLine(QProcess& process)
{
    QByteArray output;
    const QDeadlineTimer timer(deadline);
    while (!output.contains('\n') && !timer.hasExpired()
        && process.waitForReadyRead(static_cast<int>(std::min<qint64>(timer.remainingTime(), 1'000))))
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

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}

} // namespace

VirtualDisplay::VirtualDisplay()
{
    // Xvfb picks a free display number and writes it to its standard output.
    m_server.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    const QString number = firstLine(m_server);
    if (!number.isEmpty())
        m_name = QStringLiteral(":") + number;
}

VirtualDisplay::~VirtualDisplay()
{
    end(m_server);
}

QImage VirtualDisplay::screenshot() const
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    const auto png = outputOf(QStringLiteral("import"),
        { QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-") }, environment);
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
{
    m_bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    const QString address = firstLine(m_bus);
    if (address.isEmpty())
        return;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("HOME"), text(folder));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), text(folder));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), text(folder));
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

ServiceFakeProcess::ServiceFakeProcess(const std::filesystem::path& folder)
{
    const auto profile = folder / "service-profile.json";
    m_process.start(TELLURIM_SERVICE_FAKE_PATH,
        { QStringLiteral("--data"), text(folder / "service"), QStringLiteral("--stand-in"),
            QString::fromStdString(worldtestbuild::region.rawValue()),
            QString::fromStdString(worldprofile::romSHA1()), text(profile) });
    testsupport::waitUntil(
        [&] { return QFile(text(profile)).size() > 0 || m_process.state() == QProcess::NotRunning; },
        deadline);
    if (QFile(text(profile)).size() > 0)
        m_profile = profile;
}

ServiceFakeProcess::~ServiceFakeProcess()
{
    end(m_process);
}

PlayerMachine::PlayerMachine(const std::filesystem::path& home, const std::filesystem::path& service)
    : m_home(home)
    , m_secrets(home / "keyring")
{
    std::filesystem::create_directories(home / "keyring");
    if (m_display.name().isEmpty() || m_secrets.busAddress().isEmpty())
        return;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), m_display.name());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_secrets.busAddress());
    environment.insert(QStringLiteral("HOME"), text(home));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), text(dataFolder()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), text(home / "config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), text(home / "keyring"));
    m_app.setProcessEnvironment(environment);
    m_app.start(TELLURIM_WORLD_TEST_APP_PATH, { QStringLiteral("--service-profile"), text(service) });
    testsupport::waitUntil(
        [&] {
            const auto found = m_display.xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), QStringLiteral(".") });
            if (found && !found->isEmpty())
                m_window = found->split('\n').first();
            return !m_window.isEmpty() || m_app.state() == QProcess::NotRunning;
        },
        deadline);
}

PlayerMachine::~PlayerMachine()
{
    end(m_app);
}

bool PlayerMachine::press(const QStringList& keys)
{
    return m_display
        .xdotool(QStringList { QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window,
                     QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100") }
            + keys)
        .has_value();
}

bool PlayerMachine::type(const QString& text)
{
    return m_display
        .xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window, QStringLiteral("type"),
            QStringLiteral("--delay"), QStringLiteral("50"), text })
        .has_value();
}

} // namespace quorhost::twoapps
