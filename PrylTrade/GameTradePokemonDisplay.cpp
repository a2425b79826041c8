/*
 * Builds the summary shown for an offered Pokémon, either from a party record or from its short
 * text form, and turns it into card text. The text is split and every number is checked against
 * its range before an object is made, so one bad field rejects the whole wire. Both routes end in
 * the same constructor, whose checks let the card be written without testing indexes again.
 * Nicknames take a separate path, from game bytes to UTF-8.
 */
#include "PrylTrade/GameTradePokemonDisplay.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <utility>

namespace pryltrade {
namespace {

constexpr std::size_t maximumWireBytes = 64;

// Empty pieces are kept so that a missing field stays visible: "84.45" gives two pieces, "1:"
// gives "1" and "", and empty text gives one empty piece.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    while (true) {
        const auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

// Digits only, read in base 10, within [low, high].
std::optional<std::int64_t> wireNumber(std::string_view text, std::int64_t low, std::int64_t high)
{
    // The digit test comes first because from_chars would accept a leading minus sign.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits is reported through `error`, so it is refused and does not
    // wrap.
    if (error != std::errc {} || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Every piece of `field` split at "." as a number within [low, high]; none when one is not.
std::optional<std::vector<std::int64_t>> wireNumbers(
    std::string_view field, std::int64_t low, std::int64_t high)
{
    std::vector<std::int64_t> values;
    // An empty field yields one empty piece and so none, never an empty list. A caller that allows
    // an empty field has to test for it first.
    for (const auto piece : splitKeepingEmpty(field, '.')) {
        const auto value = wireNumber(piece, low, high);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

std::vector<std::int64_t> statsOf(const PartyMon& mon)
{
    const auto stats = mon.stats();
    return { stats.begin(), stats.end() };
}

// The UTF-8 text for one name byte, or null for a byte outside the table. Letters run without a
// gap from 0xBB: 0xD5 is index 26, "a".
const char* decodedNameCharacter(std::uint8_t byte)
{
    static constexpr const char* letters[] = { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
        "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "a", "b", "c", "d", "e", "f",
        "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z" };
    static constexpr const char* digits[] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9" };
    if (byte >= 0xBB && byte <= 0xEE)
        return letters[byte - 0xBB];
    if (byte >= 0xA1 && byte <= 0xAA)
        return digits[byte - 0xA1];
    switch (byte) {
    case 0x00:
        return " ";
    case 0xAD:
        return ".";
    case 0xAE:
        return "-";
    case 0xB4:
        return "’";
    case 0xB5:
        return "♂";
    case 0xB6:
        return "♀";
    default:
        return nullptr;
    }
}

} // namespace

const std::array<const char*, 25>& GameTradePokemonDisplay::natureNames()
{
    static constexpr std::array<const char*, 25> names { "HARDY", "LONELY", "BRAVE", "ADAMANT", "NAUGHTY",
        "BOLD", "DOCILE", "RELAXED", "IMPISH", "LAX", "TIMID", "HASTY", "SERIOUS", "JOLLY", "NAIVE", "MODEST",
        "MILD", "QUIET", "BASHFUL", "RASH", "CALM", "GENTLE", "SASSY", "CAREFUL", "QUIRKY" };
    return names;
}

GameTradePokemonDisplay::GameTradePokemonDisplay(std::int64_t species, std::int64_t level, std::int64_t item,
    std::int64_t nature, std::vector<std::int64_t> moves, std::vector<std::int64_t> stats)
    : m_species(species)
    , m_level(level)
    , m_item(item)
    , m_nature(nature)
    , m_moves(std::move(moves))
    , m_stats(std::move(stats))
{
    // Nature later indexes natureNames() and the stats are read by position, so both are checked
    // here. The other values are stored as given.
    if (m_nature < 0 || m_nature >= static_cast<std::int64_t>(natureNames().size()) || m_stats.size() != 6)
        throw std::invalid_argument("A Pokémon's card needs a nature from 0 to 24 and six stats.");
}

GameTradePokemonDisplay::GameTradePokemonDisplay(const PartyMon& mon)
    : GameTradePokemonDisplay(
        mon.species(), mon.level(), mon.heldItem(), mon.nature(), mon.moves(), statsOf(mon))
{
}

std::optional<GameTradePokemonDisplay> GameTradePokemonDisplay::parse(
    std::string_view wire, std::int64_t speciesLimit, std::int64_t moveLimit)
{
    if (wire.size() > maximumWireBytes)
        return std::nullopt;
    const auto fields = splitKeepingEmpty(wire, ':');
    // A limit below 2 would leave no valid species, since the range is 1 to speciesLimit - 1.
    if (fields.size() != 6 || speciesLimit < 2)
        return std::nullopt;
    const auto species = wireNumber(fields[0], 1, speciesLimit - 1);
    const auto level = wireNumber(fields[1], 1, 100);
    const auto item = wireNumber(fields[2], 0, 1000);
    const auto nature = wireNumber(fields[5], 0, 24);
    // An empty field means no moves. Unlike the species limit, `moveLimit` is itself a valid ID.
    const auto moves = fields[3].empty() ? std::vector<std::int64_t> {}
                                         : wireNumbers(fields[3], 1, std::max<std::int64_t>(moveLimit, 1));
    const auto stats = wireNumbers(fields[4], 0, 999);
    if (!species || !level || !item || !nature || !moves || moves->size() > 4 || !stats || stats->size() != 6)
        return std::nullopt;
    return GameTradePokemonDisplay(*species, *level, *item, *nature, *moves, *stats);
}

std::string GameTradePokemonDisplay::detail(const NameLookup& itemName, const NameLookup& moveName) const
{
    std::string card = "LV" + std::to_string(m_level) + "  "
        + natureNames()[static_cast<std::size_t>(m_nature)] + " NATURE\n";
    // Item 0 means nothing is held and is not looked up.
    card += "HOLDS " + (m_item == 0 ? std::string("NOTHING") : itemName(m_item).value_or("Unknown item"))
        + "\n";
    if (m_moves.empty()) {
        card += "NO MOVES";
    } else {
        card += "MOVES: ";
        for (std::size_t index = 0; index < m_moves.size(); ++index)
            card += (index == 0 ? "" : ", ") + moveName(m_moves[index]).value_or("Unknown move");
    }
    card += "\nHP " + std::to_string(m_stats[0]) + "  ATTACK " + std::to_string(m_stats[1]) + "  DEFENSE "
        + std::to_string(m_stats[2]) + "\n";
    // Speed is stored before the special stats but printed last: 20.11.9.14.10.10 shows SP. ATK
    // 10, SP. DEF 10 and SPEED 14.
    card += "SP. ATK " + std::to_string(m_stats[4]) + "  SP. DEF " + std::to_string(m_stats[5]) + "  SPEED "
        + std::to_string(m_stats[3]);
    return card;
}

std::optional<std::string> GameTradePokemonDisplay::name(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const auto byte : bytes.first(std::min<std::size_t>(bytes.size(), 10))) {
        // Ends the name, so bytes after it cannot make it undecodable.
        if (byte == 0xFF)
            break;
        const auto* character = decodedNameCharacter(byte);
        if (!character)
            return std::nullopt;
        text += character;
    }
    // Trims spaces at both ends and keeps inner ones. An empty name is treated like a blank one.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace pryltrade
