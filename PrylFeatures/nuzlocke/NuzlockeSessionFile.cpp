// The rules session file: its format, its consistency rules, its lock, its loading and its durable writes.
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeFiles.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonText.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"
#include "PrylTradeStorage/disk/JournalFileSteps.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <limits>
#include <sys/file.h>

namespace prylfeatures {
namespace {

namespace files = pryltradestorage::journalfiles;
using SessionCase = NuzlockeSessionError::Case;

constexpr auto metadataBytes = static_cast<std::size_t>(NuzlockeLimits::sessionMetadataBytes);
constexpr auto largestSequence = std::numeric_limits<std::int64_t>::max();

std::vector<std::uint8_t> ownedBytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

// Runs a step of the disk layer; its failure is the coordinator's `storageFailed`.
template <typename Step> auto storageFailedOnFailure(Step&& step)
{
    // Only the disk layer's own error type is translated; others pass, among them the
    // `storageFailed` that `folderOf` throws itself.
    try {
        return step();
    } catch (const pryltradestorage::TradeJournalError&) {
        throw NuzlockeSessionError(SessionCase::storageFailed);
    }
}

// Callers here pass false for `create`, so a directory that has gone since construction is a
// failure and is not made anew.
files::Descriptor folderOf(const std::filesystem::path& directory, bool create)
{
    std::optional<files::Descriptor> folder = files::openJournalRoot("file://" + directory.string(), create);
    requireSession(folder.has_value(), SessionCase::storageFailed);
    return std::move(*folder);
}

} // namespace

std::vector<std::uint8_t> NuzlockeSessionCoordinator::encode(const Metadata& metadata)
{
    return ownedBytesOf(nuzlockeJsonText(metadata));
}

// An interrupted open or close encodes its stored control again, so the same control must keep
// giving the same bytes for the resent request to be unchanged.
std::vector<std::uint8_t> NuzlockeSessionCoordinator::encode(const Control& control)
{
    return ownedBytesOf(nuzlockeJsonText(control));
}

// The rules in their order; the first broken one ends the check.
void NuzlockeSessionCoordinator::validate(const Metadata& metadata, const std::string& profile)
{
    requireSession(metadata.schema == 1 && metadata.profile == profile, SessionCase::corruptMetadata);
    // A replay needs a range that is not empty: from 4 through 7 passes, from 4 through 4 does
    // not. It also belongs to the bound session, so it cannot outlive that session's close.
    if (const auto& replay = metadata.coldEncounterReplay)
        requireSession(NuzlockeBinding::replacementRoms().contains(replay->rom)
                && NuzlockeBinding::identifier(replay->session) && replay->saveRevision >= 0
                && replay->fromSequence >= 0 && replay->throughSequence > replay->fromSequence
                && replay->throughSequence != largestSequence && metadata.binding
                && metadata.binding->session == replay->session && metadata.phase != Phase::closed,
            SessionCase::corruptMetadata);
    if (const auto& binding = metadata.binding) {
        // Throws the binding's own error, so a malformed binding is reported differently from one
        // that belongs to another profile.
        binding->validate();
        requireSession(binding->profile == profile, SessionCase::corruptMetadata);
    }
    const auto& control = metadata.control;
    switch (metadata.phase) {
    case Phase::closed:
        // A binding is allowed to remain here, which is why `openBoundSession` cannot take its
        // presence as a sign of an open session.
        requireSession(
            !control && !metadata.closingState && !metadata.journalExpected, SessionCase::corruptMetadata);
        return;
    case Phase::open:
        // `journalExpected` may have either value, because phase open is stored before the journal
        // is attached.
        requireSession(metadata.binding && !control && !metadata.closingState, SessionCase::corruptMetadata);
        return;
    case Phase::opening:
    case Phase::closing:
        break;
    }
    // Shared by both phases that wait for a reply: without a valid control there would be nothing
    // to send again.
    requireSession(control && control->v == 1 && NuzlockeBinding::identifier(control->operation)
            && control->expectedSequence >= 0 && control->saveRevision >= 0,
        SessionCase::corruptMetadata);
    if (metadata.phase == Phase::opening) {
        // No binding is demanded, since a first open has none until the service answers.
        requireSession(control->action == "open_session" && !control->session
                && (!control->resumeSession || NuzlockeBinding::identifier(*control->resumeSession))
                && !metadata.closingState,
            SessionCase::corruptMetadata);
        return;
    }
    // The closing state must stand at the sequence the request names, as the reply is later
    // compared with both.
    requireSession(metadata.binding && control->action == "close_session"
            && control->session == metadata.binding->session && !control->resumeSession
            && metadata.closingState && !metadata.closingState->active
            && metadata.closingState->sequence == control->expectedSequence,
        SessionCase::corruptMetadata);
}

std::vector<std::uint8_t> NuzlockeSessionCoordinator::seal(std::span<const std::uint8_t> payload)
{
    // The payload travels as base64 so that the digest covers its exact bytes, however the JSON
    // around it is written.
    return ownedBytesOf(nuzlockeJsonText(
        { { "payload", prylcore::base64Encoded(payload) }, { "sha256", platform::sha256Hex(payload) } }));
}

NuzlockeSessionMetadata NuzlockeSessionCoordinator::unseal(
    std::span<const std::uint8_t> stored, const std::string& profile)
{
    // The order matters: size before parsing, digest before the payload is read as metadata, and
    // the rules last, on complete values.
    requireSession(stored.size() <= metadataBytes, SessionCase::corruptMetadata);
    const nlohmann::json envelope = platform::parseJsonOrThrow(stored);
    const nuzlockejson::Fields fields(envelope);
    const std::vector<std::uint8_t> payload = fields.base64("payload");
    const std::string digest = fields.text("sha256");
    // The digest covers the stored bytes themselves, compared as exact text.
    requireSession(platform::sha256Hex(payload) == digest, SessionCase::corruptMetadata);
    const Metadata metadata = platform::parseJsonOrThrow(payload).get<Metadata>();
    validate(metadata, profile);
    return metadata;
}

void NuzlockeSessionCoordinator::persist(const Metadata& metadata, const std::filesystem::path& location,
    const pryltradestorage::JournalFault& fault)
{
    const std::vector<std::uint8_t> envelope = seal(encode(metadata));
    // Measured on the envelope with the limit that `unseal` applies, so an oversized file is
    // refused here and not at the next load. Base64 makes the payload a third larger: 300 bytes
    // become 400 characters.
    requireSession(envelope.size() <= metadataBytes, SessionCase::storageFailed);
    storageFailedOnFailure([&] {
        const files::Descriptor folder = folderOf(location.parent_path(), false);
        replaceNuzlockeFile(folder.get(), ".rules-session-", location.filename().string(), envelope, fault);
        return 0;
    });
}

void NuzlockeSessionCoordinator::lock()
{
    m_lock = storageFailedOnFailure([&] {
        const files::Descriptor folder = folderOf(m_directory, false);
        return files::openLockFile(folder.get(), std::string(lockName), "open nuzlocke session lock");
    });
    // The lock belongs to this opening of the file, so a second coordinator in the same process is
    // refused as well. A signal that interrupts the call only leads to another try; any other
    // failure is reported as `operationInProgress`.
    while (::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // Another coordinator holds the directory; it is not waited for.
        if (errno != EINTR) {
            m_lock = {};
            throw NuzlockeSessionError(SessionCase::operationInProgress);
        }
    }
}

NuzlockeSessionMetadata NuzlockeSessionCoordinator::load() const
{
    // Not wrapped in `storageFailedOnFailure`, so a read error of the disk layer reaches the
    // caller as it is.
    const std::optional<std::vector<std::uint8_t>> stored = [&] {
        const files::Descriptor folder = folderOf(m_directory, false);
        return readNuzlockeFile(folder.get(), std::string(metadataName), metadataBytes);
    }();
    if (!stored) {
        Metadata fresh;
        fresh.profile = m_profile;
        // Uses `persist` and not `store`, because the constructor assigns the returned metadata
        // itself.
        persist(fresh, m_metadataURL, m_fault);
        return fresh;
    }
    return unseal(*stored, m_profile);
}

// Callers copy `m_metadata`, change some fields and pass the copy, so what they leave alone
// carries over. The rules of `validate` are not checked here; a copy that breaks them would be
// written and then refused at the next load.
void NuzlockeSessionCoordinator::store(Metadata next)
{
    try {
        persist(next, m_metadataURL, m_fault);
    } catch (...) {
        // After a failed write it is unknown whether the old or the new file is on disk, so memory
        // can no longer be matched to it and `Busy` refuses all further operations.
        m_faulted = true;
        throw;
    }
    // Memory follows the disk, so it never shows a phase that was not stored.
    m_metadata = std::move(next);
}

} // namespace prylfeatures
