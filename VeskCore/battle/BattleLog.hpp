#pragma once

namespace veskcore::battle {

// One line of the battle pair's report (without its newline), printf-style, cut at 511 bytes: to the sink
// its host set, else to standard error.
[[gnu::format(printf, 1, 2)]] void battleLogLine(const char* format, ...);

} // namespace veskcore::battle
