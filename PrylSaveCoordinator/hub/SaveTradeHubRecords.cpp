/*
 * Converts host block cases to raw strings and back. The names are written only in text(), and the
 * reverse lookup compares against it, so the two directions cannot drift apart.
 */
#include "PrylSaveCoordinator/hub/SaveTradeHubRecords.hpp"

#include <array>

namespace prylsavecoordinator {

namespace {

using HostBlock = TradePreparationHostBlockCases::Case;

// A new case must be added here as well as in text(), or fromRawValue will never find it.
constexpr std::array hostBlocks { HostBlock::hostUnavailable, HostBlock::ownerChanged,
    HostBlock::unsupportedGame, HostBlock::flashBusy };

} // namespace

const char* TradePreparationHostBlockCases::text(Case block) noexcept
{
    switch (block) {
    case Case::hostUnavailable:
        return "hostUnavailable";
    case Case::ownerChanged:
        return "ownerChanged";
    case Case::unsupportedGame:
        return "unsupportedGame";
    case Case::flashBusy:
        return "flashBusy";
    }
    return "hostUnavailable";
}

std::optional<TradePreparationHostBlockCases::Case> TradePreparationHostBlockCases::fromRawValue(
    std::string_view rawValue) noexcept
{
    // The match is exact: "flashBusy" finds its case, "FlashBusy" gives none.
    for (const HostBlock block : hostBlocks)
        if (rawValue == text(block))
            return block;
    return std::nullopt;
}

} // namespace prylsavecoordinator
