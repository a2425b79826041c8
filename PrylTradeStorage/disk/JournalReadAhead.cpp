/*
 * Sizes the helper pool from the calling thread's CPU affinity: 4 cores give 3 helpers, 16 give 5,
 * and a failed query gives 0, which leaves all preparing to the caller.
 */
#include "PrylTradeStorage/disk/JournalReadAhead.hpp"

#include <sched.h>

namespace pryltradestorage::journalfiles {

std::size_t readAheadHelpers()
{
    constexpr std::size_t mostHelpers = 5;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 0;
    const auto count = static_cast<std::size_t>(CPU_COUNT(&cores));
    return std::min(count > 0 ? count - 1 : 0, mostHelpers);
}

} // namespace pryltradestorage::journalfiles
