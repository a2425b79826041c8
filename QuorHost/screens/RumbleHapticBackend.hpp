#pragma once

#include "GameplayPressHaptics.hpp"

namespace platform {
class GamepadRumble;
}

namespace quorhost {

// Press taps as gamepad rumble on a controller opened on the main thread; starting fails while it is
// detached, and a refused tap fails, so the haptics back off.
class RumbleHapticBackend final : public GameplayHapticBackend {
public:
    static constexpr const char* errorDomain = "org.libsdl.SDL";
    static constexpr long controllerDetached = -1;
    static constexpr long tapRefused = -2;

    // The rumble controller of this machine, opened once on the main thread; none without one.
    static std::shared_ptr<platform::GamepadRumble> sharedDevice();

    explicit RumbleHapticBackend(std::shared_ptr<platform::GamepadRumble> device);

    void setHandlers(std::function<void(int)> stopped, std::function<void()> reset) override;
    void start() override;
    std::unique_ptr<GameplayHapticPlayer> makePlayer() override;
    void stop() override;

private:
    std::shared_ptr<platform::GamepadRumble> m_device;
    bool m_started = false;
};

} // namespace quorhost
