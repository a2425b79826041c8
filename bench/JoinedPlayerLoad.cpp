// What a joined player's app costs while another player walks in its view: two players on two machines, as
// the two-app tests run them (the service fake, the tests' build of the app on an X display of its own for
// each), both joined on the world cartridge and standing together; then the second walks down and back up
// while the first stands and watches. Measured on the first app over SECONDS_EACH seconds (30) after WARMUP
// seconds (8) of walking: its CPU (utime + stime from /proc/<pid>/stat, in percent of one core), its resident
// memory (VmRSS), its window's size and the frames per second its display drew. Printed as one line:
//   joined-app <cpu percent> <rss KiB> <width>x<height> <frames per second>
// READ_ALOUD ("true" or "false", default "true") is the first player's setting "readAloudEnabled".
// bench/compare-with-mgba-qt --world runs it; it is no test and holds no aim itself.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <QFile>
#include <QThread>

#include <unistd.h>

#include <fstream>
#include <iostream>

namespace quorhost::twoapps {
namespace {

int environmentNumber(const char* name, int fallback)
{
    bool read = false;
    const int value = qEnvironmentVariableIntValue(name, &read);
    return read && value > 0 ? value : fallback;
}

// utime + stime of `pid`, in clock ticks.
long long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's name, which is in parentheses and may hold spaces.
    const auto line = QString::fromLatin1(stat.readAll());
    const auto fields = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    // Fields 14 and 15 of the whole line are the 12th and 13th after the name.
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

long long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const auto& line : QString::fromLatin1(status.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("VmRSS:")))
            return line.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty)
                .section(' ', 0, 0)
                .toLongLong();
    return -1;
}

class JoinedPlayerLoad : public TwoPlayersTest {
protected:
    // Writes the first player's read-aloud setting where his app reads its settings, before it starts.
    void setReadAloud(bool enabled)
    {
        const auto config
            = folder() / players[0].login / "config" / worldtestbuild::ownFolderName / "Tellurim";
        std::filesystem::create_directories(config);
        std::ofstream(config / "Tellurim.conf")
            << "[General]\nreadAloudEnabled=" << (enabled ? "true" : "false") << "\n";
    }

    // The second player walks two steps down and two back up, again and again, for `seconds`; false when
    // the game stopped taking the keys.
    static bool walk(PlayerMachine& walker, int seconds)
    {
        QElapsedTimer walking;
        walking.start();
        while (walking.elapsed() < seconds * 1000LL)
            for (const auto* key : { "Down", "Down", "Up", "Up" })
                if (!walker.hold(QString::fromLatin1(key)))
                    return false;
        return true;
    }
};

TEST_F(JoinedPlayerLoad, WhileAnotherWalksInView)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    setReadAloud(qEnvironmentVariable("READ_ALOUD", QStringLiteral("true")) != QLatin1String("false"));
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    auto& watcher = *players[0].machine;
    auto& walker = *players[1].machine;
    ASSERT_TRUE(toldStanding(players[1].id, 11, 11, south));
    const auto window = watcher.window();
    const auto pid = watcher.processId();
    ASSERT_GT(pid, 0);
    // From here on the first app is asked only for its count of pictures drawn, at both ends: what it does
    // is what it does for a player.
    const auto size = watcher.display().xdotool({ QStringLiteral("getwindowgeometry"), window });
    ASSERT_TRUE(watcher.stopWatching());
    ASSERT_TRUE(walk(walker, environmentNumber("WARMUP", 8))) << walker.errors().toStdString();
    const auto framesBefore = watcher.framesDrawn();
    const auto before = cpuTicks(pid);
    QElapsedTimer measured;
    measured.start();
    const bool walked = walk(walker, environmentNumber("SECONDS_EACH", 30));
    const auto after = cpuTicks(pid);
    const auto framesAfter = watcher.framesDrawn();
    const double seconds = measured.elapsed() / 1000.0;
    const auto rss = residentKiB(pid);
    ASSERT_TRUE(walked) << walker.errors().toStdString();
    ASSERT_TRUE(framesBefore && framesAfter);
    ASSERT_GE(before, 0);
    ASSERT_GE(after, 0);
    const auto geometry
        = size ? size->section(QLatin1String("Geometry: "), 1).section('\n', 0, 0) : QString();
    std::cout
        << "joined-app "
        << QString::number(100.0 * (after - before) / sysconf(_SC_CLK_TCK) / seconds, 'f', 1).toStdString()
        << ' ' << rss << ' ' << (geometry.isEmpty() ? "none" : geometry.toStdString()) << ' '
        << QString::number((*framesAfter - *framesBefore) / seconds, 'f', 1).toStdString() << std::endl;
}

} // namespace
} // namespace quorhost::twoapps
