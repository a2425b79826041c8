// The README's world without the retail games, pasted as it stands into one shell in a checkout of the
// build: the service fake and both apps start in its background, each app shows its window (the second one
// only when the values the first block set reach it), and `kill $(jobs -p)` ends every one of them.

#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QProcessEnvironment>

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
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(QString::fromStdString(checkout.string()));
    shell.start(QStringLiteral("bash"), { QStringLiteral("-s") });
    ASSERT_TRUE(shell.waitForStarted());
    const auto close = qScopeGuard([&] {
        shell.kill();
        shell.waitForFinished();
    });
    shell.write(QByteArray::fromStdString(blocks[1] + blocks[2]) + "echo jobs $(jobs -p)\n");

    // The fake writes to the same output, so the line is looked for among all the shell wrote.
    QString output;
    QStringList pids;
    ASSERT_TRUE(waitFor([&] {
        output += QString::fromUtf8(shell.readAllStandardOutput());
        for (const auto& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("jobs ")) && output.contains(line + QLatin1Char('\n')))
                pids = line.mid(5).split(QLatin1Char(' '));
        return !pids.isEmpty() || shell.state() == QProcess::NotRunning;
    })) << output.toStdString()
        << shell.readAllStandardError().toStdString();
    ASSERT_EQ(pids.size(), 3) << "the fake and two apps; " << shell.readAllStandardError().toStdString();
    for (const auto& app : { pids[1], pids[2] }) {
        EXPECT_TRUE(waitFor([&] {
            const auto shown = display.xdotool(
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), app });
            return (shown && !shown->trimmed().isEmpty()) || !running(app);
        }) && running(app))
            << "app " << app.toStdString() << " showed no window; "
            << shell.readAllStandardError().toStdString();
        // On the profile the fake wrote, not on one named with the first block's values lost.
        const auto profile = profileOf(app);
        EXPECT_TRUE(profile.is_absolute() && std::filesystem::exists(profile)) << profile;
    }

    shell.write("kill $(jobs -p); wait; rm -rf \"$D\" \"$H\"; exit\n");
    EXPECT_TRUE(waitFor([&] { return shell.state() == QProcess::NotRunning; }));
    for (const auto& pid : pids)
        EXPECT_FALSE(running(pid)) << pid.toStdString() << " outlived kill $(jobs -p)";
}

} // namespace
} // namespace quorhost::twoapps
