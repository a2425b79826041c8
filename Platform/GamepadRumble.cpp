/*
 * Picks one rumbling controller at construction and keeps it open until destruction. The choice is
 * never repeated, so isAvailable stays true after that controller is unplugged, while isAttached
 * asks SDL for its present state.
 */
#include "Platform/GamepadRumble.hpp"

#include <SDL.h>

#include <algorithm>

namespace platform {

GamepadRumble::GamepadRumble()
{
    m_initialised = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_initialised)
        return;
    // Rumble support can only be asked of an open controller, so each candidate is opened, and
    // closed again when it has none. The loop ends at the first match.
    for (int index = 0; index < SDL_NumJoysticks() && !m_controller; ++index) {
        if (!SDL_IsGameController(index))
            continue;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller && SDL_GameControllerHasRumble(controller))
            m_controller = controller;
        else if (controller)
            SDL_GameControllerClose(controller);
    }
}

GamepadRumble::~GamepadRumble()
{
    if (m_controller)
        SDL_GameControllerClose(static_cast<SDL_GameController*>(m_controller));
    if (m_initialised)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool GamepadRumble::isAttached() const
{
    return m_controller && SDL_GameControllerGetAttached(static_cast<SDL_GameController*>(m_controller));
}

bool GamepadRumble::pulse(double lowFrequency, double highFrequency, std::uint32_t milliseconds)
{
    if (!m_controller)
        return false;
    // Clamped first, so the cast cannot overflow: 0.5 gives 32767, and 1.5 gives 65535 just as 1.0
    // does.
    const auto strength
        = [](double level) { return static_cast<Uint16>(std::clamp(level, 0.0, 1.0) * 0xFFFF); };
    return SDL_GameControllerRumble(static_cast<SDL_GameController*>(m_controller), strength(lowFrequency),
               strength(highFrequency), milliseconds)
        == 0;
}

} // namespace platform
