// A cartridge image's way from its file to the first frame and back out, as ratios measured in one run
// (the median of the ratios of pairs of starts made one after the other, in turn; every start is listed):
// - first frame in process, from a game file handed to the player (import into an empty library, open, the
//   first frame handed to the display): for a 32 MiB cartridge against the 512 KiB test cartridge's plus a
//   plain copy of the 32 MiB image with its flush, at most 1.5 expected. The import must have the image
//   stored durably before the game opens, and that copy alone takes about twice the test cartridge's whole
//   start, so the copy is counted on the test cartridge's side: what is left over it is the rest of the
//   start's work on the larger image (mGBA's load checksums the whole image);
// - first frame as a player sees it (from starting the app on the file until it reports its first frame on
//   screen), for a cartridge new to the library and for one already in it: for a 32 MiB cartridge against
//   the 512 KiB test cartridge, at most 1.3 expected;
// - import: the library's import of the 32 MiB cartridge against a plain chunked copy of it with its
//   flush; at most 1.5 is expected;
// - quit: seconds from the quit request after the first frame until the player has stopped its session
//   and is gone; below 0.3 is expected.
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t largeCartridgeBytes = 33'554'432;
constexpr int starts = 11;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The test cartridge padded as the large hacks are: the header and its checksum stay valid.
fs::path largeCartridge(const fs::path& folder)
{
    const fs::path large = folder / "Large.gba";
    fs::copy_file(veskcore::testcartridge::imagePath, large);
    std::ofstream(large, std::ios::binary | std::ios::app)
        << std::string(largeCartridgeBytes - fs::file_size(large), '\xFF');
    return large;
}

struct StartTimes {
    double firstFrame;
    double quit;
};

// Starts a player with an empty data folder on `game`, as the app does for a file given to it.
StartTimes startAndQuit(const fs::path& game)
{
    QTemporaryDir folder;
    auto settings = std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat);
    quorhost::PlayerEnvironment environment { folder.path().toStdString(), settings, {}, {},
        [settings] { return quorhost::appServiceEnvironment(*settings); } };
    auto player = std::make_unique<quorhost::PlayerModel>(std::move(environment));
    testsupport::runTask(player->setSceneActive(true));

    const auto start = Clock::now();
    player->playGameFile(game);
    if (!testsupport::waitUntil(
            [&] {
                player->tick();
                return player->hasFrame();
            },
            std::chrono::seconds(60)))
        throw std::runtime_error("No first frame: " + player->libraryMessage().toStdString());
    const double firstFrame = secondsSince(start);
    // The entry's last use is recorded after the first frame; the quit starts once the library is idle.
    if (!testsupport::waitUntil([&] { return !player->libraryBusy(); }, std::chrono::seconds(60)))
        throw std::runtime_error("The library stayed busy.");

    const auto quit = Clock::now();
    player->requestQuit();
    if (!testsupport::waitUntil([&] { return player->readyToQuit(); }, std::chrono::seconds(60)))
        throw std::runtime_error("The player did not get ready to quit.");
    player.reset();
    return { firstFrame, secondsSince(quit) };
}

// A plain copy: chunked reads and writes, then the flush.
double copyWithFlush(const fs::path& from, const fs::path& to)
{
    const auto start = Clock::now();
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::vector<char> chunk(1 << 20);
    for (ssize_t count; (count = ::read(source, chunk.data(), chunk.size())) > 0;)
        if (::write(target, chunk.data(), static_cast<std::size_t>(count)) != count)
            throw std::runtime_error("The plain copy failed.");
    if (::fsync(target) != 0)
        throw std::runtime_error("The plain copy's flush failed.");
    ::close(target);
    ::close(source);
    return secondsSince(start);
}

