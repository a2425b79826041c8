/*
 * Supplies the word tables, cartridge rules and checked construction behind the ledger trade
 * records. Each enum has one table that two shared templates search in opposite directions, so
 * writing and parsing cannot drift apart. Cartridges are told apart purely by comparing hash text.
 * A translation is checked in full before it is built, and a debt derives the record its owner
 * should end up with from its own fields.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include "PrylCore/RegionCartridgeStandIn.hpp"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <utility>

namespace pryltrade {
namespace {

// The array size must follow the number of entries. A surplus entry fails to compile, but a
// missing one leaves a zeroed pair at the end, and its empty word would then parse as the first
// enum value, `reserve`.
constexpr std::array<std::pair<ServiceLedgerTradeKind, std::string_view>, 6> ledgerKindWords { {
    { ServiceLedgerTradeKind::reserve, "reserve" },
    { ServiceLedgerTradeKind::accept, "accept" },
    { ServiceLedgerTradeKind::cancel, "cancel" },
    { ServiceLedgerTradeKind::deliver, "deliver" },
    { ServiceLedgerTradeKind::collect, "collect" },
    { ServiceLedgerTradeKind::abort, "abort" },
} };

constexpr std::array<std::pair<ServiceLedgerTradeStage, std::string_view>, 2> ledgerStageWords { {
    { ServiceLedgerTradeStage::committed, "committed" },
    { ServiceLedgerTradeStage::delivered, "delivered" },
} };

constexpr std::array<std::pair<ServiceLedgerTradeDirection, std::string_view>, 2> ledgerDirectionWords { {
    { ServiceLedgerTradeDirection::incoming, "incoming" },
    { ServiceLedgerTradeDirection::outgoing, "outgoing" },
} };

// Falls back to an empty view for a value outside the table, so an enum case added without a table
// row is written as an empty word instead of raising an error.
template <typename Value, std::size_t count>
std::string_view wordOf(const std::array<std::pair<Value, std::string_view>, count>& words, Value value)
{
    for (const auto& [candidate, word] : words) {
        if (candidate == value)
            return word;
    }
    return {};
}

template <typename Value, std::size_t count>
std::optional<Value> valueOf(
    const std::array<std::pair<Value, std::string_view>, count>& words, std::string_view rawValue)
{
    for (const auto& [value, word] : words) {
        if (word == rawValue)
            return value;
    }
    return std::nullopt;
}

// Hashes are compared as text and held in lowercase, so the same hash in uppercase would not be
// found.
constexpr std::array<std::string_view, 6> tradeRoms { ServiceLedgerTradeROMs::fireRed,
    ServiceLedgerTradeROMs::liquidCrystal, ServiceLedgerTradeROMs::emerald,
    ServiceLedgerTradeROMs::replacement[0], ServiceLedgerTradeROMs::replacement[1],
    ServiceLedgerTradeROMs::replacement[2] };

void requireTranslation(bool condition)
{
    if (!condition)
        throw ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidResponse);
}

// Admits plain ASCII only and counts bytes: "hoenn-2" passes, while "Hoenn", "kanto_2" and an
// empty string do not.
bool isRegionID(std::string_view region)
{
    return !region.empty() && region.size() <= 32 && std::all_of(region.begin(), region.end(), [](char c) {
        return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

bool isNote(const std::string& note)
{
    // The limit is in UTF-8 bytes, not characters: 200 characters of three bytes each make 600
    // bytes and are refused.
    if (note.empty() || note.size() > 512)
        return false;
    const QString text = QString::fromUtf8(note.data(), static_cast<qsizetype>(note.size()));
    // Whole code points are classified, so a character beyond 16 bits is judged once and not as
    // two surrogate halves. A line break falls under control characters and a zero-width joiner
    // under format characters, so a note with either is refused.
    const QList<uint> scalars = text.toUcs4();
    return std::none_of(scalars.begin(), scalars.end(), [](uint scalar) {
        const QChar::Category category = QChar::category(static_cast<char32_t>(scalar));
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

} // namespace

std::string_view rawValue(ServiceLedgerTradeKind kind)
{
    return wordOf(ledgerKindWords, kind);
}

std::optional<ServiceLedgerTradeKind> serviceLedgerTradeKind(std::string_view rawValue)
{
    return valueOf(ledgerKindWords, rawValue);
}

std::string_view rawValue(ServiceLedgerTradeStage stage)
{
    return wordOf(ledgerStageWords, stage);
}

std::optional<ServiceLedgerTradeStage> serviceLedgerTradeStage(std::string_view rawValue)
{
    return valueOf(ledgerStageWords, rawValue);
}

std::string_view rawValue(ServiceLedgerTradeDirection direction)
{
    return wordOf(ledgerDirectionWords, direction);
}

std::optional<ServiceLedgerTradeDirection> serviceLedgerTradeDirection(std::string_view rawValue)
{
    return valueOf(ledgerDirectionWords, rawValue);
}

bool ServiceLedgerTradeROMs::pairable(std::string_view a, std::string_view b)
{
    const auto listed = [](std::string_view rom) {
        return std::find(tradeRoms.begin(), tradeRoms.end(), rom) != tradeRoms.end();
    };
    return a == b || (listed(a) && listed(b));
}

bool ServiceLedgerTradeROMs::negotiatesEvolution(std::string_view romSHA1)
{
    return romSHA1 == fireRed || romSHA1 == liquidCrystal;
}

bool ServiceLedgerTradeROMs::isReplacement(std::string_view romSHA1)
{
    // A test cartridge that stands in for a replacement region's game is that region's game.
    static constexpr std::array<std::string_view, 3> replacementRegions { "kanto-radical", "johto-redux",
        "hoenn-inclement" };
    return std::find(replacement.begin(), replacement.end(), romSHA1) != replacement.end()
        || std::ranges::any_of(replacementRegions,
            [&](std::string_view region) { return prylcore::regionCartridgeStandIn(region) == romSHA1; });
}

ServiceLedgerTradeTranslation ServiceLedgerTradeTranslation::make(
    std::string fromRegion, std::string toRegion, std::vector<std::string> notes)
{
    // All checks run before anything is moved, and a seventeenth note refuses the whole
    // translation instead of being cut off. Equal regions are accepted here; `crossesRegions` is
    // what tells the two cases apart.
    requireTranslation(isRegionID(fromRegion));
    requireTranslation(isRegionID(toRegion));
    requireTranslation(notes.size() <= maximumNotes);
    for (const std::string& note : notes)
        requireTranslation(isNote(note));
    return { std::move(fromRegion), std::move(toRegion), std::move(notes) };
}

std::string ServiceLedgerTradeTranslation::title(std::string_view region)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> titles { {
        { "kanto", "Classic Kanto" },
        { "johto", "Classic Johto" },
        { "hoenn", "Classic Hoenn" },
        { "kanto-radical", "Kanto" },
        { "johto-redux", "Johto" },
        { "hoenn-inclement", "Hoenn" },
    } };
    for (const auto& [id, title] : titles) {
        if (id == region)
            return std::string(title);
    }
    // A region without a title is shown by its own ID, so a new region sent by the service still
    // gets a label.
    return std::string(region);
}

PartyMon ServiceLedgerTradeDebt::expectedReceived() const
{
    // The authorisation is validated against this debt's own incoming record, baseline and
    // nickname before its `received` bytes are used, and a throw from that check reaches the
    // caller. Without an authorisation the result comes from the incoming record alone.
    if (evolution) {
        evolution->validate(incoming, baseline, nickname);
        return PartyMon(evolution->received);
    }
    return incoming.sanitised(nickname);
}

} // namespace pryltrade
