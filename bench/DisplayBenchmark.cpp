// The display's cost per frame as a share of one 60 Hz frame (16.7 ms): taking a packet with an overlay of
// other players, handing it to the display (copy, submission, counters), and drawing the window at 4x the
// handheld's picture (960 x 640) through the scene graph, read back into memory. Qt's software renderer
// (the offscreen platform's) draws; the read-back makes this an upper bound. At most 0.10 is expected.
#include "QuorHost/display/GameDisplay.hpp"
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"

#include "PrylCore/tests/Snapshots.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <chrono>
#include <deque>

namespace {

constexpr double frameSeconds = 1.0 / 60;

prylcore::PresentationPacket packetWithOverlay(std::uint64_t sequence)
{
    std::vector<std::uint8_t> picture(prylcore::FrameSnapshot::byteCount);
    for (std::size_t index = 0; index < picture.size(); ++index)
        picture[index] = static_cast<std::uint8_t>(index * 7 + sequence);
    std::vector<std::uint8_t> overlay(prylcore::FrameSnapshot::byteCount, 0);
    for (std::size_t pixel = 0; pixel < overlay.size() / 4; pixel += 5)
        overlay[pixel * 4 + 3] = 0xC0;
    return prylcore::PresentationPacket(
        prylcore::FrameSnapshot(1, sequence, static_cast<std::uint32_t>(sequence), std::move(picture),
            prylcoretests::blankSnapshot(), std::nullopt, std::nullopt, std::nullopt),
        std::move(overlay));
}

void DisplayFrameCost(benchmark::State& state)
{
    QTemporaryDir folder;
    auto settings = std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat);
    quorhost::PlayerEnvironment environment { folder.path().toStdString(), settings, {}, {},
        [settings] { return quorhost::appServiceEnvironment(*settings); } };
    quorhost::PlayerModel player(std::move(environment));
    QQuickWindow window;
    window.resize(960, 640);
    quorhost::GameDisplay display(window.contentItem());
    display.setSize(QSizeF(960, 640));
    display.setPlayer(&player);
    window.show();

    std::deque<prylcore::PresentationPacket> waiting;
    for (std::uint64_t sequence = 1; sequence <= 64; ++sequence)
        waiting.push_back(packetWithOverlay(sequence));
    std::uint64_t next = 65;
    double seconds = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        prylcore::PresentationPacket packet = std::move(waiting.front());
        waiting.pop_front();
        player.displayFrames().setPresentationPacket(std::move(packet));
        display.draw();
        QImage drawn = window.grabWindow();
        benchmark::DoNotOptimize(drawn);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        state.PauseTiming();
        waiting.push_back(packetWithOverlay(next++));
        state.ResumeTiming();
    }
    const double perFrame = seconds / static_cast<double>(frames);
    state.counters["millisecondsPerFrame"] = perFrame * 1000;
    state.counters["ratio"] = perFrame / frameSeconds;
}
BENCHMARK(DisplayFrameCost)->Iterations(600)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return benchverdict::run(argc, argv,
        { benchverdict::counterLimit("display's cost per frame, in 60 Hz frames", "DisplayFrameCost", "ratio",
            benchverdict::Bound::atMost, 0.10) });
}
