/*
 * Turns the game's geography counters into timed notices. Each observed frame first expires the
 * old notice, then may start one status poll; the reply is compared with the highest counts seen
 * so far, and a rise can raise a notice. The frame clock passed in as `now` drives both the poll
 * spacing and the expiry.
 */
#include "QuorHost/ferry/GeographyNotices.hpp"

namespace quorhost {

GeographyNotices::GeographyNotices(
    StatusSource status, std::function<std::uint64_t()> lifecycle, std::function<void()> changed)
    : m_status(std::move(status))
    , m_lifecycle(std::move(lifecycle))
    , m_changed(std::move(changed))
{
}

void GeographyNotices::show(std::optional<std::string> notice)
{
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    if (m_changed)
        m_changed();
}

void GeographyNotices::observe(std::uint64_t sampleGeneration, bool eligible, double now)
{
    // Expiry comes before the eligibility test, so a notice still disappears while polling is not
    // allowed.
    if (m_notice && now >= m_until)
        show(std::nullopt);
    if (!eligible || now < m_pollAt || m_polling)
        return;
    m_pollAt = now + pollInterval;
    m_polling = true;
    poll(m_lifecycle(), sampleGeneration, now);
}

QCoro::Task<> GeographyNotices::poll(std::uint64_t lifecycle, std::uint64_t sampleGeneration, double now)
{
    const std::weak_ptr<void> alive = m_lifetime;
    std::optional<Status> status;
    try {
        status = co_await m_status();
    } catch (const std::exception&) {
        // A status that cannot be read shows nothing and changes no counter.
    }
    if (alive.expired())
        co_return;
    m_polling = false;
    if (!status || m_lifecycle() != lifecycle || status->generation != sampleGeneration
        || status->phase != Status::Phase::active)
        co_return;
    // Counters belong to one generation; a new one restarts the comparison from zero.
    if (status->generation != m_generation) {
        m_generation = status->generation;
        m_blockedCount = 0;
        m_bagFullCount = 0;
    }
    // A full bag wins over a blocked warp: shown at 10, it holds until 18, and a block polled at
    // 12 is only counted.
    if (status->silverWingBagFull > m_bagFullCount) {
        m_bagFullCount = status->silverWingBagFull;
        m_until = now + shownFor;
        show(bagFullText);
    } else if (status->blockedLookups > m_blockedCount) {
        m_blockedCount = status->blockedLookups;
        // A blocked warp while another notice shows is counted, not shown.
        if (status->transition != silentTransition && now >= m_until) {
            m_until = now + shownFor;
            show(blockedText);
        }
    }
}

} // namespace quorhost
