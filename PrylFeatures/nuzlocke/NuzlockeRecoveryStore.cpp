/*
 * Carries one pending checkpoint through its steps and saves each step to the recovery file before
 * memory changes. The order is prepare, markRulesRecorded, seal, then accept, which clears the
 * checkpoint and keeps a summary that later ones are measured against; accept also works without a
 * seal. Repeating a step with the same values succeeds without a write, while differing values are
 * refused. After a failed write the store refuses all further work.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJournalEvent.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"

namespace prylfeatures {
namespace {

using Refusal = NuzlockeRecoveryError::Case;

// 64 lowercase hexadecimal characters.
bool hex(std::string_view text)
{
    return NuzlockeCaptureIntent::hash(text);
}

// The folder, once the profile proved an identifier; nothing on disk is touched before.
const std::filesystem::path& folderOfProfile(
    const std::filesystem::path& directory, const std::string& profile)
{
    requireRecovery(NuzlockeBinding::identifier(profile), Refusal::invalid);
    return directory;
}

// Applies to a summary read from disk, which is why a broken one counts as corrupt and not as
// invalid input. A revision starts at 1 because an acceptance always names one above a pending
// saveRevision of at least 0.
void validateAccepted(const NuzlockeRecoveryAccepted& accepted)
{
    requireRecovery(NuzlockeBinding::roms().contains(accepted.rom) && hex(accepted.checkpoint)
            && hex(accepted.digest) && accepted.revision >= 1 && accepted.rulesSequence >= 0
            && NuzlockeBinding::identifier(accepted.operation),
        Refusal::corrupt);
}

} // namespace

NuzlockeRecoveryStore::NuzlockeRecoveryStore(
    const std::filesystem::path& directory, const std::string& profile, pryltradestorage::JournalFault fault)
    : m_file(folderOfProfile(directory, profile))
    , m_fault(std::move(fault))
{
    // The JSON readers check no rules, so everything stored is checked before it becomes the
    // store's image. A file of another profile or schema is a conflict and stays untouched.
    if (std::optional<NuzlockeRecoveryImage> stored = m_file.read()) {
        requireRecovery(stored->schema == 1 && stored->profile == profile, Refusal::conflict);
        if (stored->current)
            validate(*stored->current, profile);
        if (stored->accepted)
            validateAccepted(*stored->accepted);
        m_image = std::move(*stored);
        return;
    }
    NuzlockeRecoveryImage fresh { 1, profile, std::nullopt, std::nullopt };
    // Written directly and not through commit: if this throws, construction fails and no store
    // remains that would need the faulted mark.
    m_file.persist(fresh, m_fault);
    m_image = std::move(fresh);
}

std::string NuzlockeRecoveryStore::hash(std::span<const std::uint8_t> bytes)
{
    return platform::sha256Hex(bytes);
}

std::optional<NuzlockeRecoveryStore::Record> NuzlockeRecoveryStore::current() const
{
    // Once a write has failed, the image in memory may differ from the file, so not even reading
    // it is allowed.
    requireRecovery(!m_faulted, Refusal::corrupt);
    return m_image.current;
}

NuzlockeRecoveryStore::Record NuzlockeRecoveryStore::prepare(const NuzlockeBinding& binding,
    const std::string& ownerToken, const prylcore::NuzlockeNativeEvent& event,
    const prylcore::NuzlockeNativeCheckpoint& checkpoint, std::int64_t saveRevision,
    std::int64_t rulesSequence, const std::optional<NuzlockeEvent>& rulesEvent)
{
    requireRecovery(!m_faulted, Refusal::corrupt);
    Record record { binding, ownerToken, event, checkpoint, hash(checkpoint.data), saveRevision,
        rulesSequence, rulesEvent, false, std::nullopt };
    // Runs before any comparison, so a malformed request is reported as invalid even when it would
    // also conflict with the pending checkpoint.
    validate(record, m_image.profile);

    if (const std::optional<Record>& pending = m_image.current) {
        if (pending->ownerToken == ownerToken && pending->event.sequence == event.sequence) {
            // The same checkpoint again: its later steps are kept, and nothing else may differ.
            Record asPrepared = *pending;
            // The new record was built with no recorded rule and no candidate. Resetting both in
            // the copy leaves only the fields fixed at preparation to compare, and the caller gets
            // the stored record with its progress, so it can resume where it stopped.
            asPrepared.rulesRecorded = false;
            asPrepared.candidate.reset();
            requireRecovery(asPrepared == record, Refusal::conflict);
            return *pending;
        }
        // A later event of the same run replaces a checkpoint whose rule is recorded and whose save is not
        // sealed yet.
        const prylcore::NuzlockeNativeEvent& earlier = pending->event;
        // With a pending event 11, save revision 4 and rules sequence 9, event 12 of the same run
        // may follow with revision 4 and sequence 9 or higher. Event 10 is refused, and so is any
        // other event once a save is sealed, because its upload may already be on its way.
        requireRecovery(pending->rulesRecorded && !pending->candidate && pending->binding == binding
                && pending->ownerToken == ownerToken && earlier.generation == event.generation
                && earlier.nativeGeneration == event.nativeGeneration && earlier.rom == event.rom
                && earlier.sequence < event.sequence && saveRevision >= pending->saveRevision
                && rulesSequence >= pending->rulesSequence,
            Refusal::conflict);
    }
    if (const std::optional<NuzlockeRecoveryAccepted>& accepted = m_image.accepted) {
        // Save revisions count per ROM, so the floor holds only for the accepted ROM: after
        // revision 7 there, 7 passes and 6 is refused. The rules sequence is one count for the
        // whole profile and is compared for every ROM.
        requireRecovery(accepted->rom != event.rom || saveRevision >= accepted->revision, Refusal::conflict);
        requireRecovery(rulesSequence >= accepted->rulesSequence, Refusal::conflict);
    }
    // The last acceptance is carried along, since the new image replaces the file as a whole and
    // would otherwise lose these floors.
    commit({ m_image.schema, m_image.profile, record, m_image.accepted });
    return record;
}

void NuzlockeRecoveryStore::markRulesRecorded(const std::string& checkpointSHA256, std::int64_t sequence)
{
    const std::optional<Record>& pending = m_image.current;
    // Hash and sequence must both match, so a late confirmation for a replaced checkpoint cannot
    // mark the present one.
    requireRecovery(!m_faulted && pending && pending->checkpointSHA256 == checkpointSHA256
            && pending->rulesSequence == sequence,
        Refusal::conflict);
    if (pending->rulesRecorded)
        return;
    // The change is made on a copy, because m_image must keep the old state until commit has
    // written the new one.
    NuzlockeRecoveryImage next = m_image;
    next.current->rulesRecorded = true;
    commit(std::move(next));
}

void NuzlockeRecoveryStore::seal(const std::string& checkpointSHA256,
    const prylcore::NuzlockeNativeRecoveredSave& candidate, const std::string& operation,
    const std::vector<std::uint8_t>& request)
{
    const std::optional<Record>& pending = m_image.current;
    // No pending checkpoint, a different hash and an unrecorded rule all end in the same refusal:
    // a save may be sealed only after its rule event is recorded.
    requireRecovery(
        !m_faulted && pending && pending->checkpointSHA256 == checkpointSHA256 && pending->rulesRecorded,
        Refusal::notRecorded);
    Candidate sealed { candidate, hash(candidate.image), operation, request };
    if (pending->candidate) {
        // A retry must bring the same save, operation and request bytes. A changed request under a
        // sealed operation is refused, so what is sent again stays identical.
        requireRecovery(*pending->candidate == sealed, Refusal::conflict);
        return;
    }
    NuzlockeRecoveryImage next = m_image;
    next.current->candidate = std::move(sealed);
    // Validation waits until the candidate is in the copied record, because its counters and
    // generation are checked against that record's checkpoint and event.
    validate(*next.current, m_image.profile);
    commit(std::move(next));
}

void NuzlockeRecoveryStore::accept(const std::string& checkpointSHA256, std::int64_t revision,
    std::int64_t rulesSequence, const std::string& digest, const std::string& operation)
{
    requireRecovery(!m_faulted && hex(checkpointSHA256) && hex(digest)
            && NuzlockeBinding::identifier(operation) && revision >= 1 && rulesSequence >= 0,
        Refusal::invalid);
    const std::optional<Record>& pending = m_image.current;
    requireRecovery(pending || m_image.accepted, Refusal::receiptMismatch);
    // The acceptance names no ROM, so it comes from the pending event or, for a repeat after the
    // checkpoint was cleared, from the last summary.
    const NuzlockeRecoveryAccepted summary { pending ? pending->event.rom : m_image.accepted->rom,
        checkpointSHA256, revision, rulesSequence, digest, operation };
    // Answers an acceptance delivered twice: the first one cleared the checkpoint and stored this
    // same summary, so nothing is left to do.
    if (!pending && m_image.accepted == summary)
        return;
    // The accepted revision must be above the one the checkpoint builds on: from 4, revision 5
    // passes and 4 does not. The rules sequence may stay equal. Testing pending first also guards
    // the dereferences here and below.
    requireRecovery(pending && pending->rulesRecorded && pending->checkpointSHA256 == checkpointSHA256
            && pending->saveRevision < revision && pending->rulesSequence <= rulesSequence,
        Refusal::receiptMismatch);
    if (const std::optional<Candidate>& sealed = pending->candidate)
        requireRecovery(sealed->digest == digest && sealed->operation == operation, Refusal::receiptMismatch);
    // Clearing the checkpoint and storing its summary share one write, so a restart finds either
    // both changes or neither.
    commit({ m_image.schema, m_image.profile, std::nullopt, summary });
}

// Checks a record both when a caller supplies it and when it comes from disk. The binding is
// validated first, because the seed and operation lookups below rely on it.
void NuzlockeRecoveryStore::validate(const Record& record, std::string_view profile)
{
    record.binding.validate();
    record.checkpoint.validate(record.event);
    requireRecovery(record.binding.profile == profile && NuzlockeBinding::identifier(record.ownerToken)
            && record.saveRevision >= 0 && record.rulesSequence >= 0,
        Refusal::invalid);
    // The digest is recomputed from the checkpoint's data, so a stored hash that does not belong
    // to these bytes is refused.
    requireRecovery(record.checkpointSHA256 == hash(record.checkpoint.data), Refusal::invalid);
    requireRecovery(record.binding.seed(record.event.rom) == record.checkpoint.seed, Refusal::invalid);
    if (record.rulesEvent) {
        // Only its checks matter: the journal makes the event itself.
        NuzlockeJournalEvent::make(record.binding.operation(record.rulesSequence), record.rulesSequence,
            record.event.rom, record.saveRevision, *record.rulesEvent);
    }
    if (const std::optional<Candidate>& candidate = record.candidate) {
        const prylcore::NuzlockeNativeRecoveredSave& save = candidate->native;
        save.validate();
        // The rebuilt save follows the checkpoint's by one save, wrapping in 32 bits.
        const std::uint32_t nextCounter = record.checkpoint.saveCounter + 1u;
        // A counter of 4294967295 must be followed by 0, and 7 by 8. A terminal checkpoint needs a
        // terminal save, while one that is not terminal allows either. The candidate also requires
        // a recorded rule, which keeps the order of steps intact for records read from disk.
        requireRecovery(record.rulesRecorded && candidate->digest == hash(save.image)
                && NuzlockeBinding::identifier(candidate->operation) && !candidate->request.empty()
                && candidate->request.size() <= Candidate::maximumRequestBytes
                && save.nativeGeneration == record.event.nativeGeneration
                && save.eventSequence == record.event.sequence
                && save.battleSerial == record.event.battleSerial && save.saveCounter == nextCounter
                && (!record.checkpoint.terminal || save.terminal),
            Refusal::invalid);
    }
}

void NuzlockeRecoveryStore::commit(NuzlockeRecoveryImage next)
{
    try {
        // Disk comes before memory. When persist throws, the file may hold the old or the new
        // image, so the mark stops this store for good and only a newly opened one, which reads
        // the file again, can go on.
        m_file.persist(next, m_fault);
    } catch (...) {
        m_faulted = true;
        throw;
    }
    m_image = std::move(next);
}

} // namespace prylfeatures
