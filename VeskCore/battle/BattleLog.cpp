/*
 * Formats each line into a fixed buffer and passes it to the process-wide sink, or to standard
 * error while none is set.
 */
#include "VeskCore/battle/BattleLog.hpp"

#include "VeskCore/battle/QuorBattle.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace veskcore::battle {

namespace {

std::atomic<quor_battle_log_sink> lineSink { nullptr };

} // namespace

void battleLogLine(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // Loaded once, so the pointer tested is the pointer called.
    if (const auto sink = lineSink.load())
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

} // namespace veskcore::battle

void quor_battle_set_log(quor_battle_log_sink sink)
{
    veskcore::battle::lineSink = sink;
}
