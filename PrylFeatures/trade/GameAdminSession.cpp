/*
 * Assembles a session from a cartridge image: which species and items it has, which pocket each
 * item belongs to, and where the bag lies. The image is first identified, then takes one of two
 * paths: a fixed catalogue if its SHA-1 has one, otherwise the tables of the ROM itself. Both
 * paths end in the same private constructor, which also sets up the gate with the species names.
 * Failures travel as exceptions up to `prepare`, which turns the expected kinds into an empty
 * result.
 */
#include "PrylFeatures/trade/GameAdminSession.hpp"

#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"
#include "PrylFeatures/trade/GameAdminROMCatalog.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"

#include <algorithm>

namespace prylfeatures {

namespace {

using BagPocket = GameAdminSession::ItemCatalog::Pocket;

// One row per pocket with both games' layouts. FireRed has no limit or stacking column, because
// `retailBag` derives the limit from the pocket and sets stacking to false.
struct RetailPocket {
    GameAdminPocket pocket;
    std::uint32_t fireRedOffset;
    int fireRedCapacity;
    std::uint32_t emeraldOffset;
    int emeraldCapacity;
    int emeraldLimit;
    bool emeraldStacks;
};

// Within each game the pockets adjoin at 4 bytes per slot: FireRed's items end at 0x310 + 42 * 4 =
// 0x3B8, where its key items start.
constexpr std::array<RetailPocket, 5> retailPockets { {
    { GameAdminPocket::items, 0x310, 42, 0x560, 30, 99, true },
    { GameAdminPocket::keys, 0x3B8, 30, 0x5D8, 30, 1, false },
    { GameAdminPocket::balls, 0x430, 13, 0x650, 16, 99, true },
    { GameAdminPocket::machines, 0x464, 58, 0x690, 64, 99, false },
    { GameAdminPocket::berries, 0x54C, 43, 0x790, 46, 999, false },
} };
constexpr std::uint32_t emeraldQuantityKey = 0xAC;
constexpr std::uint32_t fireRedQuantityKey = 0xF20;
// The FireRed family's limits: one of a key item, otherwise 999 in one slot.
constexpr int fireRedKeyLimit = 1;
constexpr int fireRedLimit = 999;

// An image that cannot be identified and one without a profile fail alike.
GameProfile identifiedProfile(const prylcore::CartridgeImage& rom)
{
    const auto identification = RomIdentification::make(rom);
    auto profile = identification ? GameProfile::forROM(identification->sha1()) : std::nullopt;
    if (!profile)
        throw GameAdminError(GameAdminError::Case::unsupportedROM);
    return std::move(*profile);
}

// Takes the names back out of the mechanics, so the gate gets exactly the species in the
// catalogue.
std::map<int, GameTradeSession::NameBytes> mechanicsNames(
    const std::map<int, GameAdminSession::Species>& catalog)
{
    std::map<int, GameTradeSession::NameBytes> names;
    for (const auto& [id, species] : catalog)
        names.emplace(id, species.mechanics.nickname());
    return names;
}

std::map<int, GameAdminPocket> pocketsOf(const std::map<int, GameAdminItem>& items)
{
    std::map<int, GameAdminPocket> pockets;
    for (const auto& [id, item] : items)
        pockets.emplace(id, item.pocket);
    return pockets;
}

std::map<int, GameAdminPocket> inventoryPockets(const std::vector<std::uint16_t>& inventory)
{
    std::map<int, GameAdminPocket> pockets;
    // Reads id and pocket in pairs; the bound keeps `at + 1` inside the vector, so an odd last
    // value is ignored. For a repeated id the later pair wins.
    for (std::size_t at = 0; at + 1 < inventory.size(); at += 2) {
        const auto pocket = GameAdminPockets::fromRawValue(inventory[at + 1]);
        if (!pocket)
            throw GameAdminError(GameAdminError::Case::invalidCatalog);
        pockets.insert_or_assign(inventory[at], *pocket);
    }
    return pockets;
}

std::map<int, GameAdminItem> offeredItems(
    const GameAdminSession::ItemCatalog& track, const std::map<int, GameAdminPocket>& pockets)
{
    std::map<int, GameAdminItem> items;
    for (const auto& [id, name] : track.offered) {
        const auto pocket = pockets.find(id);
        // An offered item needs both a pocket in the inventory and a layout for that pocket in the
        // bag; without either there would be no place to write it.
        if (pocket == pockets.end() || !track.pockets.contains(pocket->second))
            throw GameAdminError(GameAdminError::Case::invalidCatalog);
        items.insert_or_assign(id, GameAdminItem { id, name, pocket->second });
    }
    // Reached with an empty list too, for instance when the cartridge's text named none of the
    // fixed ids.
    if (items.empty())
        throw GameAdminError(GameAdminError::Case::invalidCatalog);
    return items;
}

GameAdminSession fromImage(const prylcore::CartridgeImage& rom, const GameProfile& profile)
{
    const std::span<const std::uint8_t> romData = rom.bytes();
    auto speciesNames = GameTradeSession::names(romData, profile);
    const auto& replacements = GameAdminSession::replacementItemCatalogs();
    // Has to come before the ROM tables, since `GameAdminROMCatalog::read` throws `unsupportedROM`
    // for any profile other than its three.
    if (const auto fixed = replacements.find(profile.sha1); fixed != replacements.end()) {
        const auto itemNames = GameTradeSession::tableNames(romData, profile.names.items);
        return GameAdminSession(profile, fixed->second.named(itemNames), std::move(speciesNames));
    }
    auto read = GameAdminROMCatalog::read(rom, profile, speciesNames);
    return GameAdminSession(profile, std::move(read.species), std::move(read.items));
}

} // namespace

QCoro::Task<std::optional<GameAdminSession>> GameAdminSession::prepare(prylcore::CartridgeImage rom)
{
    co_return co_await prepareInBackground(
        std::move(rom), [](const prylcore::CartridgeImage& image) -> std::optional<GameAdminSession> {
            // Only these two error types mean that the cartridge has no session; any other
            // exception leaves the lambda.
            try {
                return GameAdminSession(image);
            } catch (const GameAdminError&) {
                return std::nullopt;
            } catch (const pryltrade::TradeEvolutionError&) {
                return std::nullopt;
            }
        });
}

GameAdminSession::GameAdminSession(const prylcore::CartridgeImage& rom)
    : GameAdminSession(rom, identifiedProfile(rom))
{
}

GameAdminSession::GameAdminSession(const prylcore::CartridgeImage& rom, const GameProfile& profile)
    : GameAdminSession(fromImage(rom, profile))
{
}

// `catalog` and `items` are passed as copies because other arguments of the same call read them
// too. The evaluation order of arguments is unspecified, so moving them could leave `pocketsOf` or
// `mechanicsNames` with an empty map.
GameAdminSession::GameAdminSession(
    GameProfile profile, std::map<int, Species> catalog, std::map<int, GameAdminItem> items)
    : GameAdminSession(profile, catalog, items, pocketsOf(items),
        retailBag(profile.sha1 == GameProfile::emerald().sha1), mechanicsNames(catalog))
{
}

GameAdminSession::GameAdminSession(
    GameProfile profile, const ItemCatalog& track, std::map<int, GameTradeSession::NameBytes> speciesNames)
    : GameAdminSession(profile, {}, {}, inventoryPockets(track.inventory),
        Bag { track.quantityKey, track.pockets }, std::move(speciesNames))
{
    // Filled in after the delegated constructor, because the check needs the finished
    // `m_pocketOf`.
    m_itemTable = offeredItems(track, m_pocketOf);
}

// `profile` is copied twice before the gate takes it by move. Members initialise in declaration
// order, so `m_gate` must stay declared after `m_romSHA1` and `m_profile`.
GameAdminSession::GameAdminSession(GameProfile profile, std::map<int, Species> catalog,
    std::map<int, GameAdminItem> items, std::map<int, GameAdminPocket> pocketOf, Bag bag,
    std::map<int, GameTradeSession::NameBytes> names)
    : m_romSHA1(profile.sha1)
    , m_profile(profile)
    , m_catalog(std::move(catalog))
    , m_itemTable(std::move(items))
    , m_pocketOf(std::move(pocketOf))
    , m_bag(std::move(bag))
    , m_gate(std::move(profile), std::move(names))
{
}

// Turns the table into a bag for one game, always in save block 1. The berries row, for example,
// becomes 46 slots at 0x790 for Emerald and 43 slots at 0x54C for FireRed, both with a limit of
// 999.
GameAdminSession::Bag GameAdminSession::retailBag(bool emerald)
{
    Bag bag { emerald ? emeraldQuantityKey : fireRedQuantityKey, {} };
    for (const auto& retail : retailPockets) {
        const bool keys = retail.pocket == GameAdminPocket::keys;
        bag.pockets.emplace(retail.pocket,
            emerald ? BagPocket { BagPocket::Area::saveBlock1, retail.emeraldOffset, retail.emeraldCapacity,
                retail.emeraldLimit, retail.emeraldStacks }
                    : BagPocket { BagPocket::Area::saveBlock1, retail.fireRedOffset, retail.fireRedCapacity,
                        keys ? fireRedKeyLimit : fireRedLimit, false });
    }
    return bag;
}

GameAdminSession::ItemCatalog GameAdminSession::FixedItemCatalog::named(
    const std::map<int, std::string>& itemNames) const
{
    ItemCatalog catalog { quantityKey, pockets, inventory, {} };
    // Drops ids without a name from the offer only; the inventory keeps them, so they retain their
    // pocket.
    for (const int id : offered)
        if (const auto name = itemNames.find(id); name != itemNames.end())
            catalog.offered.emplace_back(id, name->second);
    return catalog;
}

std::vector<GameAdminSpecies> GameAdminSession::species() const
{
    std::vector<GameAdminSpecies> species;
    for (const auto& [id, entry] : m_catalog)
        species.push_back(entry.display);
    // The map supplies ascending internal ids and the stable sort keeps that order among equal
    // national numbers. A session from a fixed catalogue has no species and returns an empty list.
    std::ranges::stable_sort(species, {}, &GameAdminSpecies::national);
    return species;
}

std::vector<GameAdminItem> GameAdminSession::items() const
{
    std::vector<GameAdminItem> items;
    for (const auto& [id, item] : m_itemTable)
        items.push_back(item);
    return items;
}

} // namespace prylfeatures
