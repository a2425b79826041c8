// A cartridge image's way from its file to the first frame and back out, as ratios measured in one run
// (the median of a few starts each):
// - first frame: from a game file handed to the player (import into an empty library, open, the first
//   frame handed to the display) for a 32 MiB cartridge against the 512 KiB test cartridge; at most 1.3
//   is expected;
// - import: the library's import of the 32 MiB cartridge against a plain chunked copy of it with its
//   flush; at most 1.5 is expected;
// - quit: seconds from the quit request after the first frame until the player has stopped its session
//   and is gone; below 0.3 is expected.
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t largeCartridgeBytes = 33'554'432;
constexpr int starts = 5;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    const fs::path large = largeCartridge(folder.path().toStdString());
    for (auto _ : state) {
        std::vector<double> smallFrames, largeFrames, quits, imports, copies;
        for (int run = 0; run < starts; ++run) {
            const StartTimes small = startAndQuit(veskcore::testcartridge::imagePath);
            const StartTimes big = startAndQuit(large);
            smallFrames.push_back(small.firstFrame);
            largeFrames.push_back(big.firstFrame);
            quits.push_back(small.quit);
            quits.push_back(big.quit);
            imports.push_back(importOnce(large));
            const fs::path copy = fs::path(folder.path().toStdString()) / "copy.gba";
            copies.push_back(copyWithFlush(large, copy));
            fs::remove(copy);
        }
        state.counters["firstFrameSmallMs"] = median(smallFrames) * 1000;
        state.counters["firstFrameLargeMs"] = median(largeFrames) * 1000;
        state.counters["firstFrameRatio"] = median(largeFrames) / median(smallFrames);
        state.counters["importRatio"] = median(imports) / median(copies);
        state.counters["quitSeconds"] = *std::max_element(quits.begin(), quits.end());
    }
}
BENCHMARK(CartridgeStart)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
