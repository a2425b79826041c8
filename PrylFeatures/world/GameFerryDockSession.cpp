/*
 * Picks a cartridge's harbour table by its SHA-1 and turns the rows into ticket figures: a tile,
 * object graphics, a palette and, on request, the sprite sheet. Tables registered through standIn
 * live in one process-wide registry and are looked up before the built-in ones. make tests
 * hasHarbours before it calls docksOf, and that order matters because docksOf ends in a fallback
 * table rather than a refusal. A session keeps its own rows, and both ticketPlacements and
 * ticketArtwork resolve them through placement, so the figure drawn matches the position reported.
 */
#include "PrylFeatures/world/GameFerryDockSession.hpp"

#include "PrylCore/StandInRegistry.hpp"
#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"
#include "PrylWorld/world/WorldROM.hpp"

#include <algorithm>

namespace prylfeatures {

namespace {

using Descriptor = GameFerryDockSession::Descriptor;

constexpr std::int64_t ticketFrames = 9;
// Used for rows that name no palette of their own. Both values are addresses in the cartridge's
// mapped range, which starts at 0x08000000.
constexpr std::uint32_t emeraldTicketPalette = 0x084AD8F8;
constexpr std::uint32_t ticketPalette = 0x0836D848;

// Both services share the same two harbours and attendant graphics. The retail rows carry the
// conditions that close a harbour at the attendant, while the region rows carry the settings of
// the ticket figure.
std::vector<Descriptor> emeraldDocks(FerryService service)
{
    const bool hack = service == FerryService::region;
    Descriptor slateport { .dock
        = { "slateport", "Slateport Harbor", FerryRegion::hoenn, 9, 9, 1, 8, 10, service },
        .graphics = 45 };
    Descriptor lilycove { .dock
        = { "lilycove", "Lilycove Harbor", FerryRegion::hoenn, 13, 10, 1, 8, 10, service },
        .graphics = 45 };
    if (!hack) {
        slateport.hideFlag = 0x389;
        slateport.excludedScene = Descriptor::Scene { 0x14DC, 1 };
        lilycove.hideFlag = 0x38C;
        return { slateport, lilycove };
    }
    // The loop goes over pointers so that it changes the two locals themselves; a braced list of
    // the rows would hold copies.
    for (auto* row : { &slateport, &lilycove }) {
        row->ticket = { 7, 11 };
        row->palette = 0x0856F1B8;
        row->emeraldArt = true;
        row->radius = 2;
    }
    return { slateport, lilycove };
}

// The registry is built on the first call, so it exists however early standIn is used.
prylcore::StandInRegistry<std::vector<Descriptor>>& standInDocks()
{
    static prylcore::StandInRegistry<std::vector<Descriptor>> registered;
    return registered;
}

// The harbours of a game, by its cartridge.
std::vector<Descriptor> docksOf(const std::string& sha1)
{
    using enum FerryRegion;
    using enum FerryService;
    if (auto standIn = standInDocks().find(sha1))
        return std::move(*standIn);
    // The two hacks with a harbour of their own are told apart by hash first; what remains of the
    // set, Inclement Emerald, uses Emerald's two harbours with the region service.
    if (GameFerryDockSession::regionFerryROMs().contains(sha1)) {
        if (sha1 == GameProfile::radicalRed().sha1)
            return { { .dock = { "vermilion", "Vermilion Harbor", kanto, 3, 5, 6, 24, 33, region },
                .graphics = 62,
                .ticket = std::pair { 24, 32 },
                .palette = 0x08F39A78,
                .radius = 2 } };
        if (sha1 == GameProfile::redux().sha1)
            return { { .dock = { "olivine", "Olivine Port", johto, 3, 64, 1, 25, 5, region },
                .graphics = 62,
                .ticket = std::pair { 26, 5 },
                .palette = 0x082AF788,
                .radius = 2 } };
        return emeraldDocks(region);
    }
    if (sha1 == GameProfile::fireRed().sha1)
        return { { .dock = { "vermilion", "Vermilion Harbor", kanto, 3, 5, 6, 24, 33, retail },
            .graphics = 62 } };
    if (sha1 == GameProfile::liquidCrystal().sha1)
        return { { .dock = { "olivine", "Olivine Harbor", johto, 3, 64, 4, 27, 8, retail },
            .graphics = 62,
            // The game's expanded flags 0x155D (bit 0x20) and 0x155E (bit 0x40): the harbour is open while
            // the first is set and the second clear.
            .expectedRAMFlags = RAMByteCheck {
                GameProfile::observed("LC expanded ferry flags 0x155D/E", 0x0203D28B), 0x60, 0x20 } } };
    // Reached by retail Emerald, but also by a hash that has no harbours at all, so a caller has
    // to check hasHarbours beforehand.
    return emeraldDocks(retail);
}

} // namespace

const std::set<std::string>& GameFerryDockSession::regionFerryROMs()
{
    static const std::set<std::string> roms { GameProfile::radicalRed().sha1, GameProfile::redux().sha1,
        GameProfile::inclementEmerald().sha1 };
    return roms;
}

const std::set<std::string>& GameFerryDockSession::supportedROMs()
{
    // The lambda runs once, and `auto` makes a copy, so adding the retail games leaves the set of
    // region ferry games at three.
    static const std::set<std::string> roms = [] {
        auto all = regionFerryROMs();
        all.insert(
            { GameProfile::fireRed().sha1, GameProfile::liquidCrystal().sha1, GameProfile::emerald().sha1 });
        return all;
    }();
    return roms;
}

bool GameFerryDockSession::sendsByRegionFerry(const std::string& romSHA1)
{
    if (regionFerryROMs().contains(romSHA1))
        return true;
    const auto docks = standInDocks().find(romSHA1);
    return docks && !docks->empty() && std::ranges::all_of(*docks, [](const Descriptor& descriptor) {
        return descriptor.dock.service == FerryService::region;
    });
}

bool GameFerryDockSession::hasHarbours(const std::string& romSHA1)
{
    return supportedROMs().contains(romSHA1) || standInDocks().find(romSHA1).has_value();
}

// Affects sessions made after the call; an existing session holds its own rows and does not
// change.
void GameFerryDockSession::standIn(std::string romSHA1, std::vector<Descriptor> docks)
{
    standInDocks().put(std::move(romSHA1), std::move(docks));
}

GameFerryDockSession::GameFerryDockSession(
    GameProfile profile, FerryDockInteraction interaction, std::vector<Descriptor> docks)
    : m_profile(std::move(profile))
    , m_interaction(interaction)
    , m_docks(std::move(docks))
{
}

std::optional<GameFerryDockSession> GameFerryDockSession::make(
    const GameProfile& profile, FerryDockInteraction interaction)
{
    if (!hasHarbours(profile.sha1)
        || (interaction != FerryDockInteraction::overlayTicket && regionFerryROMs().contains(profile.sha1)))
        return std::nullopt;
    return GameFerryDockSession(profile, interaction, docksOf(profile.sha1));
}

QCoro::Task<std::optional<GameFerryDockSession>> GameFerryDockSession::prepare(
    prylcore::CartridgeImage rom, FerryDockInteraction interaction, std::stop_token stop)
{
    // The callable holds its own copy of the stop token, so it does not depend on the caller's
    // object while it runs in the background.
    auto session = co_await prepareInBackground(std::move(rom),
        [interaction, stop](const prylcore::CartridgeImage& image) -> std::optional<GameFerryDockSession> {
            if (stop.stop_requested())
                return std::nullopt;
            const auto identification = RomIdentification::make(image);
            if (!identification || !hasHarbours(identification->sha1()))
                return std::nullopt;
            const auto profile = GameProfile::forROM(identification->sha1());
            if (!profile)
                return std::nullopt;
            return make(*profile, interaction);
        });
    // A session built after the caller gave up belongs to nobody.
    if (stop.stop_requested())
        co_return std::nullopt;
    co_return session;
}

// A row's own tile and palette win over the defaults. Fire Red's row has neither, so \"vermilion\"
// gives tile (24, 32) with palette 0x0836D848; Liquid Crystal's \"olivine\" gives (26, 8).
FerryTicketPlacement GameFerryDockSession::placement(const Descriptor& descriptor) const
{
    const auto& id = descriptor.dock.id;
    const auto [x, y] = descriptor.ticket.value_or(id == "vermilion" ? std::pair { 24, 32 }
            : id == "olivine"                                        ? std::pair { 26, 8 }
                                                                     : std::pair { 7, 11 });
    // This compares with retail Emerald's hash alone. A hack built on Emerald has another hash and
    // would get the other default, which is why its rows name a palette.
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
    // Graphics numbers and palette addresses hold for one cartridge only, so the image is
    // identified again on each call rather than taken on the caller's word.
    const auto identification = RomIdentification::make(rom);
    if (!identification || identification->sha1() != romSHA1())
        return std::nullopt;
    const auto row = std::ranges::find_if(
        m_docks, [&](const Descriptor& descriptor) { return descriptor.dock.id == dockID; });
    if (row == m_docks.end())
        return std::nullopt;
    const auto ticket = placement(*row);
    using Run = prylworld::WorldConfiguration::PlayerArt::Run;
    // The profile test covers retail Emerald; the row's own mark covers a game with Emerald's
    // sprite layout under a different hash.
    const auto run
        = m_profile.sha1 == GameProfile::emerald().sha1 || row->emeraldArt ? Run::emerald : Run::fireRed;
    const prylworld::WorldROM image { rom.shared() };
    return prylworld::PrylSpriteSheet::load(
        image, m_profile.worldArtConfiguration(), ticket.graphicsID, ticket.basePalette, ticketFrames, run);
}

} // namespace prylfeatures
