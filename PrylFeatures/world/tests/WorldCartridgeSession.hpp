#pragma once

// A test fixture over the world cartridge running from an erased flash, and the keys a player presses.

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFeatures/world/tests/RunningWorldCartridge.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace worldcartridgetest {

class WorldCartridgeSession : public ::testing::Test {
protected:
    template <typename T> T run(QCoro::Task<T> task) { return testsupport::runTask(std::move(task)); }

    std::optional<prylcore::FrameSnapshot> frameWhere(
        const std::function<bool(const prylcore::FrameSnapshot&)>& condition)
    {
        return cartridge.frameWhere(condition);
    }
    std::optional<prylcore::FrameSnapshot> press(prylcore::GBAKeys keys) { return cartridge.press(keys); }

    // The flash the game wrote when saved through its start menu; the session is paused afterwards.
    prylruntime::Bytes saveThroughTheMenu()
    {
        auto saved = cartridge.saveThroughTheMenu();
        EXPECT_TRUE(saved) << "the game wrote no save through its start menu";
        return saved.value_or(prylruntime::Bytes {});
    }

    RunningWorldCartridge cartridge;
    prylruntime::EmulatorSession* const session = &cartridge.session();
    const std::optional<prylcore::FrameSnapshot>& started = cartridge.started();
};

// The running cartridge driven frame by frame under an input reservation, as the app's drivers drive it.
class ReservedWorldCartridge : public WorldCartridgeSession {
protected:
    using ReservedEmulatorSnapshot = prylruntime::ReservedEmulatorSnapshot;

    // Runs `script` under the reservation from the frame of `frame`, guarded by `guards`.
    ReservedEmulatorSnapshot advance(const ReservedEmulatorSnapshot& frame,
        std::vector<prylcore::RAMExpectation> guards, prylcore::KeyScript script)
    {
        return run(session->advanceReservedInput(
            prylruntime::GuardedInputBatch(frame.frameSequence, std::move(guards), std::move(script)),
            reservation));
    }

    // One frame without keys, guarded only by the cartridge's marker.
    ReservedEmulatorSnapshot idleFrame(const ReservedEmulatorSnapshot& frame)
    {
        const std::vector<std::uint8_t> magic { 0x57, 0x52, 0x4C, 0x44 };
        return advance(frame, { prylcore::RAMExpectation(veskcore::worldcartridge::magicAddress, magic) },
            prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys {}, 1) }, 1));
    }

    static prylcore::NativeMemoryCapture capture(const ReservedEmulatorSnapshot& frame)
    {
        return { frame.generation, frame.frameSequence, frame.emulatorFrame, frame.memory, true };
    }

    // Reserves the running game's input and captures its memory.
    ReservedEmulatorSnapshot reserve()
    {
        identity = run(session->cartridgeIdentity());
        reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
        return run(session->captureReservedMemory(reservation));
    }

    prylruntime::EmulatorCartridgeIdentity identity;
    prylruntime::Reservation reservation;
};

} // namespace worldcartridgetest
