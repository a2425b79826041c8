#pragma once

#include "PrylRuntime/session/EmulatorSession.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace sessiontest {

namespace cartridge = veskcore::testcartridge;

inline const prylruntime::Bytes& testROM()
{
    static const prylruntime::Bytes rom = [] {
        std::ifstream file(cartridge::imagePath, std::ios::binary);
        return prylruntime::Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return rom;
}

template <typename Error> std::optional<Error> errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

inline std::uint32_t word(const prylcore::MemorySnapshot& memory, std::uint32_t address)
{
    return memory.read32(address);
}

// A session running the test cartridge, with helpers that wait for the emulator thread.
class SessionTest : public ::testing::Test {
protected:
    using Session = prylruntime::EmulatorSession;

    template <typename T> T run(QCoro::Task<T> task) { return testsupport::runTask(std::move(task)); }

    // Loads the cartridge and returns its identity (no frame has run yet).
    prylruntime::EmulatorCartridgeIdentity load(std::optional<prylruntime::Bytes> save = std::nullopt)
    {
        run(session->load(testROM(), std::move(save)));
        return run(session->cartridgeIdentity());
    }

    // Resumes play and waits until a frame has been captured.
    prylruntime::EmulatorCartridgeIdentity play()
    {
        run(session->resume());
        std::optional<prylruntime::EmulatorCartridgeIdentity> identity;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            identity = run(session->cartridgeIdentity());
            return identity->lastFrameSequence.value_or(0) >= 2;
        }));
        return *identity;
    }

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

    std::unique_ptr<Session> session = std::make_unique<Session>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
};

} // namespace sessiontest
