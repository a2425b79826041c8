/*
 * Reads native records at fixed byte offsets, checks them, and builds the app's records from them.
 * A checkpoint is copied out of the core and parsed; from it a save image is rebuilt, either as
 * the save after the battle or as a projection of a held one. Such a projection can then be handed
 * back to the core as the new baseline, together with its event and checkpoint. Checkpoints that
 * come back from a caller are parsed again, because their bytes, not their fields, are what the
 * native calls receive.
 */
#include "PrylRuntime/session/nuzlocke/NativeNuzlockeRecoveryBridge.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace prylruntime {

namespace {

using prylcore::NuzlockeNativeCheckpoint;
using prylcore::NuzlockeNativeEvent;
using Invalid = prylcore::NuzlockeNativeEventError;

// Stands for "no location" in the records; it becomes an empty optional, never a location number.
constexpr std::uint16_t noDeliveryLocation = 0xFFFF;
constexpr std::uint32_t checkpointInfoVersion = 1;

[[noreturn]] void refuse()
{
    throw Invalid(Invalid::Case::invalid);
}

void require(bool condition)
{
    if (!condition)
        refuse();
}

// Copies the bytes because a byte buffer promises no alignment for wider types. The value is taken
// in the host's byte order, and nothing checks bounds: the offset plus the value's size must lie
// within the record.
template <typename Value> Value fieldAt(std::span<const std::uint8_t> record, std::size_t offset)
{
    Value value {};
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

std::vector<std::uint8_t> bytesAt(std::span<const std::uint8_t> record, std::size_t offset, std::size_t count)
{
    auto first = record.begin() + std::ptrdiff_t(offset);
    return std::vector<std::uint8_t>(first, first + std::ptrdiff_t(count));
}

NuzlockeNativeEvent::Kind kindOf(std::uint32_t rawValue)
{
    // An unknown kind is refused instead of being passed on as some default.
    auto kind = NuzlockeNativeEvent::kindFromRawValue(rawValue);
    require(kind.has_value());
    return *kind;
}

constexpr std::size_t deadIdentityRecordBytes = 9;
// Room for 65,536 identities of 9 bytes.
constexpr std::size_t maximumDeadIdentityRecordBytes = 589'824;
constexpr std::size_t pokemonBytes = 100;

using RebuildCall = VeskResult (*)(VeskCore*, const std::uint8_t*, std::uint64_t, const std::uint8_t*,
    std::uint64_t, std::uint8_t*, std::uint64_t, std::uint64_t*, std::uint8_t*);

// The shared path of `recover` and `projectHeld`: the two native calls have the same signature, so
// inputs and results pass the same checks whichever is used.
prylcore::NuzlockeNativeRecoveredSave rebuild(VeskCore* core, const NuzlockeNativeCheckpoint& checkpoint,
    std::span<const std::uint8_t> deadIdentities, RebuildCall call)
{
    checkpoint.validate();
    // A checkpoint whose fields were altered after parsing is not the one its data describes.
    require(NativeNuzlockeRecoveryBridge::parse(checkpoint.data) == checkpoint);
    // Whole identities only: 18 bytes are two, 20 are refused. An empty list passes, meaning no
    // dead Pokémon.
    require(deadIdentities.size() % deadIdentityRecordBytes == 0
        && deadIdentities.size() <= maximumDeadIdentityRecordBytes);
    std::vector<std::uint8_t> image(VESK_NUZLOCKE_SAVE_IMAGE_SIZE);
    std::vector<std::uint8_t> info(VESK_NUZLOCKE_RECOVERED_RECORD_SIZE);
    std::uint64_t length = 0;
    require(call(core, checkpoint.data.data(), checkpoint.data.size(), deadIdentities.data(),
                deadIdentities.size(), image.data(), image.size(), &length, info.data())
        == VESK_RESULT_OK);
    // A successful result alone is not enough: the image must also have been filled to its full
    // size.
    require(length == VESK_NUZLOCKE_SAVE_IMAGE_SIZE);
    std::span<const std::uint8_t> record(info);
    prylcore::NuzlockeNativeRecoveredSave fields;
    fields.nativeGeneration = fieldAt<std::uint64_t>(record, 0);
    fields.eventSequence = fieldAt<std::uint64_t>(record, 8);
    fields.battleSerial = fieldAt<std::uint64_t>(record, 16);
    fields.saveCounter = fieldAt<std::uint32_t>(record, 24);
    const auto delivery = fieldAt<std::uint16_t>(record, 28);
    if (delivery != noDeliveryLocation)
        fields.deliveryLocation = delivery;
    fields.terminal = record[30] != 0;
    fields.captureDelivered = record[31] != 0;
    fields.originalPokemon = bytesAt(record, 32, pokemonBytes);
    fields.deliveredPokemon = bytesAt(record, 32 + pokemonBytes, pokemonBytes);
    // Ties the answer to the checkpoint that was sent, so a save of another event or battle is
    // refused.
    require(fields.nativeGeneration == checkpoint.nativeGeneration
        && fields.eventSequence == checkpoint.eventSequence
        && fields.battleSerial == checkpoint.battleSerial);
    // The rebuilt save counts as exactly one save later. Widening first keeps 0xFFFFFFFF + 1 from
    // wrapping to 0, so a checkpoint at the highest counter is refused.
    require(std::uint64_t { fields.saveCounter } == std::uint64_t { checkpoint.saveCounter } + 1);
    // A rebuild may turn a run terminal but may not undo it.
    require(!checkpoint.terminal || fields.terminal);
    fields.image = std::move(image);
    return prylcore::NuzlockeNativeRecoveredSave::make(std::move(fields));
}

} // namespace

prylcore::NuzlockeNativeRecoveredSave NativeNuzlockeRecoveryBridge::recover(VeskCore* core,
    const NuzlockeNativeCheckpoint& checkpoint, std::span<const std::uint8_t> deadIdentityBytes)
{
    return rebuild(core, checkpoint, deadIdentityBytes, vesk_core_nuzlocke_recover_save);
}

prylcore::NuzlockeNativeRecoveredSave NativeNuzlockeRecoveryBridge::projectHeld(VeskCore* core,
    const NuzlockeNativeCheckpoint& checkpoint, std::span<const std::uint8_t> deadIdentityBytes)
{
    // Checked first, so a checkpoint of another kind never reaches the projection call.
    require(checkpoint.kind == NuzlockeNativeEvent::Kind::wildStart);
    return rebuild(core, checkpoint, deadIdentityBytes, vesk_core_nuzlocke_project_held_save);
}

void NativeNuzlockeRecoveryBridge::applyBaseline(VeskCore* core, const NuzlockeNativeEvent& event,
    const NuzlockeNativeCheckpoint& checkpoint, const prylcore::NuzlockeNativeRecoveredSave& recovered,
    const std::string& acceptedDigest)
{
    // All checks come before the native call at the end, so a mismatch throws while the core's
    // baseline is still untouched.
    checkpoint.validate(event);
    recovered.validate();
    require(event.kind == NuzlockeNativeEvent::Kind::wildStart);
    require(parse(checkpoint.data) == checkpoint);
    require(recovered.nativeGeneration == event.nativeGeneration && recovered.eventSequence == event.sequence
        && recovered.battleSerial == event.battleSerial);
    require(std::uint64_t { recovered.saveCounter } == std::uint64_t { checkpoint.saveCounter } + 1);
    // A save that already ended the run or delivered a capture cannot serve as the baseline of a
    // battle still being held.
    require(!recovered.terminal && !recovered.captureDelivered);
    // Hashes the very bytes passed on below, so an image changed since it was accepted is refused.
    // The comparison is exact, letter case included.
    require(platform::sha256Hex(recovered.image) == acceptedDigest);
    require(
        vesk_core_nuzlocke_apply_recovery_baseline(core, event.nativeGeneration, event.sequence,
            checkpoint.data.data(), checkpoint.data.size(), recovered.image.data(), recovered.image.size())
        == VESK_RESULT_OK);
}

NuzlockeNativeEvent NativeNuzlockeRecoveryBridge::event(
    const NuzlockeNativeEventRecord& native, std::uint64_t generation, const std::string& rom)
{
    std::span<const std::uint8_t> record(native);
    NuzlockeNativeEvent fields;
    // Two different counters: this one comes from the caller's session, the next from the native
    // record.
    fields.generation = generation;
    fields.nativeGeneration = fieldAt<std::uint64_t>(record, 0);
    fields.sequence = fieldAt<std::uint64_t>(record, 8);
    fields.battleSerial = fieldAt<std::uint64_t>(record, 16);
    fields.battleFlags = fieldAt<std::uint32_t>(record, 24);
    fields.kind = kindOf(fieldAt<std::uint32_t>(record, 28));
    fields.rom = rom;
    fields.area = record[32];
    fields.partySlot = record[33];
    fields.partyCount = record[34];
    fields.outcome = record[35];
    fields.sourceScript = fieldAt<std::uint32_t>(record, 36);
    fields.sourceObject = fieldAt<std::uint16_t>(record, 40);
    fields.sourceKind = record[42];
    fields.sourceMapGroup = record[43];
    fields.sourceMapNumber = record[44];
    // The offsets leave 100 bytes for this record and 600 for the party (146 − 46 and 746 − 146),
    // which the two size constants have to match.
    fields.pokemon = bytesAt(record, 46, NuzlockeNativeEvent::partyRecordBytes);
    fields.party = bytesAt(record, 146, NuzlockeNativeEvent::partyBytes);
    auto trainer = bytesAt(record, 746, NuzlockeNativeEvent::trainerBytes);
    // An all-zero block means no trainer and leaves the field unset; a single non-zero byte keeps
    // the whole block.
    if (std::any_of(trainer.begin(), trainer.end(), [](std::uint8_t byte) { return byte != 0; }))
        fields.trainer = std::move(trainer);
    return NuzlockeNativeEvent::make(std::move(fields));
}

NuzlockeNativeCheckpoint NativeNuzlockeRecoveryBridge::capture(
    VeskCore* core, const NuzlockeNativeEvent& event)
{
    std::vector<std::uint8_t> buffer(NuzlockeNativeCheckpoint::maximumBytes);
    std::uint64_t length = 0;
    require(vesk_core_nuzlocke_copy_checkpoint(
                core, event.nativeGeneration, event.sequence, buffer.data(), buffer.size(), &length)
        == VESK_RESULT_OK);
    require(length >= 1 && length <= buffer.size());
    // Only the filled part is parsed: `parse` requires the size stated in the checkpoint to equal
    // the span's, so the unused rest of the buffer would make it fail.
    auto checkpoint = parse(std::span<const std::uint8_t>(buffer.data(), std::size_t(length)));
    checkpoint.validate(event);
    return checkpoint;
}

NuzlockeNativeCheckpoint NativeNuzlockeRecoveryBridge::parse(std::span<const std::uint8_t> data)
{
    require(!data.empty() && data.size() <= NuzlockeNativeCheckpoint::maximumBytes);
    std::vector<std::uint8_t> info(VESK_NUZLOCKE_CHECKPOINT_INFO_SIZE);
    require(vesk_core_nuzlocke_checkpoint_info(data.data(), data.size(), info.data()) == VESK_RESULT_OK);
    std::span<const std::uint8_t> record(info);
    // The layout version is checked before the fields at the other offsets are relied on.
    require(fieldAt<std::uint32_t>(record, 0) == checkpointInfoVersion);
    // Cut or padded data fails here, as the stated size no longer matches.
    require(fieldAt<std::uint32_t>(record, 4) == data.size());
    require(fieldAt<std::uint32_t>(record, 8) == VESK_NUZLOCKE_SAVE_IMAGE_SIZE);
    auto kind = kindOf(fieldAt<std::uint32_t>(record, 40));

    // The battery is extracted only to be hashed; the record keeps its digest, while the bytes
    // stay within `data`.
    std::vector<std::uint8_t> battery(VESK_NUZLOCKE_SAVE_IMAGE_SIZE);
    std::uint64_t batteryLength = 0;
    require(vesk_core_nuzlocke_checkpoint_battery(
                data.data(), data.size(), battery.data(), battery.size(), &batteryLength)
        == VESK_RESULT_OK);
    require(batteryLength == VESK_NUZLOCKE_SAVE_IMAGE_SIZE);

    NuzlockeNativeCheckpoint fields;
    // An owned copy, so the record does not depend on the caller's buffer.
    fields.data.assign(data.begin(), data.end());
    // 20 bytes become 40 hexadecimal digits.
    fields.rom = platform::hexLowercase(record.subspan(44, 20));
    fields.seed = bytesAt(record, 64, NuzlockeNativeCheckpoint::seedBytes);
    fields.nativeGeneration = fieldAt<std::uint64_t>(record, 16);
    fields.eventSequence = fieldAt<std::uint64_t>(record, 24);
    fields.battleSerial = fieldAt<std::uint64_t>(record, 32);
    fields.kind = kind;
    fields.saveCounter = fieldAt<std::uint32_t>(record, 12);
    fields.baselineSHA256 = platform::sha256Hex(battery);
    fields.rngState = fieldAt<std::uint32_t>(record, 136);
    fields.liquidCrystalFlag = fieldAt<std::uint32_t>(record, 140);
    // Starts at an odd offset because the two delivery bytes at 144 and the terminal byte at 146
    // come just before it.
    fields.nativeTrainer = bytesAt(record, 147, NuzlockeNativeEvent::trainerBytes);
    auto delivery = fieldAt<std::uint16_t>(record, 144);
    if (delivery != noDeliveryLocation)
        fields.deliveryLocation = delivery;
    fields.terminal = record[146] != 0;
    return NuzlockeNativeCheckpoint::make(std::move(fields));
}

} // namespace prylruntime
