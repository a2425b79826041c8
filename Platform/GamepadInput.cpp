/*
 * Turns the state of all open SDL controllers into one key register word. The constructor starts
 * SDL's controller subsystem, and each poll first drains the event queue to keep the map of open
 * controllers current, then reads their buttons, left stick and triggers and ORs the bits
 * together. Nothing is opened before the first poll, since controllers enter the map only through
 * attach events.
 */
#include "Platform/GamepadInput.hpp"

#include "Platform/KeyboardMap.hpp"

#include <SDL2/SDL.h>

#include <array>
#include <utility>

namespace platform {

namespace {

// Two buttons may share a key, as A and Y both give a; the bits are ORed, so the key stays held
// until both are released.
constexpr std::array<std::pair<SDL_GameControllerButton, std::uint16_t>, 12> buttonMap { {
    { SDL_CONTROLLER_BUTTON_A, HandheldKey::a },
    { SDL_CONTROLLER_BUTTON_B, HandheldKey::b },
    { SDL_CONTROLLER_BUTTON_BACK, HandheldKey::select },
    { SDL_CONTROLLER_BUTTON_START, HandheldKey::start },
    { SDL_CONTROLLER_BUTTON_DPAD_RIGHT, HandheldKey::right },
    { SDL_CONTROLLER_BUTTON_DPAD_LEFT, HandheldKey::left },
    { SDL_CONTROLLER_BUTTON_DPAD_UP, HandheldKey::up },
    { SDL_CONTROLLER_BUTTON_DPAD_DOWN, HandheldKey::down },
    { SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, HandheldKey::r },
    { SDL_CONTROLLER_BUTTON_LEFTSHOULDER, HandheldKey::l },
    { SDL_CONTROLLER_BUTTON_X, HandheldKey::b },
    { SDL_CONTROLLER_BUTTON_Y, HandheldKey::a },
} };

// Half of the stick's travel counts as a direction.
constexpr Sint16 stickThreshold = 16'384;

// Reads the state SDL last updated, so the event loop in poll must run before it for the values to
// be current.
std::uint16_t keysOf(SDL_GameController* controller)
{
    std::uint16_t keys = 0;
    for (const auto& [button, key] : buttonMap)
        if (SDL_GameControllerGetButton(controller, button))
            keys |= key;
    const Sint16 x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    const Sint16 y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    // SDL axes run from -32768 to 32767 with y growing downwards. The comparisons are strict: x =
    // 16384 gives nothing, x = 16385 gives right. A diagonal sets one bit per axis.
    if (x > stickThreshold)
        keys |= HandheldKey::right;
    if (x < -stickThreshold)
        keys |= HandheldKey::left;
    if (y > stickThreshold)
        keys |= HandheldKey::down;
    if (y < -stickThreshold)
        keys |= HandheldKey::up;
    if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > stickThreshold)
        keys |= HandheldKey::r;
    if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > stickThreshold)
        keys |= HandheldKey::l;
    return keys;
}

} // namespace

GamepadInput::GamepadInput()
{
    // SDL reads this hint while it initialises, so it has to be set before the call below.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_available = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

GamepadInput::~GamepadInput()
{
    for (auto& [id, controller] : m_controllers)
        SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
    if (m_available)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::uint16_t GamepadInput::poll()
{
    if (!m_available)
        return 0;
    SDL_Event event;
    // Polling also pumps SDL's device updates; events of other types are taken off the queue and
    // dropped.
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_CONTROLLERDEVICEADDED) {
            // In an attach event `which` is a device index, but in a detach event it is an
            // instance id. The map is therefore keyed by the instance id asked of the opened
            // controller, which is what the detach branch looks up.
            if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
                const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
                m_controllers.emplace(id, controller);
            }
        } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
            auto found = m_controllers.find(event.cdevice.which);
            if (found != m_controllers.end()) {
                SDL_GameControllerClose(static_cast<SDL_GameController*>(found->second));
                m_controllers.erase(found);
            }
        }
    }
    std::uint16_t keys = 0;
    for (const auto& [id, controller] : m_controllers)
        keys |= keysOf(static_cast<SDL_GameController*>(controller));
    return keys;
}

} // namespace platform
