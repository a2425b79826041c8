/*
 * Gives the journal tests two ways to fill a scope folder: writing revision files straight to
 * disk, and sending a story event through the journal operation that records it. The direct way
 * reads and writes raw bytes together with a matching head, so a test can save a folder's
 * revisions and put back some of them. The other way picks the operation from the event's type and
 * hands it the event's fields, with the caller's head as the expected state.
 */
#include "PrylTradeStorage/tests/TradeJournalOperationsFixture.hpp"

#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/values/TradeJournalPlan.hpp"

#include <stdexcept>

namespace journaltests {

namespace fs = std::filesystem;
using namespace pryltradestorage;

std::vector<Bytes> TradeJournalFolderTest::revisionFiles() const
{
    const fs::path scopePath = scopeFolder();
    std::vector<Bytes> files;
    // Counting starts at 1 and stops at the first missing name, so a gap hides what follows: with
    // revisions 1, 2 and 4 on disk, two files are returned.
    for (std::uint64_t revision = 1; fs::exists(scopePath / JournalDisk::revisionName(revision)); ++revision)
        files.push_back(contents(scopePath / JournalDisk::revisionName(revision)));
    return files;
}

void TradeJournalFolderTest::putRevisions(const std::vector<Bytes>& files) const
{
    // Private to the user, as the journal makes them.
    constexpr auto folderMode = fs::perms::owner_all;
    constexpr auto fileMode = fs::perms::owner_read | fs::perms::owner_write;
    const fs::path scopePath = scopeFolder();
    fs::create_directories(scopePath);
    // Created folders take their mode from the process, so both the journal root and the scope
    // folder are set explicitly.
    fs::permissions(scopePath.parent_path(), folderMode);
    fs::permissions(scopePath, folderMode);
    const auto putPrivate = [&](const fs::path& path, const Bytes& bytes) {
        put(path, bytes);
        fs::permissions(path, fileMode);
    };
    // Existing revisions past the end of `files` stay on disk. Putting two files over five would
    // leave 3 to 5 beside a head that names 2, so a caller that shortens a scope removes the
    // folder first.
    for (std::size_t index = 0; index < files.size(); ++index)
        putPrivate(scopePath / JournalDisk::revisionName(index + 1), files[index]);
    // Three files give a head of revision 3 with the digest of the third file's bytes. An empty
    // list gives revision 0 and no digest.
    const JournalHead head { journalstory::scope().storageKey(), files.size(),
        files.empty() ? std::nullopt : std::optional(recordDigest(files.back())) };
    putPrivate(scopePath / "HEAD", head.encoded());
}

namespace {

// The story's planner result that converts to `plan`.
pryltrade::TradeDeliveryPlan plannerResultOf(const TradeJournalPlan& plan)
{
    // The event keeps only the converted plan, while the journal operations take the planner's
    // result. Each story result is therefore converted again and compared until one matches.
    for (const auto& result : { journalstory::deliveryPlan(), journalstory::redeliveryPlan() })
        if (TradeJournalPlan::of(result) == plan)
            return result;
    throw std::invalid_argument("the story has no planner result for this plan");
}

} // namespace

TradeJournalSnapshot journalStoryEvent(
    TradeJournal& journal, const JournalEvent& event, const std::optional<TradeJournalToken>& head)
{
    using Event = JournalEvent;
    const TradeJournalScope scope = journalstory::scope();
    // `value()` throws when there is no head, so it is called only in the branches that need one.
    // `reserve`, `adopt` and `adoptDelivered` receive the optional itself and can run without a
    // head.
    const auto expected = [&] { return head.value(); };
    return std::visit(
        [&](const auto& fact) -> TradeJournalSnapshot {
            using Fact = std::decay_t<decltype(fact)>;
            // `if constexpr` drops the branches for other types, so each one may name fields that
            // only its own event has. The last branch takes every type not listed before it and
            // reads `reason`, so a new kind of event needs its own branch above that one.
            if constexpr (std::is_same_v<Fact, Event::Reserved>)
                return journal.reserve(scope, fact.reservationID, fact.intent, fact.baseline, head);
            else if constexpr (std::is_same_v<Fact, Event::ReservedAfterCollected>)
                return journal.reserveAfterCollected(scope, fact.reservationID, fact.intent,
                    fact.baseline.saveBytes, fact.baseline.storageDigest, fact.baseline.party.image(),
                    pryltrade::PartyMon(fact.baseline.offered, pryltrade::PartyMon::Storage::plaintext),
                    fact.reconciliation, expected());
            else if constexpr (std::is_same_v<Fact, Event::ReservedAfterAborted>)
                return journal.reserveAfterAborted(
                    scope, fact.reservationID, fact.intent, fact.baseline, fact.reconciliation, expected());
            else if constexpr (std::is_same_v<Fact, Event::ReservedAfterCancelled>)
                return journal.reserveAfterCancelled(
                    scope, fact.reservationID, fact.intent, fact.baseline, fact.reconciliation, expected());
            else if constexpr (std::is_same_v<Fact, Event::ActionPrepared>)
                return journal.prepareAction(fact.intent, scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::ActionCompleted>)
                return journal.recordActionCompletion(fact.completion, scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::PeerCommitted>)
                return journal.recordPeerDebt(
                    fact.debt, fact.reserveOperationID, fact.requestDigest, scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::Requested>)
                return journal.noteRequest(fact.requestID, scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::Committed>)
                return journal.recordDebt(fact.debt, scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::Prepared>)
                return journal.recordPlan(plannerResultOf(fact.plan), scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::Reprepared>)
                return journal.recordRecoveryPlan(
                    plannerResultOf(fact.plan), fact.recovery, scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::Delivered>)
                return journal.recordDeliveredSave(fact.receipt, scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::Synchronized>)
                return journal.recordServerSynchronizedSave(fact.receipt, scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::Collected>)
                return journal.confirmCollected(scope, expected());
            else if constexpr (std::is_same_v<Fact, Event::Adopted>)
                return journal.adopt(scope, fact.reservationID, fact.peer, fact.baseline, fact.debt, head);
            else if constexpr (std::is_same_v<Fact, Event::AdoptedDelivered>)
                return journal.adoptDelivered(
                    scope, fact.reservationID, fact.peer, fact.baseline, fact.debt, head);
            else
                return journal.release(fact.reason, scope, expected());
        },
        event.value);
}

} // namespace journaltests
