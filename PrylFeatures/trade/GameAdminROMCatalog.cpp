/*
 * Builds the list of species and items for a cartridge straight from its binary tables. `read`
 * picks a set of table offsets by the profile's SHA-1, then walks the species indices and the item
 * ids; the helpers turn each table row into an entry. All table bytes are fetched through
 * `readCatalog`, so a row outside the image ends the whole read with `invalidCatalog`. Species are
 * held to a strict total, while item records that do not fit are left out one by one.
 */
#include "PrylFeatures/trade/GameAdminROMCatalog.hpp"

#include "PrylFeatures/text/GameTextReader.hpp"

namespace prylfeatures {

namespace {

struct CatalogTables {
    std::size_t national;
    std::size_t baseStats;
    std::size_t experience;
    std::size_t levelMoves;
    std::size_t moves;
    std::size_t items;
    int itemCount;
    // The admin pocket of ROM pockets 1 to 5.
    std::array<GameAdminPocket, 5> pockets;
};

constexpr std::array<GameAdminPocket, 5> fireRedROMPockets { GameAdminPocket::items, GameAdminPocket::keys,
    GameAdminPocket::balls, GameAdminPocket::machines, GameAdminPocket::berries };
constexpr CatalogTables fireRedCatalogTables { 0x251FEE, 0x254784, 0x253AE4, 0x25D7B4, 0x250C04, 0x3DB028,
    374, fireRedROMPockets };
constexpr std::size_t liquidCrystalItemRecords = 0x9990AC;
constexpr CatalogTables emeraldCatalogTables { 0x31DC82, 0x3203CC, 0x31F72C, 0x32937C, 0x31C898, 0x5839A0,
    376,
    { GameAdminPocket::items, GameAdminPocket::balls, GameAdminPocket::machines, GameAdminPocket::berries,
        GameAdminPocket::keys } };

constexpr int catalogSpeciesIndices = 411;
constexpr int catalogNationalSpecies = 386;
constexpr std::size_t catalogBaseStatsRecord = 28;
constexpr std::size_t catalogGrowthByte = 19;
constexpr std::size_t catalogFriendshipByte = 18;
constexpr std::size_t catalogSecondAbilityByte = 23;
constexpr std::uint8_t catalogHighestGrowth = 5;
// One growth curve: 101 values of 4 bytes, for levels 0 to 100, so 404 bytes.
constexpr std::size_t catalogExperienceTable = 404;
constexpr int catalogHighestLevel = 100;
constexpr int catalogLearnsetEntries = 128;
constexpr std::uint32_t catalogLearnsetEnd = 0xFFFF;
constexpr std::int64_t catalogHighestMove = 354;
constexpr std::size_t catalogMoveRecord = 12;
constexpr std::size_t catalogPPByte = 4;
constexpr std::size_t catalogItemRecord = 44;
constexpr std::size_t catalogItemIdBytes = 14;
constexpr std::size_t catalogItemPocketByte = 26;

void requireCatalog(bool condition)
{
    if (!condition)
        throw GameAdminError(GameAdminError::Case::invalidCatalog);
}

// `count` bytes at `offset`, little-endian; a read past the image is an unusable catalogue.
std::uint32_t readCatalog(std::span<const std::uint8_t> image, std::size_t offset, int count)
{
    // The offset is compared first so that the subtraction cannot wrap. In an image of 10 bytes,
    // offset 9 with count 2 leaves 10 - 9 = 1 byte and throws.
    requireCatalog(offset <= image.size() && image.size() - offset >= static_cast<std::size_t>(count));
    std::uint32_t value = 0;
    // Runs from the last byte down, so the bytes 34 12 become 0x1234.
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | image[offset + static_cast<std::size_t>(i)];
    return value;
}

// Follows the species' pointer to its list of two-byte entries and groups the moves by level, each
// with the PP byte of its move record. The list must end with its marker within 128 entries.
std::map<std::int64_t, std::vector<pryltrade::TradeEvolutionMove>> catalogLearnset(
    std::span<const std::uint8_t> image, const CatalogTables& tables, int species)
{
    const auto pointerAt = tables.levelMoves + 4 * static_cast<std::size_t>(species);
    const auto address = readCatalog(image, pointerAt, 2) | readCatalog(image, pointerAt + 2, 2) << 16;
    // An address below the base would wrap in the subtraction that follows and give a huge list
    // offset.
    requireCatalog(address >= GameProfile::NameTable::romBase);
    const std::size_t list = address - GameProfile::NameTable::romBase;
    std::map<std::int64_t, std::vector<pryltrade::TradeEvolutionMove>> moves;
    for (std::size_t index = 0; index < catalogLearnsetEntries; ++index) {
        const auto entry = readCatalog(image, list + 2 * index, 2);
        // The marker has to be tested before decoding: 0xFFFF would split into level 127 and move
        // 511, which the range check refuses.
        if (entry == catalogLearnsetEnd)
            return moves;
        // The upper seven bits hold the level and the lower nine the move: 0x0221 gives level 1
        // and move 33.
        const auto level = static_cast<std::int64_t>(entry >> 9);
        const auto move = static_cast<std::int64_t>(entry & 0x1FF);
        requireCatalog(level >= 1 && level <= catalogHighestLevel && move >= 1 && move <= catalogHighestMove);
        const auto pp = readCatalog(
            image, tables.moves + catalogMoveRecord * static_cast<std::size_t>(move) + catalogPPByte, 1);
        // Moves learned at the same level stay in the order of the list.
        moves[level].emplace_back(move, pp);
    }
    throw GameAdminError(GameAdminError::Case::invalidCatalog);
}

// Returns nothing for an index without a usable national number, but throws once such a number
// exists and the rest of the entry is unusable. `read` relies on this difference to skip gaps
// among the indices.
std::optional<GameAdminSession::Species> readSpecies(std::span<const std::uint8_t> image,
    const CatalogTables& tables, int id, const std::map<int, GameTradeSession::NameBytes>& names)
{
    // The national table starts with species 1, hence `id - 1`; base stats and learnsets are
    // indexed by `id` itself.
    const auto national
        = static_cast<int>(readCatalog(image, tables.national + 2 * static_cast<std::size_t>(id - 1), 2));
    if (national < 1 || national > catalogNationalSpecies)
        return std::nullopt;
    const auto record = tables.baseStats + catalogBaseStatsRecord * static_cast<std::size_t>(id);
    const auto growth = readCatalog(image, record + catalogGrowthByte, 1);
    // Growth selects a row of the experience table, so it is limited before use: growth 5 starts 5
    // * 404 = 2020 bytes into the table.
    requireCatalog(growth <= catalogHighestGrowth);
    const auto nameBytes = names.find(id);
    requireCatalog(nameBytes != names.end());
    const auto name = GameTradeSession::receivedNameForDisplay(nameBytes->second);
    requireCatalog(name.has_value());
    std::vector<std::uint32_t> experience;
    for (std::size_t level = 0; level <= catalogHighestLevel; ++level)
        experience.push_back(
            readCatalog(image, tables.experience + catalogExperienceTable * growth + 4 * level, 4));
    auto moves = catalogLearnset(image, tables, id);
    std::vector<std::int64_t> baseStats;
    for (std::size_t stat = 0; stat < 6; ++stat)
        baseStats.push_back(readCatalog(image, record + stat, 1));
    // The mechanics take the name as its raw bytes; the decoded text goes only into the display
    // entry below.
    pryltrade::TradeEvolutionMechanics mechanics(
        id, std::move(baseStats), std::move(experience), nameBytes->second, std::move(moves), {});
    const auto friendship = static_cast<std::uint8_t>(readCatalog(image, record + catalogFriendshipByte, 1));
    const bool secondAbility = readCatalog(image, record + catalogSecondAbilityByte, 1) != 0;
    return GameAdminSession::Species { { id, national, *name }, std::move(mechanics), friendship,
        secondAbility };
}

std::map<int, GameAdminItem> readItems(
    std::span<const std::uint8_t> image, const CatalogTables& tables, const std::map<int, std::string>& names)
{
    std::map<int, GameAdminItem> items;
    for (int id = 1; id <= tables.itemCount; ++id) {
        const auto record = tables.items + catalogItemRecord * static_cast<std::size_t>(id);
        const auto ownId = readCatalog(image, record + catalogItemIdBytes, 2);
        const auto pocket = readCatalog(image, record + catalogItemPocketByte, 1);
        const auto name = names.find(id);
        // A record counts only if it repeats its own id, names one of the five ROM pockets and has
        // a name. Other ids are skipped without an error. The pocket test also guards the `pocket
        // - 1` index below.
        if (ownId != static_cast<std::uint32_t>(id) || pocket < 1 || pocket > tables.pockets.size()
            || name == names.end())
            continue;
        // The raw pocket number depends on the game: 2 means key items in the FireRed table but
        // balls in the Emerald one.
        items.emplace(id, GameAdminItem { id, name->second, tables.pockets[pocket - 1] });
    }
    return items;
}

} // namespace

GameAdminROMCatalog GameAdminROMCatalog::read(const prylcore::CartridgeImage& rom, const GameProfile& profile,
    const std::map<int, GameTradeSession::NameBytes>& speciesNames)
{
    const std::span<const std::uint8_t> romData = rom.bytes();
    const bool emerald = profile.sha1 == GameProfile::emerald().sha1;
    const bool liquidCrystal = profile.sha1 == GameProfile::liquidCrystal().sha1;
    const auto reader = GameTextReader::make(rom);
    if ((!emerald && !liquidCrystal && profile.sha1 != GameProfile::fireRed().sha1) || !reader)
        throw GameAdminError(GameAdminError::Case::unsupportedROM);
    // A copy, because Liquid Crystal shares the FireRed offsets except for its item records, which
    // are replaced below.
    auto tables = emerald ? emeraldCatalogTables : fireRedCatalogTables;
    if (liquidCrystal)
        tables.items = liquidCrystalItemRecords;

    GameAdminROMCatalog catalog;
    std::set<int> nationals;
    for (int id = 1; id <= catalogSpeciesIndices; ++id)
        if (auto entry = readSpecies(romData, tables, id, speciesNames)) {
            nationals.insert(entry->display.national);
            catalog.species.emplace(id, std::move(*entry));
        }
    // All accepted national numbers lie in 1 to 386, so 386 species with 386 distinct numbers
    // means each number occurs exactly once. A gap or a duplicate fails one of the two counts.
    requireCatalog(
        catalog.species.size() == catalogNationalSpecies && nationals.size() == catalogNationalSpecies);

    catalog.items
        = readItems(romData, tables, GameTradeSession::displayNames(*reader, profile, romData).second);
    // Single items may be missing, but a cartridge that yields none at all is refused.
    requireCatalog(!catalog.items.empty());
    return catalog;
}

} // namespace prylfeatures
