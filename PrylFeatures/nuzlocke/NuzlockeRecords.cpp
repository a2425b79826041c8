/*
 * Builds and checks the value records that rule events carry, and converts outcomes and causes to
 * and from text. Each make function fills its record and validates it before returning, except
 * that the capture destination is range-checked before it is built. The validate methods also
 * stand alone, for a record that was filled in some other way. A record that contains another
 * validates the inner one too, so checking the outermost is enough.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"

#include <algorithm>
#include <array>

namespace prylfeatures {
namespace {

constexpr std::size_t staticIDMaximumBytes = 64;
constexpr std::int64_t partySlots = 6;
// Slots in one box, unlike NuzlockeQuarantine::boxSlots, which counts the slots of all boxes
// together.
constexpr std::int64_t boxSlots = 30;
constexpr std::int64_t boxes = 25;

// An empty text is refused and 64 bytes is still accepted. "script-8001234-3-5-2" passes,
// "Script-1" does not.
bool staticIdentifier(std::string_view text)
{
    return !text.empty() && text.size() <= staticIDMaximumBytes
        && std::all_of(text.begin(), text.end(),
            [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

// The order must match the enumerators of NuzlockeOutcome: rawValue() uses the enumerator as index
// and caseOf() casts the position back. The same holds for the causes below.
constexpr std::array outcomeTexts { "caught", "fled", "defeated", "interrupted" };
constexpr std::array causeTexts { "battle", "poison", "whiteout" };

// The match is exact, including case; an unknown text gives none instead of an error. "fled" is at
// position 1 and gives the outcome with value 1.
template <typename Case, std::size_t count>
std::optional<Case> caseOf(const std::array<const char*, count>& texts, std::string_view text)
{
    const auto found = std::find(texts.begin(), texts.end(), text);
    return found == texts.end() ? std::nullopt : std::optional(static_cast<Case>(found - texts.begin()));
}

} // namespace

NuzlockeArea NuzlockeArea::make(std::string rom, std::int64_t area, std::optional<std::string> staticID)
{
    NuzlockeArea made { std::move(rom), area, std::move(staticID) };
    made.validate();
    // Comes after validation, so area 300 is refused even with a static id. A valid area 12 with a
    // static id becomes 0, which makes the record the same wherever the encounter was met.
    if (made.staticID)
        made.area = 0;
    return made;
}

void NuzlockeArea::validate() const
{
    requireNuzlocke(NuzlockeBinding::roms().contains(rom));
    requireNuzlocke(area >= 0 && area < 256);
    requireNuzlocke(!staticID || staticIdentifier(*staticID));
}

NuzlockeEncounter NuzlockeEncounter::make(std::string id, NuzlockeArea area, NuzlockePokemonID pokemon,
    std::int64_t species, std::int64_t line, bool shiny)
{
    NuzlockeEncounter encounter { std::move(id), std::move(area), pokemon, species, line, shiny };
    encounter.validate();
    return encounter;
}

void NuzlockeEncounter::validate() const
{
    requireNuzlocke(NuzlockeBinding::identifier(id));
    const std::int64_t maximum = NuzlockeBinding::maxNational(area.rom);
    requireNuzlocke(species >= 1 && species <= maximum && line >= 1 && line <= maximum);
    // Must agree both ways. Shedinja shares personality and trainer id with the Ninjask from the
    // same evolution, so the flag is what tells the two apart.
    requireNuzlocke(pokemon.shedinja == (species == NuzlockePokemonID::shedinjaNational));
    area.validate();
}

NuzlockeCaptureIntent NuzlockeCaptureIntent::make(std::string encounter, std::string checkpointSHA256,
    std::vector<std::uint8_t> source, std::vector<std::uint8_t> nativeTrainer, std::uint32_t rngState,
    std::uint32_t liquidCrystalFlag)
{
    NuzlockeCaptureIntent intent { std::string(kindText), std::move(encounter), std::move(checkpointSHA256),
        std::move(source), std::move(nativeTrainer), rngState, liquidCrystalFlag };
    intent.validate();
    return intent;
}

// The trainer record's length is tested before its byte 8 is read, so a short record is refused
// without reading past its end.
void NuzlockeCaptureIntent::validate() const
{
    requireNuzlocke(kind == kindText);
    requireNuzlocke(NuzlockeBinding::identifier(encounter) && hash(checkpointSHA256));
    requireNuzlocke(source.size() == sourceBytes);
    // Byte 8 of the trainer record is the trainer's gender.
    requireNuzlocke(nativeTrainer.size() == nativeTrainerBytes && nativeTrainer[8] <= 1);
}

bool NuzlockeCaptureIntent::hash(std::string_view text)
{
    return platform::isLowercaseHex(text, platform::sha256HexLength);
}

// Locations 0 to 5 are party slots and the boxes follow, up to 6 + 25 * 30 - 1 = 755; 756 is
// refused.
NuzlockeCaptureDestination NuzlockeCaptureDestination::make(std::uint16_t nativeLocation)
{
    const std::int64_t location = nativeLocation;
    requireNuzlocke(location < partySlots + boxes * boxSlots);
    if (location < partySlots)
        return { "party", location, std::nullopt };
    // Slot comes first, then box, both from 0. Location 40 is 34 past the party, so slot 4 of box
    // 1.
    return { "pc", (location - partySlots) % boxSlots, (location - partySlots) / boxSlots };
}

// A party place must have no box and a PC place must have one; any other kind is refused.
void NuzlockeCaptureDestination::validate() const
{
    if (kind == "party")
        requireNuzlocke(!box && slot >= 0 && slot < partySlots);
    else
        requireNuzlocke(kind == "pc" && box && *box >= 0 && *box < boxes && slot >= 0 && slot < boxSlots);
}

NuzlockeCaptureFinalized NuzlockeCaptureFinalized::make(std::string encounter, std::string checkpointSHA256,
    std::vector<std::uint8_t> delivered, NuzlockeCaptureDestination destination)
{
    NuzlockeCaptureFinalized finalized { std::string(kindText), std::move(encounter),
        std::move(checkpointSHA256), std::move(delivered), std::move(destination) };
    finalized.validate();
    return finalized;
}

void NuzlockeCaptureFinalized::validate() const
{
    // Checked first because the length rule below treats every kind but "party" as a box.
    destination.validate();
    requireNuzlocke(kind == kindText);
    requireNuzlocke(NuzlockeBinding::identifier(encounter) && NuzlockeCaptureIntent::hash(checkpointSHA256));
    requireNuzlocke(delivered.size() == (destination.kind == "party" ? partyRecordBytes : boxRecordBytes));
}

// An enumerator value without a text makes at() throw std::out_of_range.
std::string_view rawValue(NuzlockeOutcome outcome)
{
    return outcomeTexts.at(static_cast<std::size_t>(outcome));
}

std::string_view rawValue(NuzlockeCause cause)
{
    return causeTexts.at(static_cast<std::size_t>(cause));
}

std::optional<NuzlockeOutcome> nuzlockeOutcome(std::string_view rawValue)
{
    return caseOf<NuzlockeOutcome>(outcomeTexts, rawValue);
}

std::optional<NuzlockeCause> nuzlockeCause(std::string_view rawValue)
{
    return caseOf<NuzlockeCause>(causeTexts, rawValue);
}

} // namespace prylfeatures
