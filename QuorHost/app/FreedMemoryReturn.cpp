/*
 * Tunes the C library's allocator once, then trims its heaps on a repeating timer.
 */
#include "QuorHost/app/FreedMemoryReturn.hpp"

#include <QThreadPool>

#include <malloc.h>

namespace quorhost {

void FreedMemoryReturn::configureHeaps()
{
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, threadHeaps);
    if (!qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, ownMappingBytes);
}

FreedMemoryReturn::FreedMemoryReturn(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(intervalMilliseconds);
    // The timer's thread just queues the trim, so walking the heaps does not hold up its event
    // loop.
    connect(&m_timer, &QTimer::timeout, this,
        [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); });
    m_timer.start();
}

} // namespace quorhost
