/*
 * Turns presence texts and cartridge name tables into the bounded values and wording that trade
 * rows and cards show. Incoming text is cut at its separator and read as decimals within limits,
 * and a piece that fails makes the whole result nullopt, so a caller gets no half-read record.
 * Name lookups go the other way: with no table loaded or no readable name they fall back to a
 * numbered or generic text. The functions keep no state between calls, and the species limit a
 * caller passes decides which numbers count as valid.
 */
#include "QuorHost/trading/QuorTradingCards.hpp"

#include "PrylTrade/GameTradePokemonDisplay.hpp"

#include <array>
#include <charconv>

namespace quorhost::trading {

namespace {

// The pieces are views into `text`, so they live only as long as the caller's buffer. Empty pieces
// are kept: "25:" gives "25" and "", and an empty text gives one empty piece, which lets callers
// check the exact piece count.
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
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "12x". It also accepts a leading minus, and without the last test "-0" would pass as 0.
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-')
        return std::nullopt;
    return value;
}

// Both bounds are inclusive.
std::optional<std::int64_t> within(std::string_view text, std::int64_t low, std::int64_t high)
{
    const auto value = decimal(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// The limit is exclusive and 0 is no species: a limit of 412 admits 1 to 411. The early return
// also keeps `speciesLimit - 1` from overflowing at the lowest 64-bit value.
std::optional<std::int64_t> species(std::string_view text, std::int64_t speciesLimit)
{
    if (speciesLimit < 2)
        return std::nullopt;
    return within(text, 1, speciesLimit - 1);
}

// The largest move number a card may name.
constexpr std::int64_t moveLimit = 1100;

} // namespace

std::int64_t speciesCount(const prylfeatures::GameTradeSession* names)
{
    return names ? names->speciesLimit() : defaultSpeciesCount;
}

bool tradeable(std::string_view peerROM, std::string_view own)
{
    // The same cartridge on both sides passes before the supported and pairable checks, which
    // apply only to two different ones.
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
    // The comparison is exact, letter case included, and an unlisted cartridge gets the generic
    // text below.
    for (const auto& [rom, title] : titles)
        if (rom == romSHA1)
            return title;
    return "another region";
}

std::optional<std::string> gameName(std::span<const std::uint8_t> bytes)
{
    return pryltrade::GameTradePokemonDisplay::name(bytes);
}

std::string speciesName(const prylfeatures::GameTradeSession* names, std::int64_t species)
{
    if (names) {
        // Missing bytes and bytes that do not decode both fall through to the numbered form, such
        // as "Pokémon #25".
        if (const auto bytes = names->speciesNameBytes(static_cast<int>(species)))
            if (auto name = gameName(*bytes))
                return *name;
    }
    return "Pokémon #" + std::to_string(species);
}

std::string cardDetails(const prylfeatures::GameTradeSession* names, const CardSummary& summary)
{
    using Lookup = std::optional<std::string> (prylfeatures::GameTradeSession::*)(int) const;
    // Binds one lookup method to `names` as a callback by number. The callback holds the raw
    // pointer, so it must not outlive the session, and with a null `names` it answers nullopt for
    // every number.
    const auto from = [names](Lookup lookup) {
        return [names, lookup](
                   std::int64_t id) { return names ? (names->*lookup)(static_cast<int>(id)) : std::nullopt; };
    };
    return summary.display().detail(from(&prylfeatures::GameTradeSession::itemNameForDisplay),
        from(&prylfeatures::GameTradeSession::moveNameForDisplay));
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
    // The heading is already in the list, so a translation without notes still gives two lines,
    // not a heading with nothing under it.
    if (translation->notes.empty())
        lines.emplace_back("• No changes were needed.");
    return lines;
}

std::optional<std::string> arrivalName(const QuorTradePokemon& row)
{
    return row.displayName() != row.speciesName ? std::optional(row.speciesName) : std::nullopt;
}

std::string natureText(std::int64_t nature)
{
    const auto& names = pryltrade::GameTradePokemonDisplay::natureNames();
    // The range is checked before the cast, since a negative nature would turn into a huge index.
    return nature >= 0 && nature < static_cast<std::int64_t>(names.size())
        ? std::string(names[static_cast<std::size_t>(nature)]) + " NATURE"
        : std::string("UNKNOWN NATURE");
}

void keepDistinctionsOfAlike(std::vector<QuorTradePokemon>& rows)
{
    const auto alike = [](const QuorTradePokemon& a, const QuorTradePokemon& b) {
        return a.displayName() == b.displayName() && a.levelText == b.levelText;
    };
    std::vector<bool> keep(rows.size(), false);
    // A row counts as alike only against a different row; without `one != other` each would match
    // itself and keep its distinction. Of three rows where two share name and level, those two
    // keep theirs and the third loses it.
    for (std::size_t one = 0; one < rows.size(); ++one)
        for (std::size_t other = 0; other < rows.size(); ++other)
            keep[one] = keep[one] || (one != other && alike(rows[one], rows[other]));
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (!keep[row])
            rows[row].distinction.reset();
}

std::optional<Advisory> advisory(std::string_view text, std::int64_t speciesLimit)
{
    const auto pieces = split(text, ':');
    // Five characters are enough for 65535, the highest species under the widest limit. "25:50"
    // reads as species 25 at level 50, while "25:50:" has three pieces and is refused.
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
    const auto display = pryltrade::GameTradePokemonDisplay::parse(wire, speciesLimit, moveLimit);
    if (!display)
        return std::nullopt;
    return CardSummary::of(*display);
}

} // namespace quorhost::trading
