#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

namespace prylsavecoordinator {

QCoro::Task<bool> SaveTradeCoordinator::runPreparation(
    std::weak_ptr<SaveTradeCoordinator> weak, std::uint64_t epoch)
{
    const auto hub = weak.lock();
    if (!hub)
        co_return false;
    co_return co_await hub->performPreparation(epoch);
}

QCoro::Task<bool> SaveTradeCoordinator::prepareForPlayback()
{
    const auto self = shared_from_this();
    // The first waiter to wake after a run ended clears its record.
    const auto clear = [this](const QUuid& id) {
        if (m_preparation && m_preparation->id == id)
            m_preparation.reset();
    };
    for (;;) {
        if (m_nuzlockeAcquisitionInProgress)
            co_return false;
        const std::uint64_t started = m_revision;
        if (m_preparation) {
            const Preparation joined = *m_preparation;
            const bool result = co_await *joined.task;
            clear(joined.id);
            if (m_revision != started)
                co_return false;
            // A run of an older revision says nothing about this one: start over.
            if (joined.revision != started)
                continue;
            co_return result;
        }
        // Stored before the first wait, so that every caller from now on joins this run.
        const Preparation run { QUuid::createUuid(), started,
            std::make_shared<QCoro::Task<bool>>(runPreparation(weak_from_this(), started)) };
        m_preparation = run;
        const bool result = co_await *run.task;
        clear(run.id);
        co_return m_revision == started&& result;
    }
}

} // namespace prylsavecoordinator
