#include "QuorHost/trading/QuorTradingCards.hpp"

#include <QString>

#include <array>
#include <charconv>

namespace quorhost::trading {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

// A non-empty run of ASCII digits that fits a signed 64-bit integer.
std::optional<std::int64_t> decimal(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-')
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> within(std::string_view text, std::int64_t low, std::int64_t high)
{
    const auto value = decimal(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> species(std::string_view text, std::int64_t speciesLimit)
{
    if (speciesLimit < 2)
        return std::nullopt;
    return within(text, 1, speciesLimit - 1);
}

std::optional<std::vector<std::int64_t>> numbers(
    std::string_view text, std::size_t most, std::int64_t low, std::int64_t high)
{
    const auto pieces = split(text, '.');
    if (pieces.size() > most)
        return std::nullopt;
    std::vector<std::int64_t> values;
    for (const auto piece : pieces) {
        const auto value = within(piece, low, high);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

constexpr std::array<const char*, 25> natures { "HARDY", "LONELY", "BRAVE", "ADAMANT", "NAUGHTY", "BOLD",
    "DOCILE", "RELAXED", "IMPISH", "LAX", "TIMID", "HASTY", "SERIOUS", "JOLLY", "NAIVE", "MODEST", "MILD",
    "QUIET", "BASHFUL", "RASH", "CALM", "GENTLE", "SASSY", "CAREFUL", "QUIRKY" };

// The text of one byte of the game's character set; none for a byte the screen does not show.
std::optional<std::string> character(std::uint8_t byte)
{
    if (byte == 0x00)
        return " ";
    if (byte >= 0xA1 && byte <= 0xAA)
        return std::string(1, static_cast<char>('0' + byte - 0xA1));
    if (byte >= 0xBB && byte <= 0xD4)
        return std::string(1, static_cast<char>('A' + byte - 0xBB));
    if (byte >= 0xD5 && byte <= 0xEE)
        return std::string(1, static_cast<char>('a' + byte - 0xD5));
    switch (byte) {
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
        return std::nullopt;
    }
}

} // namespace

std::int64_t speciesCount(const prylfeatures::GameTradeSession* names)
{
    return names ? names->speciesLimit() : defaultSpeciesCount;
}

bool tradeable(std::string_view peerROM, std::string_view own)
{
    return peerROM == own
        || (prylfeatures::GameTradeSession::supports(peerROM)
            && pryltrade::ServiceLedgerTradeROMs::pairable(own, peerROM));
}

std::string regionTitle(std::string_view romSHA1)
{
    static constexpr std::array<std::pair<std::string_view, const char*>, 6> titles { {
        { pryltrade::ServiceLedgerTradeROMs::fireRed, "Classic Kanto" },
        { pryltrade::ServiceLedgerTradeROMs::liquidCrystal, "Classic Johto" },
        { pryltrade::ServiceLedgerTradeROMs::emerald, "Classic Hoenn" },
        { "964f951a0fdaf209e4ea1344883ef0d557bb3a80", "Kanto" },
        { "891496dd316484c2bc99d63abe64b35a13ba34ce", "Johto" },
        { "207ed266cf2ebd209da0c0076eeda9c828d880f1", "Hoenn" },
    } };
    for (const auto& [rom, title] : titles)
        if (rom == romSHA1)
            return title;
    return "another region";
}

std::optional<std::string> gameName(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const auto byte : bytes.first(std::min<std::size_t>(bytes.size(), 10))) {
        if (byte == 0xFF)
            break;
        const auto piece = character(byte);
        if (!piece)
            return std::nullopt;
        text += *piece;
    }
    const auto trimmed = QString::fromStdString(text).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toStdString();
}

std::string speciesName(const prylfeatures::GameTradeSession* names, std::int64_t species)
{
    if (names) {
        if (const auto bytes = names->speciesNameBytes(static_cast<int>(species)))
            if (auto name = gameName(*bytes))
                return *name;
    }
    return "Pokémon #" + std::to_string(species);
}

std::string cardDetails(const prylfeatures::GameTradeSession* names, const CardSummary& summary)
{
    std::string item = "NOTHING";
    if (summary.item != 0) {
        const auto name = names ? names->itemNameForDisplay(static_cast<int>(summary.item)) : std::nullopt;
        item = name.value_or("Unknown item");
    }
    std::string moves = "NO MOVES";
    if (!summary.moves.empty()) {
        moves = "MOVES: ";
        for (std::size_t index = 0; index < summary.moves.size(); ++index) {
            const auto name
                = names ? names->moveNameForDisplay(static_cast<int>(summary.moves[index])) : std::nullopt;
            moves += (index ? ", " : "") + name.value_or("Unknown move");
        }
    }
    const auto stat = [&](std::size_t index) { return std::to_string(summary.stats.at(index)); };
    return "LV" + std::to_string(summary.level) + "  " + natures.at(static_cast<std::size_t>(summary.nature))
        + " NATURE\nHOLDS " + item + "\n" + moves + "\nHP " + stat(0) + "  ATTACK " + stat(1) + "  DEFENSE "
        + stat(2) + "\nSP. ATK " + stat(4) + "  SP. DEF " + stat(5) + "  SPEED " + stat(3);
}

std::vector<std::string> translationLines(
    const std::optional<pryltrade::ServiceLedgerTradeTranslation>& translation)
{
    if (!translation)
        return {};
    using pryltrade::ServiceLedgerTradeTranslation;
    std::vector<std::string> lines { translation->crossesRegions()
            ? "Translated from " + ServiceLedgerTradeTranslation::title(translation->fromRegion) + " to "
                + ServiceLedgerTradeTranslation::title(translation->toRegion) + ":"
            : "Changes on arrival:" };
    for (const auto& note : translation->notes)
        lines.push_back("• " + note);
    if (translation->notes.empty())
        lines.emplace_back("• No changes were needed.");
    return lines;
}

std::optional<Advisory> advisory(std::string_view text, std::int64_t speciesLimit)
{
    const auto pieces = split(text, ':');
    if (pieces.size() != 2 || pieces[0].size() > 5)
        return std::nullopt;
    const auto kind = trading::species(pieces[0], speciesLimit);
    const auto level = within(pieces[1], 1, 100);
    if (!kind || !level)
        return std::nullopt;
    return Advisory { *kind, *level };
}

std::optional<CardSummary> cardSummary(std::string_view wire, std::int64_t speciesLimit)
{
    if (wire.size() > 64)
        return std::nullopt;
    const auto pieces = split(wire, ':');
    if (pieces.size() != 6)
        return std::nullopt;
    const auto kind = trading::species(pieces[0], speciesLimit);
    const auto level = within(pieces[1], 1, 100);
    const auto item = within(pieces[2], 0, 1000);
    const auto nature = within(pieces[5], 0, 24);
    const auto moves = pieces[3].empty() ? std::vector<std::int64_t>() : numbers(pieces[3], 4, 1, 1100);
    const auto stats = numbers(pieces[4], 6, 0, 999);
    if (!kind || !level || !item || !nature || !moves || !stats || stats->size() != 6)
        return std::nullopt;
    return CardSummary {
        .species = *kind, .level = *level, .item = *item, .nature = *nature, .moves = *moves, .stats = *stats
    };
}

} // namespace quorhost::trading