// Seconds from starting the app on `game`, with its data under `home`, until it reports its first game frame
// on screen; the app then quits by itself.
double appFirstFrame(const fs::path& game, const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = Clock::now();
    app.start(QString::fromUtf8(TELLURIM_APP_PATH),
        { QStringLiteral("--quit-after-first-frame"), QString::fromStdString(game.string()) });
    std::optional<double> firstFrame;
    QByteArray output;
    while (!firstFrame && app.waitForReadyRead(60'000)) {
        output += app.readAllStandardOutput();
        if (output.contains("First game frame on screen"))
            firstFrame = secondsSince(start);
    }
    if (!app.waitForFinished(60'000) || app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0)
        throw std::runtime_error("The app did not quit after its first frame: " + output.toStdString());
    if (!firstFrame)
        throw std::runtime_error("The app reported no first frame: " + output.toStdString());
    return *firstFrame;
}

double importOnce(const fs::path& game)
{
    QTemporaryDir folder;
    prylruntime::GameLibrary library(fs::path(folder.path().toStdString()) / "Library", { {}, {} });
    const auto start = Clock::now();
    library.importGame(game);
    return secondsSince(start);
}

void CartridgeStart(benchmark::State& state)
{
    QTemporaryDir folder;
    const fs::path small = veskcore::testcartridge::imagePath;
    const fs::path large = largeCartridge(folder.path().toStdString());
    // A home whose library already holds both cartridges.
    QTemporaryDir stored;
    appFirstFrame(small, stored.path());
    appFirstFrame(large, stored.path());
    benchverdict::PairedTimes inProcess, appNew, appStored, importTimes;
    std::vector<double> quits;
    double smallInProcess = 0;
    double inProcessCopy = 0;
    for (auto _ : state) {
        // Each start of the 32 MiB cartridge is paired with the test cartridge's next to it, each import
        // with a plain copy next to it; which of a pair goes first changes from pair to pair, so that
        // neither side always meets what the one before it left (a flush under way, a cold cache).
        const auto inProcessStart = [&](const fs::path& game) {
            const StartTimes times = startAndQuit(game);
            quits.push_back(times.quit);
            return times.firstFrame;
        };
        const auto appStartOnNewHome = [](const fs::path& game) {
            return [&game] {
                QTemporaryDir home;
                return appFirstFrame(game, home.path());
            };
        };
        const auto appStartOnStoredHome
            = [&](const fs::path& game) { return [&] { return appFirstFrame(game, stored.path()); }; };
        const auto plainCopy = [&] {
            const fs::path copy = fs::path(folder.path().toStdString()) / "copy.gba";
            const double seconds = copyWithFlush(large, copy);
            fs::remove(copy);
            return seconds;
        };
        for (int run = 0; run < starts; ++run) {
            inProcess.timePair([&] { return inProcessStart(large); },
                [&] {
                    smallInProcess = inProcessStart(small);
                    inProcessCopy = plainCopy();
                    return smallInProcess + inProcessCopy;
                });
            appNew.timePair(appStartOnNewHome(large), appStartOnNewHome(small));
            appStored.timePair(appStartOnStoredHome(large), appStartOnStoredHome(small));
            importTimes.timePair([&] { return importOnce(large); }, plainCopy);
            std::printf(
                "start %d (ms, test / 32 MiB cartridge, %s first): in process %.0f (plain copy %.0f) / "
                "%.0f; app, new %.0f / %.0f; app, in library %.0f / %.0f; import %.0f, plain copy %.0f\n",
                run + 1, run % 2 == 0 ? "32 MiB" : "test", smallInProcess * 1000, inProcessCopy * 1000,
                inProcess.measured.back() * 1000, appNew.base.back() * 1000, appNew.measured.back() * 1000,
                appStored.base.back() * 1000, appStored.measured.back() * 1000,
                importTimes.measured.back() * 1000, importTimes.base.back() * 1000);
        }
    }
    state.counters["firstFrameSmallAndCopyMs"] = inProcess.medianBase() * 1000;
    state.counters["firstFrameLargeMs"] = inProcess.medianMeasured() * 1000;
    state.counters["firstFrameRatio"] = inProcess.medianRatio();
    state.counters["appNewSmallMs"] = appNew.medianBase() * 1000;
    state.counters["appNewLargeMs"] = appNew.medianMeasured() * 1000;
    state.counters["appNewRatio"] = appNew.medianRatio();
    state.counters["appStoredSmallMs"] = appStored.medianBase() * 1000;
    state.counters["appStoredLargeMs"] = appStored.medianMeasured() * 1000;
    state.counters["appStoredRatio"] = appStored.medianRatio();
    state.counters["importRatio"] = importTimes.medianRatio();
    state.counters["quitSeconds"] = *std::max_element(quits.begin(), quits.end());
}
BENCHMARK(CartridgeStart)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    using benchverdict::Bound;
    using benchverdict::counterLimit;
    return benchverdict::run(argc, argv,
        { counterLimit("first frame in process, 32 MiB / (512 KiB + plain copy of 32 MiB)", "CartridgeStart",
              "firstFrameRatio", Bound::atMost, 1.5),
            counterLimit("first frame, 32 MiB / 512 KiB, the app on a new cartridge", "CartridgeStart",
                "appNewRatio", Bound::atMost, 1.3),
            counterLimit("first frame, 32 MiB / 512 KiB, the app on a stored cartridge", "CartridgeStart",
                "appStoredRatio", Bound::atMost, 1.3),
            counterLimit("import / plain copy", "CartridgeStart", "importRatio", Bound::atMost, 1.5),
            counterLimit("seconds to quit", "CartridgeStart", "quitSeconds", Bound::atMost, 0.3) });
}
