/*
 * Works out what a trade evolution would do to an incoming Pokémon and to the save, without
 * changing either. Construction identifies the cartridge and reads stats, experience, names and
 * learnsets for each evolution target, so later calls no longer need the image. `preview` then
 * takes a baseline of the two save blocks, decides whether a rule applies, runs the calculator and
 * adds the save patches. A Pokémon that simply does not evolve yields no result, while unusable
 * input throws a `TradeEvolutionError`.
 */
#include "PrylFeatures/trade/GameTradeEvolutionSession.hpp"

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"
#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"

#include <algorithm>

namespace prylfeatures {

using pryltrade::TradeEvolutionError;
using pryltrade::TradeEvolutionSavePatch;

namespace {

// Offsets from the start of the image, not addresses. `baseStats` and `levelMoves` are indexed by
// species, `experience` by growth rate and then level, `movePP` by move.
struct Tables {
    std::size_t baseStats;
    std::size_t experience;
    std::size_t levelMoves;
    std::size_t movePP;
};

constexpr Tables emeraldTables { 0x3203CC, 0x31F72C, 0x32937C, 0x31C89C };
constexpr Tables fireRedTables { 0x254784, 0x253AE4, 0x25D7B4, 0x250C08 };
constexpr std::size_t baseStatsRecord = 28;
// Bytes for one growth rate: 101 four-byte totals, for levels 0 to 100.
constexpr std::size_t experienceTable = 404;
constexpr std::size_t movePPStride = 12;
// Bounds the walk through a learnset, so a pointer to unrelated data cannot send it on through the
// image.
constexpr int learnsetEntries = 128;
constexpr std::uint16_t learnsetEnd = 0xFFFF;

const std::set<std::int64_t> unreplaceableMoves { 15, 19, 57, 70, 127, 148, 249, 291 };

// The table reads below end up here, so an image too short for them raises `invalidMechanics`
// instead of being read past its end.
std::uint8_t byteAt(std::span<const std::uint8_t> image, std::size_t offset)
{
    if (offset >= image.size())
        throw TradeEvolutionError::invalidMechanics();
    return image[offset];
}

// Starts at the highest byte, so each shift makes room for the next lower one: bytes 0x34 0x12
// with a count of 2 give 0x1234.
std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t offset, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | byteAt(bytes, offset + static_cast<std::size_t>(i));
    return value;
}

std::map<std::int64_t, std::vector<pryltrade::TradeEvolutionMove>> learnset(
    std::span<const std::uint8_t> image, const Tables& tables, int species)
{
    const auto pointerAt = tables.levelMoves + 4 * static_cast<std::size_t>(species);
    const std::uint32_t address
        = littleEndian(image, pointerAt, 2) | littleEndian(image, pointerAt + 2, 2) << 16;
    // Without this check the subtraction of the base below would wrap around for a lower address.
    if (address < GameProfile::NameTable::romBase)
        throw TradeEvolutionError::invalidMechanics();
    std::map<std::int64_t, std::vector<pryltrade::TradeEvolutionMove>> moves;
    for (int index = 0; index < learnsetEntries; ++index) {
        const auto entry = littleEndian(
            image, address - GameProfile::NameTable::romBase + 2 * static_cast<std::size_t>(index), 2);
        if (entry == learnsetEnd)
            return moves;
        // The low 9 bits are the move and the upper 7 the level: 0x0E21 is move 33 at level 7.
        // `levelByte` is therefore twice the level plus the move's top bit, and the range 2 to 201
        // admits exactly levels 1 to 100.
        const auto levelByte = entry >> 8;
        const auto move = static_cast<std::int64_t>(entry & 0x1FF);
        if (levelByte < 2 || levelByte > 201 || move < 1 || move > 354)
            throw TradeEvolutionError::invalidMechanics();
        const auto pp = byteAt(image, tables.movePP + movePPStride * static_cast<std::size_t>(move));
        moves[entry >> 9].emplace_back(move, pp);
    }
    // Reached only when no end mark turned up within the allowed entries; a partial learnset is
    // never returned.
    throw TradeEvolutionError::invalidMechanics();
}

pryltrade::TradeEvolutionMechanics mechanics(std::span<const std::uint8_t> image, const Tables& tables,
    int species, const std::map<int, GameTradeSession::NameBytes>& names)
{
    const auto record = tables.baseStats + baseStatsRecord * static_cast<std::size_t>(species);
    const auto growth = byteAt(image, record + 19);
    const auto name = names.find(species);
    // `growth` selects one of six experience tables, so it is checked before it enters the offset
    // below.
    if (growth >= 6 || name == names.end())
        throw TradeEvolutionError::invalidMechanics();
    std::vector<std::uint32_t> experience;
    for (std::size_t level = 0; level <= 100; ++level)
        experience.push_back(
            littleEndian(image, tables.experience + experienceTable * growth + 4 * level, 4));
    auto moves = learnset(image, tables, species);
    std::vector<std::int64_t> baseStats;
    for (std::size_t stat = 0; stat < 6; ++stat)
        baseStats.push_back(byteAt(image, record + stat));
    return pryltrade::TradeEvolutionMechanics(species, std::move(baseStats), std::move(experience),
        name->second, std::move(moves), unreplaceableMoves);
}

bool isEmerald(std::string_view romSHA1)
{
    return romSHA1 == GameProfile::emerald().sha1;
}

// Pokédex numbers of the two species Liquid Crystal keeps at their internal numbers.
int dexNumber(int species, std::string_view romSHA1)
{
    if (romSHA1 == GameProfile::liquidCrystal().sha1)
        return species;
    return species == 374 ? 367 : species == 375 ? 368 : species;
}

bool lowerHex(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

GameTradeEvolutionBaseline::GameTradeEvolutionBaseline(std::string romSHA1, std::string digest,
    std::vector<std::uint8_t> block1, std::vector<std::uint8_t> block2)
    : m_romSHA1(std::move(romSHA1))
    , m_digest(std::move(digest))
    , m_block1(std::move(block1))
    , m_block2(std::move(block2))
{
    // The checks read the members because the parameters have been moved from. The minimum sizes
    // also let `preview` use fixed indexes into both blocks, and 3876 is just enough for the four
    // key bytes at 3872.
    if (!GameProfile::forROM(m_romSHA1) || m_digest.size() != 64 || !lowerHex(m_digest)
        || m_block1.size() < 15720 || m_block2.size() < 3876)
        throw TradeEvolutionError::invalidMechanics();
}

// A fixed string, not computed from `canonical()`: editing the rules leaves it as it is.
const std::string& GameTradeEvolutionSession::rulesDigest()
{
    static const std::string digest = "6c1f0b3e9a5d47c28e0f6a1b3d5c7e9f2a4b6c8d0e1f3a5b7c9d1e3f5a7b9c0d";
    return digest;
}

// Each rule gives source, target and required held item, where item 0 means that none is required.
// The targets are the same species that the delivery code accepts as evolved.
const std::vector<GameTradeEvolutionSession::Rule>& GameTradeEvolutionSession::canonical()
{
    static const std::vector<Rule> rules { { 64, 65, 0 }, { 67, 68, 0 }, { 75, 76, 0 }, { 93, 94, 0 },
        { 61, 186, 187 }, { 79, 199, 187 }, { 95, 208, 199 }, { 117, 230, 201 }, { 123, 212, 199 },
        { 137, 233, 218 }, { 373, 374, 192 }, { 373, 375, 193 } };
    return rules;
}

QCoro::Task<std::optional<GameTradeEvolutionSession>> GameTradeEvolutionSession::prepare(
    prylcore::CartridgeImage rom)
{
    co_return co_await prepareInBackground(std::move(rom),
        [](const prylcore::CartridgeImage& image) -> std::optional<GameTradeEvolutionSession> {
            // Only evolution errors become an empty result; any other exception passes on to the
            // awaiting caller.
            try {
                return GameTradeEvolutionSession(image);
            } catch (const TradeEvolutionError&) {
                return std::nullopt;
            }
        });
}

GameTradeEvolutionSession::GameTradeEvolutionSession(const prylcore::CartridgeImage& rom)
    : GameTradeEvolutionSession(rom.bytes(), [&] {
        // Runs before the delegated constructor starts, so an image that cannot be identified is
        // refused before any table is read.
        const auto identification = RomIdentification::make(rom);
        if (!identification)
            throw TradeEvolutionError::invalidMechanics();
        return identification->sha1();
    }())
{
}

GameTradeEvolutionSession::GameTradeEvolutionSession(
    std::span<const std::uint8_t> romData, const std::string& romSHA1)
    : m_romSHA1(romSHA1)
{
    const auto profile = GameProfile::forROM(romSHA1);
    // Replacement cartridges are refused even when they have a profile, as the fixed table offsets
    // are chosen only between Emerald and FireRed.
    if (!profile || GameTradeROMs::replacementROMs().contains(romSHA1))
        throw TradeEvolutionError::invalidMechanics();
    const auto& tables = isEmerald(romSHA1) ? emeraldTables : fireRedTables;
    const auto names = GameTradeSession::names(romData, *profile);
    // One unreadable target fails the whole construction, so a finished session has mechanics for
    // every rule.
    for (const auto& rule : canonical())
        if (!m_targets.contains(rule.target))
            m_targets.emplace(rule.target, mechanics(romData, tables, rule.target, names));
}

std::optional<GameTradeEvolutionResult> GameTradeEvolutionSession::preview(
    const pryltrade::PartyMon& incoming, const GameTradeEvolutionBaseline& baseline,
    const std::vector<pryltrade::TradeEvolutionMoveChoice>& choices) const
{
    if (baseline.romSHA1() != m_romSHA1)
        throw TradeEvolutionError::invalidMechanics();
    if (incoming.problem(100, 412) || incoming.hasEggPayload())
        throw TradeEvolutionError::unsafeIncoming();
    // Move choices make sense only for an evolution, so sending any along with a Pokémon that
    // stays as it is counts as an error.
    const auto noEvolution = [&]() -> std::optional<GameTradeEvolutionResult> {
        if (!choices.empty())
            throw TradeEvolutionError::invalidChoice();
        return std::nullopt;
    };
    // The everstone, and the item whose hold effect the save marks as stopping evolution.
    const auto held = incoming.heldItem();
    const std::size_t holdEffect = isEmerald(m_romSHA1) ? 12838 : 12570;
    if (held == 195
        || (held == 175 && holdEffect < baseline.block1().size() && baseline.block1()[holdEffect] == 38))
        return noEvolution();
    // Species 373 has two rules and the held item decides: 192 gives 374, 193 gives 375, and
    // anything else finds no rule.
    const auto rule = std::ranges::find_if(canonical(), [&](const Rule& candidate) {
        return candidate.source == incoming.species() && (candidate.item == 0 || candidate.item == held);
    });
    if (rule == canonical().end())
        return noEvolution();
    // On FireRed a target above 151 needs all three marks in the save blocks, among them bytes
    // 0x58 and 0x62 at 4252 and 4253. If one is missing, the Pokémon is kept unevolved rather than
    // rejected.
    if (m_romSHA1 == GameProfile::fireRed().sha1 && rule->target > 151) {
        const auto& block1 = baseline.block1();
        const bool nationalDex = baseline.block2()[27] == 0xB9 && (block1[4252] | block1[4253] << 8) == 0x6258
            && (block1[4072] & 1) != 0;
        if (!nationalDex)
            return noEvolution();
    }
    const auto target = m_targets.find(rule->target);
    if (target == m_targets.end())
        throw TradeEvolutionError::invalidMechanics();
    auto calculation
        = pryltrade::TradeEvolutionCalculator::calculate(incoming, target->second, rule->item, choices);
    // The save's flags go by Pokédex number, while the mechanics above were looked up by internal
    // species number.
    const int dexSpecies = dexNumber(rule->target, m_romSHA1);
    auto patches = savePatches(baseline, dexSpecies);
    return GameTradeEvolutionResult { std::move(calculation), rulesDigest(), dexSpecies, baseline.digest(),
        std::move(patches) };
}

std::vector<TradeEvolutionSavePatch> GameTradeEvolutionSession::savePatches(
    const GameTradeEvolutionBaseline& baseline, int dexSpecies)
{
    if (dexSpecies < 1 || dexSpecies > 386)
        throw TradeEvolutionError::invalidMechanics();
    // Number 94 gives byte 11 and bit 0x20, since 93 is 11 times 8 plus 5.
    const auto flagByte = static_cast<std::size_t>(dexSpecies - 1) / 8;
    const auto bit = static_cast<std::uint8_t>(1U << ((dexSpecies - 1) % 8));
    const bool emerald = isEmerald(baseline.romSHA1());
    struct FlagPlace {
        int block;
        std::size_t base;
    };
    const std::array<FlagPlace, 4> places { { { 2, 40 }, { 2, 92 }, { 1, emerald ? 2440U : 1528U },
        { 1, emerald ? 15140U : 14872U } } };
    std::vector<TradeEvolutionSavePatch> patches;
    for (const auto& place : places) {
        const auto& block = place.block == 1 ? baseline.block1() : baseline.block2();
        const auto offset = place.base + flagByte;
        if (offset >= block.size())
            throw TradeEvolutionError::invalidMechanics();
        // The before byte is kept so the delivery can compare it with live memory; if the bit was
        // already set, before and after are equal.
        patches.emplace_back(place.block, static_cast<std::int64_t>(offset), std::vector { block[offset] },
            std::vector { static_cast<std::uint8_t>(block[offset] | bit) }, std::nullopt);
    }
    const std::size_t keyOffset = emerald ? 172 : 3872;
    const std::size_t statistic = emerald ? 5588 : 4664;
    const auto key = littleEndian(baseline.block2(), keyOffset, 4);
    const auto stored = littleEndian(baseline.block1(), statistic, 4);
    const auto value = stored ^ key;
    // The count is raised in plain form and encrypted again. A plain 0xFFFFFE or more ends at
    // 0xFFFFFF, so the counter stops there instead of overflowing.
    const auto next = (value < 0xFFFFFE ? value + 1 : 0xFFFFFFU) ^ key;
    const auto bytes = [](std::uint32_t word) {
        return std::vector { static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24) };
    };
    // Must stay last, because the delivery checks patches by position. The key travels with this
    // patch so that both words can be restated if the game's key has changed by then.
    patches.emplace_back(1, static_cast<std::int64_t>(statistic), bytes(stored), bytes(next), key);
    return patches;
}

} // namespace prylfeatures
