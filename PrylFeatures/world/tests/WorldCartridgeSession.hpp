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

    // Saves through the start menu, answering yes to saving and to overwriting, and gives the flash the game
    // wrote; the session is paused afterwards.
    prylruntime::Bytes saveThroughTheMenu()
    {
        namespace game = veskcore::worldcartridge;
        EXPECT_TRUE(press(prylcore::GBAKeys::start));
        for (int item = 0; item < game::menuSave; ++item)
            EXPECT_TRUE(press(prylcore::GBAKeys::down));
        EXPECT_TRUE(press(prylcore::GBAKeys::a));
        for (const std::uint32_t question :
            { game::function::askSaveAnswer, game::function::overwriteAnswer }) {
            EXPECT_TRUE(frameWhere([&](const prylcore::FrameSnapshot& frame) {
                return frame.memory().read32(game::saveDialogStep) == question;
            }));
            EXPECT_TRUE(press(prylcore::GBAKeys::a));
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return session->pendingBatterySave().has_value(); }))
            << "the game wrote no save";
        run(session->pause());
        const auto battery = session->pendingBatterySave().value();
        run(session->acknowledgeBatterySave(battery.image.digest(), battery.sessionGeneration));
        return battery.image.bytes();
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
