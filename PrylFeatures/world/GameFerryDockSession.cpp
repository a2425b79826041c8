#include "PrylFeatures/world/GameFerryDockSession.hpp"

#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylWorld/world/WorldROM.hpp"

#include <algorithm>

namespace prylfeatures {

namespace {

using Descriptor = GameFerryDockSession::Descriptor;

constexpr std::int64_t ticketFrames = 9;
constexpr std::uint32_t emeraldTicketPalette = 0x084AD8F8;
constexpr std::uint32_t ticketPalette = 0x0836D848;

FerryDock dock(std::string id, std::string name, FerryRegion region, std::int64_t mapGroup,
    std::int64_t mapNumber, std::int64_t npcLocalID, std::int64_t npcX, std::int64_t npcY,
    FerryService service)
{
    return { std::move(id), std::move(name), region, mapGroup, mapNumber, npcLocalID, npcX, npcY, service };
}

std::vector<Descriptor> emeraldDocks(FerryService service,
    std::optional<std::pair<std::int64_t, std::int64_t>> ticket, std::optional<std::uint32_t> palette,
    bool emeraldArt)
{
    return {
        { dock("slateport", "Slateport Harbor", FerryRegion::hoenn, 9, 9, 1, 8, 10, service), 45, ticket,
            palette, emeraldArt },
        { dock("lilycove", "Lilycove Harbor", FerryRegion::hoenn, 13, 10, 1, 8, 10, service), 45, ticket,
            palette, emeraldArt },
    };
}

// The harbours of a game, by its cartridge; none for a game without them.
std::vector<Descriptor> docksOf(const std::string& sha1)
{
    using enum FerryRegion;
    using enum FerryService;
    if (sha1 == GameProfile::fireRed().sha1)
        return { { dock("vermilion", "Vermilion Harbor", kanto, 3, 5, 6, 24, 33, retail), 62, std::nullopt,
            std::nullopt, false } };
    if (sha1 == GameProfile::emerald().sha1)
        return emeraldDocks(retail, std::nullopt, std::nullopt, false);
    if (sha1 == GameProfile::liquidCrystal().sha1)
        return { { dock("olivine", "Olivine Harbor", johto, 3, 64, 4, 27, 8, retail), 62, std::nullopt,
            std::nullopt, false } };
    if (sha1 == GameProfile::radicalRed().sha1)
        return { { dock("vermilion", "Vermilion Harbor", kanto, 3, 5, 6, 24, 33, region), 62,
            std::pair { 24, 32 }, 0x08F39A78, false } };
    if (sha1 == GameProfile::redux().sha1)
        return { { dock("olivine", "Olivine Port", johto, 3, 64, 1, 25, 5, region), 62, std::pair { 26, 5 },
            0x082AF788, false } };
    if (sha1 == GameProfile::inclementEmerald().sha1)
        return emeraldDocks(region, std::pair { 7, 11 }, 0x0856F1B8, true);
    return {};
}

bool isRegionFerryGame(const std::string& sha1)
{
    return sha1 == GameProfile::radicalRed().sha1 || sha1 == GameProfile::redux().sha1
        || sha1 == GameProfile::inclementEmerald().sha1;
}

} // namespace

GameFerryDockSession::GameFerryDockSession(GameProfile profile, std::vector<Descriptor> docks)
    : m_profile(std::move(profile))
    , m_docks(std::move(docks))
{
}

std::optional<GameFerryDockSession> GameFerryDockSession::make(
    const GameProfile& profile, FerryDockInteraction interaction)
{
    auto docks = docksOf(profile.sha1);
    if (docks.empty()
        || (interaction != FerryDockInteraction::overlayTicket && isRegionFerryGame(profile.sha1)))
        return std::nullopt;
    return GameFerryDockSession(profile, std::move(docks));
}

FerryTicketPlacement GameFerryDockSession::placement(const Descriptor& descriptor) const
{
    const auto& id = descriptor.dock.id;
    const auto [x, y] = descriptor.ticket.value_or(id == "vermilion" ? std::pair { 24, 32 }
            : id == "olivine"                                        ? std::pair { 26, 8 }
                                                                     : std::pair { 7, 11 });
    const auto defaultPalette
        = m_profile.sha1 == GameProfile::emerald().sha1 ? emeraldTicketPalette : ticketPalette;
    return { descriptor.dock, x, y, 3, descriptor.graphics, descriptor.palette.value_or(defaultPalette) };
}

std::vector<FerryTicketPlacement> GameFerryDockSession::ticketPlacements() const
{
    std::vector<FerryTicketPlacement> placements;
    for (const auto& descriptor : m_docks)
        placements.push_back(placement(descriptor));
    return placements;
}

std::optional<prylworld::PrylSpriteSheet> GameFerryDockSession::ticketArtwork(
    const prylcore::CartridgeImage& rom, const std::string& dockID) const
{
    if (rom.sha1() != romSHA1())
        return std::nullopt;
    const auto row = std::ranges::find_if(
        m_docks, [&](const Descriptor& descriptor) { return descriptor.dock.id == dockID; });
    if (row == m_docks.end())
        return std::nullopt;
    const auto ticket = placement(*row);
    using Run = prylworld::WorldConfiguration::PlayerArt::Run;
    const auto run
        = m_profile.sha1 == GameProfile::emerald().sha1 || row->emeraldArt ? Run::emerald : Run::fireRed;
    const prylworld::WorldROM image { rom.shared() };
    return prylworld::PrylSpriteSheet::load(
        image, m_profile.worldArtConfiguration(), ticket.graphicsID, ticket.basePalette, ticketFrames, run);
}

} // namespace prylfeatures
