#pragma once

#include <cstdint>
#include <map>

namespace platform {

// SDL2 game controllers as handheld keys: every attached controller is opened, and the held keys of all of
// them are merged. SDL's signal handlers stay off (Qt owns the process's signals). Create and poll on one
// thread; without a usable SDL the input reports nothing held.
class GamepadInput {
public:
    GamepadInput();
    ~GamepadInput();
    GamepadInput(const GamepadInput&) = delete;
    GamepadInput& operator=(const GamepadInput&) = delete;

    // Handles attach and detach events and returns the keys held now, as key register bits.
    std::uint16_t poll();
    bool isAvailable() const { return m_available; }

private:
    bool m_available = false;
    std::map<int, void*> m_controllers; // instance id -> SDL_GameController*
};

} // namespace platform
