#include "RumbleHapticBackend.hpp"

#include "Platform/GamepadRumble.hpp"

namespace quorhost {
namespace {

// One sharp tap: full strength on the fast motor, a little of the slow one.
class RumbleTap final : public GameplayHapticPlayer {
public:
    explicit RumbleTap(std::shared_ptr<platform::GamepadRumble> device)
        : m_device(std::move(device))
    {
    }
    void play() override
    {
        if (!m_device->pulse(0.35, 1.0, 30))
            throw HapticError(RumbleHapticBackend::errorDomain, RumbleHapticBackend::tapRefused);
    }

private:
    std::shared_ptr<platform::GamepadRumble> m_device;
};

} // namespace

std::shared_ptr<platform::GamepadRumble> RumbleHapticBackend::sharedDevice()
{
    static const std::shared_ptr<platform::GamepadRumble> device = [] {
        auto opened = std::make_shared<platform::GamepadRumble>();
        return opened->isAvailable() ? opened : nullptr;
    }();
    return device;
}

RumbleHapticBackend::RumbleHapticBackend(std::shared_ptr<platform::GamepadRumble> device)
    : m_device(std::move(device))
{
}

void RumbleHapticBackend::setHandlers(std::function<void(int)>, std::function<void()>)
{
    // A controller has no stop or reset notifications: a detached one makes the next start or tap fail.
}

void RumbleHapticBackend::start()
{
    if (!m_device->isAttached())
        throw HapticError(errorDomain, controllerDetached);
    m_started = true;
}

std::unique_ptr<GameplayHapticPlayer> RumbleHapticBackend::makePlayer()
{
    if (!m_started)
        throw HapticError(HapticError::engineDomain, HapticError::engineNotRunning);
    return std::make_unique<RumbleTap>(m_device);
}

void RumbleHapticBackend::stop()
{
    m_started = false;
}

} // namespace quorhost
