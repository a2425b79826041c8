// The README's world without the retail games, pasted as it stands into one interactive shell on a terminal
// (a pseudo-terminal, with job control) in a checkout of the build, with more typed between its blocks: the
// service fake and both apps start in its background, each app shows its window (the second one only when
// the values the first block set reach it), none is stopped by what is typed in the terminal after it, and
// `kill $(jobs -p)` ends every one of them.

#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorhost::twoapps {
namespace {

// The shell blocks of the README's section `heading`, in order.
std::vector<std::string> shellBlocks(const std::string& heading)
{
    std::ifstream file(TELLURIM_README_PATH);
    const std::string readme { std::istreambuf_iterator<char>(file), {} };
    const auto start = readme.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return {};
    const auto end = readme.find("\n## ", start + 1);
    const std::string section = readme.substr(start, end - start);
    std::vector<std::string> blocks;
    const std::string fence = "\n```\n";
    for (auto open = section.find(fence); open != std::string::npos;) {
        const auto close = section.find(fence, open + fence.size());
        if (close == std::string::npos)
            break;
        blocks.push_back(section.substr(open + fence.size(), close - open - fence.size() + 1));
        open = section.find(fence, close + fence.size());
    }
    return blocks;
}

bool running(const QString& pid)
{
    return ::kill(static_cast<pid_t>(pid.toInt()), 0) == 0;
}

// The state letter /proc gives the process `pid` ('T' while it is stopped), or 0 once it is gone.
char processState(const QString& pid)
{
    std::ifstream file("/proc/" + pid.toStdString() + "/stat");
    const std::string stat { std::istreambuf_iterator<char>(file), {} };
    const auto name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : '\0';
}

// The service profile the process `pid` was started on, as its command line names it.
std::filesystem::path profileOf(const QString& pid)
{
    std::ifstream file("/proc/" + pid.toStdString() + "/cmdline");
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');)
        arguments.push_back(argument);
    const auto option = std::ranges::find(arguments, "--service-profile");
    return option != arguments.end() && std::next(option) != arguments.end() ? *std::next(option) : "";
}

class ReadmeWorldTest : public testsupport::TemporaryFolderTest { };

TEST_F(ReadmeWorldTest, TheWorldSectionRunsPastedIntoOneTerminal)
{
    const auto blocks = shellBlocks("### The world without the retail games");
    // What to build, the fake and the first app, the second app, the ferry's.
    ASSERT_EQ(blocks.size(), 4u) << "the README's world section changed its blocks";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    const auto checkout = folder() / "checkout";
    std::filesystem::create_directories(checkout);
    std::filesystem::create_directory_symlink(TELLURIM_BUILD_PATH, checkout / "build");
    std::filesystem::create_directories(folder() / "home");

    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto* unset : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS" })
        environment.remove(QString::fromLatin1(unset));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString((folder() / "home").string()));
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(folder().string()));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // `script` gives the shell a terminal of its own, whose keyboard is what this test writes.
    QProcess terminal;
    terminal.setProcessEnvironment(environment);
    terminal.setWorkingDirectory(QString::fromStdString(checkout.string()));
    terminal.setProcessChannelMode(QProcess::MergedChannels);
    terminal.start(QStringLiteral("script"),
        { QStringLiteral("-qfec"), QStringLiteral("bash --norc --noprofile -i"),
            QStringLiteral("/dev/null") });
    ASSERT_TRUE(terminal.waitForStarted());
    const auto close = qScopeGuard([&] {
        terminal.kill();
        terminal.waitForFinished();
    });
    QString output;
    // Types `line` and waits for the shell to have run it: its echo of a marker, which the terminal's own
    // echo of the typed command does not show alone.
    int typed = 0;
    const auto type = [&](const std::string& line) {
        const QString marker = QStringLiteral("typed-%1-done").arg(++typed);
        terminal.write(QByteArray::fromStdString(line) + "\necho " + marker.toUtf8() + "\n");
        const QRegularExpression ran(QStringLiteral("(?<!echo )") + marker + QStringLiteral("\n"));
        return waitFor([&] {
            output += QString::fromUtf8(terminal.readAll()).remove(QLatin1Char('\r'));
            return output.contains(ran) || terminal.state() == QProcess::NotRunning;
        });
    };
    const auto stopped = [&] { return output.contains(QStringLiteral("Stopped")); };

    ASSERT_TRUE(type(blocks[1])) << output.toStdString();
    // What a player types next in the same terminal reaches the shell, not the app in its background.
    ASSERT_TRUE(type("jobs")) << output.toStdString();
    ASSERT_TRUE(type(blocks[2])) << output.toStdString();
    ASSERT_TRUE(type("echo \"@jobs $(jobs -p)@\"")) << output.toStdString();
    QStringList pids;
    // One process a line.
    const QRegularExpression listed(QStringLiteral("@jobs ([0-9\\s]+)@"));
    if (const auto found = listed.match(output); found.hasMatch())
        pids = found.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    ASSERT_EQ(pids.size(), 3) << "the fake and two apps; " << output.toStdString();
    for (const auto& app : { pids[1], pids[2] }) {
        EXPECT_TRUE(waitFor([&] {
            const auto shown = display.xdotool(
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), app });
            return (shown && !shown->trimmed().isEmpty()) || !running(app);
        }) && running(app))
            << "app " << app.toStdString() << " showed no window; " << output.toStdString();
        // On the profile the fake wrote, not on one named with the first block's values lost.
        const auto profile = profileOf(app);
        EXPECT_TRUE(profile.is_absolute() && std::filesystem::exists(profile)) << profile;
    }
    // Typed while a command runs in the foreground, a line waits in the terminal until the shell reads it:
    // an app in the background that read it then would be stopped.
    ASSERT_TRUE(type("sleep 3\njobs -l")) << output.toStdString();
    ASSERT_TRUE(type("jobs -l")) << output.toStdString();
    for (const auto& pid : pids)
        EXPECT_NE(processState(pid), 'T') << pid.toStdString() << " was stopped by the terminal";
    EXPECT_FALSE(stopped()) << output.toStdString();

    terminal.write("kill $(jobs -p); wait; rm -rf \"$D\" \"$H\"; exit\n");
    EXPECT_TRUE(waitFor([&] { return terminal.state() == QProcess::NotRunning; }));
    for (const auto& pid : pids)
        EXPECT_FALSE(running(pid)) << pid.toStdString() << " outlived kill $(jobs -p)";
}

} // namespace
} // namespace quorhost::twoapps
