#pragma once

// The world cartridge running in an emulator session from an erased flash, and the keys a player presses.

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace worldcartridgetest {

class WorldCartridgeSession : public ::testing::Test {
protected:
    WorldCartridgeSession()
    {
        namespace game = veskcore::worldcartridge;
        run(session->load(worldprofile::cartridgeROM(), prylruntime::Bytes(game::saveSize, 0xFF)));
        run(session->resume());
        started = frameWhere([](const prylcore::FrameSnapshot& frame) {
            return frame.memory().read32(game::magicAddress) == game::magic;
        });
    }

    template <typename T> T run(QCoro::Task<T> task) { return testsupport::runTask(std::move(task)); }

    // Waits for a frame published after this call whose memory satisfies `condition`.
    std::optional<prylcore::FrameSnapshot> frameWhere(
        const std::function<bool(const prylcore::FrameSnapshot&)>& condition)
    {
        std::optional<prylcore::FrameSnapshot> found;
        testsupport::waitUntil([&] {
            auto packet = session->takeLatestFrame();
            if (packet && condition(packet->frame()))
                found = packet->frame();
            return found.has_value();
        });
        return found;
    }

    // Holds `keys` until a frame shows them, releases them and returns the first frame that shows none.
    std::optional<prylcore::FrameSnapshot> press(prylcore::GBAKeys keys)
    {
        const auto keysHeld = [](const prylcore::FrameSnapshot& frame) {
            return frame.memory().read32(veskcore::worldcartridge::keysAddress);
        };
        run(session->setKeys(keys));
        if (!frameWhere([&](const auto& frame) { return keysHeld(frame) == keys.rawValue; }))
            return std::nullopt;
        run(session->setKeys(prylcore::GBAKeys {}));
        return frameWhere([&](const auto& frame) { return keysHeld(frame) == 0; });
    }

    std::unique_ptr<prylruntime::EmulatorSession> session = std::make_unique<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    std::optional<prylcore::FrameSnapshot> started;
};

} // namespace worldcartridgetest
