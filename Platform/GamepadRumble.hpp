#pragma once

#include <cstdint>

namespace platform {

// The first attached SDL2 game controller that has rumble motors, for short taps. Create it on the thread
// that owns SDL; `pulse` and `isAttached` may run on any thread (SDL locks its controllers itself). Without
// such a controller `isAvailable` is false and taps fail.
class GamepadRumble {
public:
    GamepadRumble();
    ~GamepadRumble();
    GamepadRumble(const GamepadRumble&) = delete;
    GamepadRumble& operator=(const GamepadRumble&) = delete;

    bool isAvailable() const { return m_controller != nullptr; }
    bool isAttached() const;
    // One pulse of the two motors (0 to 1 each) for the given time; false when the controller refused it.
    bool pulse(double lowFrequency, double highFrequency, std::uint32_t milliseconds);

private:
    bool m_initialised = false;
    void* m_controller = nullptr; // SDL_GameController*
};

} // namespace platform
