/*
 * Turns chat channels, regions and message kinds into values from their text, and labels the
 * sender of a line. Region lookups share one table: it is indexed by enum value to get a title and
 * searched row by row for a raw value or a cartridge identity. Text that matches nothing gives
 * nullopt instead of an error, so the caller decides what an unknown value means.
 */
#include "PrylServices/PresenceChat.hpp"

#include <array>
#include <utility>

namespace prylservices {

namespace {

struct RegionRow {
    PresenceChatRegion region;
    std::string_view rawValue;
    std::string_view title;
    std::string_view romID;
};

// Rows stand in the order of the enumerators because rowOf uses the enum value as the index, so a
// region added or moved must change in both places. Titles repeat (kanto and kantoRadical both
// show "Kanto") and so cannot identify a region.
constexpr std::array<RegionRow, 6> chatRegionRows { {
    { PresenceChatRegion::kanto, "kanto", "Kanto", "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc" },
    { PresenceChatRegion::johto, "johto", "Johto", "7acf9d4c14b570a375402cb4dd2619f910a8a45b" },
    { PresenceChatRegion::hoenn, "hoenn", "Hoenn", "f3ae088181bf583e55daf962a92bb46f4f1d07b7" },
    { PresenceChatRegion::kantoRadical, "kanto-radical", "Kanto",
        "964f951a0fdaf209e4ea1344883ef0d557bb3a80" },
    { PresenceChatRegion::johtoRedux, "johto-redux", "Johto", "891496dd316484c2bc99d63abe64b35a13ba34ce" },
    { PresenceChatRegion::hoennInclement, "hoenn-inclement", "Hoenn",
        "207ed266cf2ebd209da0c0076eeda9c828d880f1" },
} };

const RegionRow& rowOf(PresenceChatRegion region)
{
    return chatRegionRows[static_cast<std::size_t>(region)];
}

} // namespace

std::string_view rawValue(PresenceChatChannel channel)
{
    return channel == PresenceChatChannel::local ? "local" : "global";
}

std::optional<PresenceChatChannel> presenceChatChannel(std::string_view rawValue)
{
    if (rawValue == "local")
        return PresenceChatChannel::local;
    if (rawValue == "global")
        return PresenceChatChannel::global;
    return std::nullopt;
}

std::optional<PresenceChatRegion> presenceChatRegion(std::string_view rawValue)
{
    for (const auto& row : chatRegionRows) {
        if (row.rawValue == rawValue)
            return row.region;
    }
    return std::nullopt;
}

std::string_view title(PresenceChatRegion region)
{
    return rowOf(region).title;
}

std::optional<PresenceChatRegion> presenceChatRegionForROM(std::string_view romID)
{
    for (const auto& row : chatRegionRows) {
        if (row.romID == romID)
            return row.region;
    }
    return std::nullopt;
}

std::optional<PresenceChatMessageKind> presenceChatMessageKind(std::string_view rawValue)
{
    if (rawValue == "region_join")
        return PresenceChatMessageKind::regionJoin;
    return std::nullopt;
}

// With no region set but the ROM of the johto row, a global line by "Ash" reads "Ash [Johto]". A
// local line, a system line or an unmatched ROM leaves the bare name.
std::string PresenceChatMessage::senderLabel() const
{
    auto region = displayRegion();
    if (isSystem() || channel != PresenceChatChannel::global || !region)
        return name;
    return name + " [" + std::string(title(*region)) + "]";
}

} // namespace prylservices
