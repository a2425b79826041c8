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

    RunningWorldCartridge cartridge;
    prylruntime::EmulatorSession* const session = &cartridge.session();
    const std::optional<prylcore::FrameSnapshot>& started = cartridge.started();
};

} // namespace worldcartridgetest
