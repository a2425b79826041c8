/*
 * Builds pump commands and checks that the fields they carry fit their kind. make only gathers its
 * arguments and passes control to validate, which looks at nothing but the command itself, so a
 * command filled in by other means can be checked the same way. The checks run in order and stop
 * at the first broken rule.
 */
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpCommand.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpFailure.hpp"

#include <algorithm>
#include <initializer_list>

namespace prylfeatures {
namespace {

using CommandKind = NuzlockePumpCommand::Kind;

bool isOneOf(CommandKind kind, std::initializer_list<CommandKind> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A field the listed kinds need and every other kind must leave out.
template <typename Value>
void requireOnlyFor(
    const std::optional<Value>& field, CommandKind kind, std::initializer_list<CommandKind> kinds)
{
    // The equality enforces both directions: a reconcile without a revision compares false with
    // true, an open with one compares true with false, and both fail.
    requirePump(field.has_value() == isOneOf(kind, kinds));
}

bool isRomPath(const std::string& path)
{
    // The path must be absolute and hold no null character, which would cut it short as a C
    // string. The limit counts bytes, not characters.
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos
        && path.size() <= NuzlockePumpCommand::maximumRomPathBytes;
}

} // namespace

NuzlockePumpCommand NuzlockePumpCommand::make(std::string id, CommandKind kind,
    std::optional<std::int64_t> revision, std::optional<std::string> rom, std::optional<std::string> romPath,
    std::optional<std::string> ownerToken, std::optional<std::uint64_t> ownerGeneration,
    std::optional<prylcore::NuzlockeNativeEvent> event,
    std::optional<prylcore::NuzlockeNativeCheckpoint> checkpoint, std::optional<std::string> receiptDigest,
    std::optional<std::string> receiptOperation,
    std::optional<prylcore::NuzlockeNativeRecoveredSave> recovered,
    std::optional<std::vector<std::uint8_t>> sealedRequest, std::optional<std::string> authorization)
{
    // Positional in the order of the struct's fields, which differs from the parameter order:
    // authorization, recovered and sealedRequest come before the receipt fields here.
    NuzlockePumpCommand command { std::move(id), kind, revision, std::move(rom), std::move(romPath),
        std::move(ownerToken), ownerGeneration, std::move(event), std::move(checkpoint),
        std::move(authorization), std::move(recovered), std::move(sealedRequest), std::move(receiptDigest),
        std::move(receiptOperation) };
    command.validate();
    return command;
}

void NuzlockePumpCommand::validate() const
{
    requirePump(NuzlockeBinding::identifier(id));

    requireOnlyFor(revision, kind,
        { CommandKind::reconcile, CommandKind::verifyRecovery, CommandKind::prepareAcquisitions,
            CommandKind::prepareColdOwner, CommandKind::processNative });
    // Whether a revision belongs is settled above; this checks only its value, and 0 is allowed.
    requirePump(!revision || *revision >= 0);

    requireOnlyFor(rom, kind, { CommandKind::seed, CommandKind::replayColdEncounters });
    requirePump(!rom || NuzlockeBinding::roms().contains(*rom));

    requireOnlyFor(event, kind, { CommandKind::prepareAcquisitions, CommandKind::processNative });

    // The three owner fields go together: attachDriver needs them all, and a generation of 0
    // counts as invalid.
    if (kind == CommandKind::attachDriver) {
        requirePump(romPath && isRomPath(*romPath));
        requirePump(ownerToken && NuzlockeBinding::identifier(*ownerToken));
        requirePump(ownerGeneration && *ownerGeneration != 0);
    } else {
        requirePump(!romPath && !ownerToken && !ownerGeneration);
    }

    if (checkpoint) {
        // Unlike the event, a checkpoint is optional for these two kinds. The event must be
        // present because the checkpoint is validated against it.
        requirePump(event && isOneOf(kind, { CommandKind::prepareAcquisitions, CommandKind::processNative }));
        checkpoint->validate(*event);
    }

    requireOnlyFor(recovered, kind,
        { CommandKind::prepareAcquisitions, CommandKind::projectRecovery, CommandKind::sealRecovery });

    requireOnlyFor(sealedRequest, kind, { CommandKind::sealRecovery });
    // A present but empty request is refused too.
    requirePump(
        !sealedRequest || (!sealedRequest->empty() && sealedRequest->size() <= maximumSealedRequestBytes));

    if (recovered)
        recovered->validate();

    // The receipt fields are optional even for the kinds that take them, but come as a pair:
    // either one alone enters this branch and fails on the other.
    if (receiptDigest || receiptOperation) {
        requirePump(isOneOf(kind, { CommandKind::reconcile, CommandKind::sealRecovery }));
        requirePump(receiptDigest && NuzlockeCaptureIntent::hash(*receiptDigest));
        requirePump(receiptOperation && NuzlockeBinding::identifier(*receiptOperation));
    }

    if (authorization) {
        // Only a processNative command with a wildStart event may carry an authorization, and it
        // may also go without one.
        requirePump(kind == CommandKind::processNative && event
            && event->kind == prylcore::NuzlockeNativeEvent::Kind::wildStart);
        requirePump(NuzlockeBinding::identifier(*authorization));
    }
}

} // namespace prylfeatures
