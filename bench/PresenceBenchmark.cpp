/*
 * Times the decoding of a roster frame and the encoding of a position frame, each beside a memcpy
 * of the same text, then times live updates between two sessions. The frame builders run before
 * the timed loops, so only codec or copy work is counted there. In the live part the sender
 * publishes and the watcher's snapshot is polled, while the calling thread keeps turning the Qt
 * event loop. The results are reported without limits.
 */
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "PrylPresenceNetwork/TLSPresenceSession.hpp"
#include "PrylPresenceNetwork/URLSessionPresenceSocket.hpp"
#include "tests/service/FakePresenceService.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>

// The presence wire against plain copying of the same bytes, and a position's trip from one client to
// another through the fake service on 127.0.0.1.
namespace {

using nlohmann::json;
namespace Codec = prylpresence::TLSPresenceCodec;

// The roster entries, the codec calls and both live sessions share this one value, so they all
// speak of the same game.
const std::string benchROM = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";

// 255 entries with every member at its largest, padded with an ignored member to the 512 KiB limit.
std::string fullRoster()
{
    json entries = json::array();
    for (int index = 0; index < 255; ++index) {
        entries.push_back(json { { "o", true }, { "id", "player-" + std::to_string(index) },
            { "rom", benchROM }, { "g", 65535 }, { "m", 65535 }, { "x", -32768 }, { "y", 32767 }, { "f", 4 },
            { "name", std::string(32, 'N') }, { "tn", std::string(12, 'T') },
            { "pt", std::vector<std::string>(6, std::string(12, 'P')) },
            { "pd", std::vector<std::string>(6, std::string(64, '9')) }, { "pr", 3 }, { "gd", 1 },
            { "av", 65535 }, { "aw", true }, { "money", 999999 }, { "nuzlocke", true },
            { "fl", { { "s", 493 }, { "f", 27 }, { "sh", true }, { "fe", true } } } });
    }
    // The size is measured with an empty pad, so the member's name and quotes are already counted.
    // A space takes one byte in JSON, unescaped, so the result lands exactly on the limit: an
    // unpadded frame of 300,000 bytes would get 524,288 - 300,000 = 224,288 spaces. The unpadded
    // frame must not exceed the limit, because the difference becomes a string length.
    json frame { { "t", "peers" }, { "peers", entries }, { "money", 999999 }, { "pad", "" } };
    auto size = frame.dump().size();
    frame["pad"] = std::string(Codec::maximumIncomingBytes - size, ' ');
    return frame.dump();
}

prylpresence::PresencePosition fullPosition()
{
    prylpresence::PresencePosition position;
    position.mapGroup = 3;
    position.mapNum = 1;
    position.x = 100;
    position.y = -20;
    position.facing = 4;
    position.inOverworld = true;
    position.trainerName = std::string(12, 'T');
    position.party.assign(6, std::string(12, 'P'));
    position.partyDetails.assign(6, std::string(64, '9'));
    position.priority = 1;
    position.gender = 1;
    position.avatar = 12;
    position.follower = prylpresence::PresenceFollower { 25, 0, true, false };
    return position;
}

// Everything the session reads from a received roster: its players and its money figure.
void DecodeFullRoster(benchmark::State& state)
{
    auto text = fullRoster();
    for (auto _ : state) {
        auto roster = Codec::roster(text, "me", benchROM);
        benchmark::DoNotOptimize(roster);
    }
    // Both roster benchmarks count the text's size once per iteration, so their bytes per second
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DecodeFullRoster);

void CopyFullRosterBytes(benchmark::State& state)
{
    auto text = fullRoster();
    // Sized in full before the loop: memcpy needs the room, and the allocation stays out of the
    // timing.
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(CopyFullRosterBytes);

void EncodePosition(benchmark::State& state)
{
    auto position = fullPosition();
    for (auto _ : state) {
        auto frame = Codec::position(position, "me", std::string(32, 'N'), benchROM);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(EncodePosition);

void CopyPositionBytes(benchmark::State& state)
{
    // Encoded with the same arguments as in EncodePosition, so the copy moves exactly the bytes
    // that one produces.
    auto text = Codec::position(fullPosition(), "me", std::string(32, 'N'), benchROM);
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyPositionBytes);

// Tests the condition before each turn of the event loop, so one that already holds returns at
// once. With no events pending a turn returns without sleeping, which keeps the wait from adding a
// pause to a timed trip. Gives up with false after 10 seconds.
template <typename Condition> bool spinUntil(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Each iteration: one client publishes a new tile; timed until the other client's roster shows it.
void PositionRoundTrip(benchmark::State& state)
{
    fakeservice::FakePresenceService fake;
    fake.acceptToken("bench-token-sender01", { "sender", "Sender" });
    fake.acceptToken("bench-token-watcher1", { "watcher", "Watcher" });
    auto clock = std::make_shared<prylpresence::SystemPresenceClock>();
    auto makeSession = [&](const std::string& name) {
        return std::make_shared<prylpresence::TLSPresenceSession>(name, std::set<std::string> { benchROM },
            clock, [] { return std::make_shared<prylpresence::URLSessionPresenceSocket>(); });
    };
    auto configuration = [&](const std::string& player, const std::string& token) {
        return prylpresence::PresenceConfiguration(
            fake.origin(), prylnetwork::SpeechTLSPolicy::pinnedSPKI({ fake.pin() }), player, token, 1, "");
    };
    auto sender = makeSession("Sender");
    auto watcher = makeSession("Watcher");
    sender->start(configuration("sender", "bench-token-sender01"), benchROM);
    watcher->start(configuration("watcher", "bench-token-watcher1"), benchROM);
    // Both sessions must be connected before the loop, or the first trip would include connecting.
    if (!spinUntil([&] {
            return sender->snapshot().status == prylpresence::PresenceStatus::connected
                && watcher->snapshot().status == prylpresence::PresenceStatus::connected;
        })) {
        state.SkipWithError("The sessions did not connect to the fake service.");
        return;
    }
    auto position = fullPosition();
    std::vector<double> trips;
    for (auto _ : state) {
        // A new x each time keeps the watcher's previous position from passing as the new one.
        // From 100, the 300 iterations publish 101 to 400; the remainder would turn 29999 into 0,
        // within a signed 16-bit coordinate.
        position.x = (position.x + 1) % 30000;
        auto started = std::chrono::steady_clock::now();
        sender->publish(position);
        bool arrived = spinUntil([&] {
            auto peers = watcher->snapshot().peers;
            // The roster can still be empty before the first position arrives, so that is checked
            // before the first entry is read.
            return !peers.empty() && peers[0].position.x == position.x;
        });
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!arrived) {
            state.SkipWithError("A position never reached the other client.");
            return;
        }
        state.SetIterationTime(seconds);
        trips.push_back(seconds * 1000);
    }
    std::sort(trips.begin(), trips.end());
    // Needs the sorted trips: of 300, index 150 is the upper of the two middle values and index
    // 270 the 90th percentile.
    state.counters["median_ms"] = trips[trips.size() / 2];
    state.counters["p90_ms"] = trips[trips.size() * 9 / 10];
    sender->stop();
    watcher->stop();
}
// Manual time makes the library report the seconds handed to SetIterationTime, and the fixed count
// gives the percentiles their 300 samples.
BENCHMARK(PositionRoundTrip)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    // No figure of its own to keep: only its errors count.
    return {};
}
