/*
 * Finds a cartridge's policy row by ROM SHA-1, first among fixed rows, then among rows added at
 * run time, and returns a copy. Only the added rows can change, so only they need the lock.
 */
#include "PrylRuntime/session/policies/CartridgePolicyRows.hpp"

#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <mutex>
#include <vector>

namespace prylruntime {
namespace {

// The flags the built-in games share; those particular to one game are set by the caller.
CartridgePolicyRow hackRow(const GameSaveProfile& game)
{
    CartridgePolicyRow row;
    row.romSHA1 = game.romSHA1();
    row.legendary = true;
    row.gen4 = true;
    row.difficulty = true;
    row.dex = true;
    row.nuzlockeRandomizer = true;
    return row;
}

std::vector<CartridgePolicyRow> builtInRows()
{
    auto redux = hackRow(GameSaveProfile::redux());
    redux.reduxGeography = true;
    auto radicalRed = hackRow(GameSaveProfile::radicalRed());
    radicalRed.radicalRed = true;
    return { hackRow(GameSaveProfile::inclementEmerald()), std::move(redux), std::move(radicalRed) };
}

std::mutex addedRowsLock;
std::vector<CartridgePolicyRow> addedRows;

} // namespace

std::optional<CartridgePolicyRow> cartridgePolicyRow(std::string_view romSHA1)
{
    // Built on the first lookup and constant afterwards.
    static const std::vector<CartridgePolicyRow> builtIn = builtInRows();
    for (const auto& row : builtIn) {
        if (row.romSHA1 == romSHA1)
            return row;
    }
    std::scoped_lock lock(addedRowsLock);
    for (const auto& row : addedRows) {
        if (row.romSHA1 == romSHA1)
            return row;
    }
    return std::nullopt;
}

void addCartridgePolicyRow(CartridgePolicyRow row)
{
    // An added row cannot replace an earlier one: for an equal SHA-1 the built-in row, or the one
    // added first, is found.
    std::scoped_lock lock(addedRowsLock);
    addedRows.push_back(std::move(row));
}

} // namespace prylruntime
