/*
 * Loads the area record of the current run and publishes it with a message and a loading flag. A
 * refresh makes its changes through one setter, and the last loaded record stays in place while it
 * runs or after it fails.
 */
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"

namespace quorhost {

void PlayerNuzlockeRun::setAreaTracker(
    std::optional<prylfeatures::NuzlockeServerSnapshot> snapshot, QString message, bool loading)
{
    // Setting the same three values again notifies nobody.
    if (snapshot == m_areaTrackerSnapshot && message == m_areaTrackerMessage
        && loading == m_areaTrackerLoading)
        return;
    m_areaTrackerSnapshot = std::move(snapshot);
    m_areaTrackerMessage = std::move(message);
    m_areaTrackerLoading = loading;
    m_surroundings.areaTrackerChanged();
}

QCoro::Task<> PlayerNuzlockeRun::refreshAreaTracker()
{
    if (m_areaTrackerLoading)
        co_return;
    if (!m_owner) {
        setAreaTracker(m_areaTrackerSnapshot,
            QStringLiteral("Join your Nuzlocke character to view its area record."), false);
        co_return;
    }
    const QPointer<PlayerNuzlockeRun> self(this);
    // Keeps the owner alive during the load and marks which run it was for.
    const std::shared_ptr<QuorNuzlockeOwner> owner = m_owner;
    // Raised before the wait, so a second call meanwhile returns at the top instead of loading
    // twice.
    setAreaTracker(m_areaTrackerSnapshot, m_areaTrackerMessage, true);
    std::optional<prylfeatures::NuzlockeServerSnapshot> loaded;
    try {
        loaded = co_await owner->areaTracker();
    } catch (const std::exception&) {
        // The owner's own error is not shown; the panel offers a retry.
    }
    if (!self)
        co_return;
    // A load for a run that ended or changed meanwhile leaves the record as it is.
    if (m_owner != owner)
        setAreaTracker(m_areaTrackerSnapshot, m_areaTrackerMessage, false);
    else if (loaded)
        setAreaTracker(std::move(loaded), QString(), false);
    else
        setAreaTracker(m_areaTrackerSnapshot,
            QStringLiteral("The area record could not refresh. Reconnect and try again."), false);
}

} // namespace quorhost
