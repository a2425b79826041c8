/*
 * Turns pump commands into JSON and back. One table pairs each command kind with its wire text and
 * serves both directions, so a kind reads back as it was written. nlohmann::json finds these
 * conversions by argument type, and those of the whole command rely on those of the kind for the
 * nested value. A field name has to be the same where it is written and where it is read.
 */
#include "PrylCore/Base64.hpp"
#include "PrylCore/NuzlockeNativeJson.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpCommand.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpText.hpp"

#include <array>

namespace prylfeatures {
namespace {

using nlohmann::json;
using nuzlockejson::Fields;
using nuzlockejson::putIfPresent;
using CommandKind = NuzlockePumpCommand::Kind;

// The array size is set by hand: a 17th row does not compile until it is raised, while a size
// above the number of rows leaves trailing entries with a zero kind and an empty text.
constexpr std::array<std::pair<CommandKind, std::string_view>, 16> kindTexts { {
    { CommandKind::open, "open" },
    { CommandKind::flush, "flush" },
    { CommandKind::reconcile, "reconcile" },
    { CommandKind::close, "close" },
    { CommandKind::state, "state" },
    { CommandKind::seed, "seed" },
    { CommandKind::replayColdEncounters, "replay_cold_encounters" },
    { CommandKind::verifyRecovery, "verify_recovery" },
    { CommandKind::prepareAcquisitions, "prepare_acquisitions" },
    { CommandKind::openRecovery, "open_recovery" },
    { CommandKind::recoveryState, "recovery_state" },
    { CommandKind::projectRecovery, "project_recovery" },
    { CommandKind::sealRecovery, "seal_recovery" },
    { CommandKind::attachDriver, "attach_driver" },
    { CommandKind::prepareColdOwner, "prepare_cold_owner" },
    { CommandKind::processNative, "process_native" },
} };

std::optional<NuzlockePumpCommand::Kind> nuzlockePumpCommandKind(std::string_view rawValue)
{
    return nuzlockepump::caseOf(kindTexts, rawValue);
}

} // namespace

std::string_view rawValue(NuzlockePumpCommand::Kind kind)
{
    return nuzlockepump::textOf(kindTexts, kind);
}

void to_json(json& out, NuzlockePumpCommand::Kind kind)
{
    out = rawValue(kind);
}

void from_json(const json& in, NuzlockePumpCommand::Kind& kind)
{
    kind = nuzlockepump::textCase(in, &nuzlockePumpCommandKind, "command kind");
}

void to_json(json& out, const NuzlockePumpCommand& command)
{
    // Both inner lists are pairs that start with a string, so nlohmann::json builds an object here
    // and not an array. The kind passes through its own to_json and appears as text, for example
    // "verify_recovery".
    out = { { "id", command.id }, { "kind", command.kind } };
    putIfPresent(out, "revision", command.revision);
    putIfPresent(out, "rom", command.rom);
    putIfPresent(out, "romPath", command.romPath);
    putIfPresent(out, "ownerToken", command.ownerToken);
    putIfPresent(out, "ownerGeneration", command.ownerGeneration);
    putIfPresent(out, "event", command.event);
    putIfPresent(out, "checkpoint", command.checkpoint);
    putIfPresent(out, "authorization", command.authorization);
    putIfPresent(out, "recovered", command.recovered);
    // JSON has no type for raw bytes, so they travel as base64 text, which from_json decodes
    // again.
    if (command.sealedRequest)
        out["sealedRequest"] = prylcore::base64Encoded(*command.sealedRequest);
    putIfPresent(out, "receiptDigest", command.receiptDigest);
    putIfPresent(out, "receiptOperation", command.receiptOperation);
}

void from_json(const json& in, NuzlockePumpCommand& command)
{
    const Fields fields(in);
    // The new value is complete before it is assigned: a field that throws while being read leaves
    // the old command untouched, and an absent optional field ends up empty instead of keeping its
    // old value. The initializers must follow the declaration order of the struct.
    command = {
        .id = fields.text("id"),
        .kind = fields.get<CommandKind>("kind"),
        .revision = fields.optionalInteger<std::int64_t>("revision"),
        .rom = fields.optionalGet<std::string>("rom"),
        .romPath = fields.optionalGet<std::string>("romPath"),
        .ownerToken = fields.optionalGet<std::string>("ownerToken"),
        .ownerGeneration = fields.optionalInteger<std::uint64_t>("ownerGeneration"),
        .event = fields.optionalGet<prylcore::NuzlockeNativeEvent>("event"),
        .checkpoint = fields.optionalGet<prylcore::NuzlockeNativeCheckpoint>("checkpoint"),
        .authorization = fields.optionalGet<std::string>("authorization"),
        .recovered = fields.optionalGet<prylcore::NuzlockeNativeRecoveredSave>("recovered"),
        .sealedRequest
        = fields.optional("sealedRequest") ? std::optional(fields.base64("sealedRequest")) : std::nullopt,
        .receiptDigest = fields.optionalGet<std::string>("receiptDigest"),
        .receiptOperation = fields.optionalGet<std::string>("receiptOperation"),
    };
}

} // namespace prylfeatures
