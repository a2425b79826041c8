/*
 * Checks the shape of the native nuzlocke records. Each make() takes a filled aggregate, runs
 * validate() on it and hands it back, so a broken rule throws before the caller gets a record. A
 * checkpoint can also be checked against the event it was taken at.
 */
#include "PrylCore/NuzlockeNativeRecords.hpp"

#include "Platform/LowercaseHex.hpp"

#include <algorithm>

namespace prylcore {
namespace {

void require(bool rule)
{
    if (!rule)
        throw NuzlockeNativeEventError(NuzlockeNativeEventError::Case::invalid);
}

// An enum variable can hold a number that no enumerator names, for example after a cast, so the
// kind is looked up again by its number.
bool isKnownKind(NuzlockeNativeEvent::Kind kind)
{
    return NuzlockeNativeEvent::kindFromRawValue(static_cast<std::uint32_t>(kind)).has_value();
}

// An absent location is valid; a present one may be 0 to 425.
bool isDeliveryLocation(const std::optional<std::uint16_t>& location)
{
    return !location || *location <= NuzlockeNativeCheckpoint::maximumDeliveryLocation;
}

} // namespace

const char* NuzlockeNativeEventErrorCases::text(Case) noexcept
{
    return "The native nuzlocke record is malformed.";
}

std::optional<NuzlockeNativeEvent::Kind> NuzlockeNativeEvent::kindFromRawValue(std::uint32_t rawValue)
{
    // This range test works because the kinds are numbered 1 to 6 without gaps. A kind added after
    // captureDelivered needs a new upper bound here, and a gap in the numbering would let unknown
    // values through.
    if (rawValue < static_cast<std::uint32_t>(Kind::wildStart)
        || rawValue > static_cast<std::uint32_t>(Kind::captureDelivered))
        return std::nullopt;
    return static_cast<Kind>(rawValue);
}

NuzlockeNativeEvent NuzlockeNativeEvent::make(NuzlockeNativeEvent fields)
{
    fields.validate();
    return fields;
}

void NuzlockeNativeEvent::validate() const
{
    require(generation != 0 && nativeGeneration != 0 && sequence != 0);
    require(isKnownKind(kind));
    require(partyCount <= 6 && sourceKind <= 2);
    require(pokemon.size() == partyRecordBytes && party.size() == partyBytes);
    require(!trainer || trainer->size() == trainerBytes);
    require(platform::isLowercaseHex(rom, platform::sha1HexLength));
}

NuzlockeNativeCheckpoint NuzlockeNativeCheckpoint::make(NuzlockeNativeCheckpoint fields)
{
    fields.validate();
    return fields;
}

void NuzlockeNativeCheckpoint::validate() const
{
    require(!data.empty() && data.size() <= maximumBytes);
    require(platform::isLowercaseHex(rom, platform::sha1HexLength));
    require(platform::isLowercaseHex(baselineSHA256, platform::sha256HexLength));
    // A seed of the right length is still refused when all its bytes are zero.
    require(seed.size() == seedBytes
        && std::any_of(seed.begin(), seed.end(), [](std::uint8_t byte) { return byte != 0; }));
    require(nativeGeneration != 0 && eventSequence != 0);
    require(isKnownKind(kind));
    // The size test must come first: it stops the evaluation before index 8 of a shorter array is
    // read.
    require(nativeTrainer.size() == NuzlockeNativeEvent::trainerBytes && nativeTrainer[8] <= 1);
    require(isDeliveryLocation(deliveryLocation));
}

// Both records must pass on their own before they are compared. A checkpoint with eventSequence 7
// does not belong to an event with sequence 8 and is refused.
void NuzlockeNativeCheckpoint::validate(const NuzlockeNativeEvent& event) const
{
    validate();
    event.validate();
    require(rom == event.rom && nativeGeneration == event.nativeGeneration && eventSequence == event.sequence
        && battleSerial == event.battleSerial && kind == event.kind);
}

NuzlockeNativeRecoveredSave NuzlockeNativeRecoveredSave::make(NuzlockeNativeRecoveredSave fields)
{
    fields.validate();
    return fields;
}

void NuzlockeNativeRecoveredSave::validate() const
{
    require(image.size() == imageBytes);
    require(nativeGeneration != 0 && eventSequence != 0);
    require(originalPokemon.size() == NuzlockeNativeEvent::partyRecordBytes
        && deliveredPokemon.size() == NuzlockeNativeEvent::partyRecordBytes);
    require(isDeliveryLocation(deliveryLocation));
    // A delivered capture needs a location, but a location without a delivery is allowed.
    require(deliveryLocation || !captureDelivered);
}

} // namespace prylcore
