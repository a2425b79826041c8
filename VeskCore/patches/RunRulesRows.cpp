#include "VeskCore/patches/RunRulesRows.hpp"

#include <mutex>
#include <vector>

namespace veskcore {

namespace {

// The retail cartridges get their rows once the expected instruction words at their hook addresses are
// taken from the cartridges themselves; until then they attach nothing rather than hook unchecked code.
std::mutex addedRunRulesRowsLock;
std::vector<RunRulesRow> addedRunRulesRows;

} // namespace

std::optional<RunRulesRow> runRulesRow(const RomDigest& romSHA1)
{
    std::scoped_lock lock(addedRunRulesRowsLock);
    for (const RunRulesRow& row : addedRunRulesRows) {
        if (row.romSHA1 == romSHA1) {
            return row;
        }
    }
    return std::nullopt;
}

void addRunRulesRow(const RunRulesRow& row)
{
    std::scoped_lock lock(addedRunRulesRowsLock);
    addedRunRulesRows.push_back(row);
}

} // namespace veskcore
