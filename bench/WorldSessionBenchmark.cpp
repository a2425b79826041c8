// The per-frame world work of a presented frame of the running world cartridge with 32 remote players in
// the room: the world session samples the frame and the render session proves the saved game against the
// frame's memory and draws the overlay. Against one bridge frame of the cartridge on the same save, in turns
// taken in alternation, and their ratio.
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFeatures/world/GameWorldRenderSession.hpp"
#include "PrylFeatures/world/GameWorldSession.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"

#include "VeskCore/VeskCore.h"
#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoreApplication>

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace game = veskcore::worldcartridge;
using prylfeatures::GameWorldRenderSession;

constexpr std::size_t players = 32;
constexpr double frameSeconds = 1.0 / 60.0;

// A presented frame of the running cartridge, with the capture of the frame before it.
struct CapturedFrame {
    prylcore::FrameSnapshot frame;

    // The same frame presented `later` frames on, so that each render takes a new one.
    prylcore::FrameSnapshot presented(std::uint64_t later) const
    {
        const auto sequence = frame.sequence() + later;
        const auto emulatorFrame = static_cast<std::uint32_t>(frame.emulatorFrame() + later);
        return prylcore::FrameSnapshot(frame.generation(), sequence, emulatorFrame, frame.rgbx(),
            frame.memory(), frame.occlusion(),
            prylcore::NativeMemoryCapture { frame.generation(), sequence - 1, emulatorFrame - 1,
                frame.previousNativeMemory()->memory, true },
            std::nullopt);
    }
};

// Players around the local one on the cartridge's map, facing every way.
std::vector<prylworld::RemotePlayer> room()
{
    std::vector<prylworld::RemotePlayer> crowd;
    for (std::size_t i = 0; i < players; ++i) {
        prylworld::PrylPresence presence;
        presence.mapGroup = game::mapGroup;
        presence.mapNum = game::mapNum;
        presence.x = static_cast<std::int64_t>(i % 8) + game::objectCoordinateOffset;
        presence.y = static_cast<std::int64_t>(i / 8) * 2 + game::objectCoordinateOffset;
        presence.facing = static_cast<std::int64_t>(2 + i % 3);
        presence.inOverworld = true;
        presence.gender = static_cast<std::int64_t>(i % 2);
        const auto id = "p" + std::to_string(i);
        crowd.emplace_back(id, "P" + std::to_string(i), presence, false, std::nullopt);
    }
    return crowd;
}

// What the overlay is asked to draw: the room, over the world cartridge's own saved game.
GameWorldRenderSession::RenderRequest roomRequest()
{
    GameWorldRenderSession::RenderRequest request;
    request.players = room();
    request.savedGameLineage = std::string(game::lineage);
    request.at = 10.0;
    return request;
}

// A save the cartridge continues in the overworld, of its own trainer: without one it stays in a new game's
// introduction, where no player is drawn.
prylruntime::Bytes ownSave()
{
    const std::uint8_t trainer[] { 0x39, 0x30, 0x31, 0xD4 }; // game::trainerId in memory order
    return quorhosttests::worldCartridgeSave(1,
        static_cast<std::size_t>(prylfeatures::GameProfile::fireRed().saveFormat.trainerIdOffset), trainer);
}

const CapturedFrame& captured()
{
    static const CapturedFrame shared = [] {
        prylruntime::EmulatorSession session(
            false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
        testsupport::runTask(session.load(worldprofile::cartridgeROM(), ownSave()));
        testsupport::runTask(session.resume());
        // Not every early frame is one the overlay may be drawn over: the frame taken is one a render
        // session draws.
        const auto render = GameWorldRenderSession::build(worldprofile::cartridgeROM(), 0x5EED);
        if (!render)
            throw std::runtime_error("the world cartridge has no render session");
        auto request = roomRequest();
        std::optional<prylcore::FrameSnapshot> found;
        testsupport::waitUntil([&] {
            auto packet = session.takeLatestFrame();
            // Both the frame and the one before it show the player on the map.
            if (packet && packet->frame().previousNativeMemory() && packet->frame().occlusionValid()
                && packet->frame().memory().read32(game::magicAddress) == game::magic
                && packet->frame().previousNativeMemory()->memory.read32(game::magicAddress) == game::magic
                && render->render(packet->frame(), request))
                found = packet->frame();
            request.at += frameSeconds;
            return found.has_value();
        });
        if (!found)
            throw std::runtime_error("the world cartridge gave no frame");
        return CapturedFrame { *found };
    }();
    return shared;
}

// Frames' world work and bridge frames of the same game, on its own save, in alternation, a turn of frames
// each: the median of the pairs' ratios of their times.
void WorldWorkAgainstFrame(benchmark::State& state)
{
    constexpr int framesPerTurn = 60;
    constexpr int pairs = 25;
    const auto world = prylfeatures::GameWorldSession::build(worldprofile::cartridgeROM());
    const auto render = GameWorldRenderSession::build(worldprofile::cartridgeROM(), 0x5EED);
    if (!world || !render) {
        state.SkipWithError("the world cartridge has no world or render session");
        return;
    }
    const auto& rom = worldprofile::cartridgeROM();
    const prylruntime::Bytes save = ownSave();
    VeskCore* core = vesk_core_create();
    if (!core || vesk_core_load(core, rom.data(), rom.size(), save.data(), save.size()) != VESK_RESULT_OK) {
        state.SkipWithError("the bridge does not load the world cartridge");
        vesk_core_destroy(&core);
        return;
    }
    auto request = roomRequest();
    std::uint64_t later = 0;
    bool drawn = true;
    const auto worldWork = [&] {
        return benchverdict::secondsOf([&] {
            for (int frame = 0; frame < framesPerTurn; ++frame) {
                const auto presented = captured().presented(++later);
                benchmark::DoNotOptimize(world->observe(presented));
                const auto picture = render->render(presented, request);
                drawn = drawn && picture;
                benchmark::DoNotOptimize(picture);
                request.at += frameSeconds;
            }
        });
    };
    const auto bridgeFrames = [&] {
        return benchverdict::secondsOf([&] {
            for (int frame = 0; frame < framesPerTurn; ++frame)
                vesk_core_run_frame(core);
        });
    };
    // The frame the world work takes is captured before anything is timed.
    captured();
    for (auto _ : state) {
        const auto times = benchverdict::timeInPairs(pairs, worldWork, bridgeFrames);
        if (!drawn) {
            state.SkipWithError("a frame was not drawn");
            break;
        }
        benchverdict::countPairs(state, "ratio", times);
    }
    vesk_core_destroy(&core);
}

} // namespace

BENCHMARK(WorldWorkAgainstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return benchverdict::run(argc, argv,
        { benchverdict::counterLimit("time of one frame's world work with " + std::to_string(players)
                + " players / time of one bridge frame, median of the pairs",
            "WorldWorkAgainstFrame", "ratio", benchverdict::Bound::atMost, 0.3) });
}
