/*
 * Sets up the saves over a core held by reference, which must outlive them, and announces
 * autosaving changes.
 */
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "PrylRuntime/session/SessionClock.hpp"

#include <QTimer>

namespace quorhost {

PlayerSaves::PlayerSaves(const PlayerCore& core, Environment environment, Surroundings surroundings)
    : m_core(core)
    , m_environment(std::move(environment))
    , m_surroundings(std::move(surroundings))
{
}

// Defined here because destroying the watchdog's unique_ptr needs QTimer complete; the header only
// forward-declares it.
PlayerSaves::~PlayerSaves() = default;

void PlayerSaves::setAutosaving(bool value)
{
    if (m_autosaving == value)
        return;
    // Stored before the callback, so a listener reading autosaving() sees the new value.
    m_autosaving = value;
    m_surroundings.autosavingChanged();
}

void PlayerSaves::cancelAutosaveReservation()
{
    if (m_autoSaveReservation)
        m_autoSaveReservation->cancel();
}

double PlayerSaves::uptime() const
{
    return m_environment.uptime ? m_environment.uptime() : prylruntime::systemUptime();
}

} // namespace quorhost
