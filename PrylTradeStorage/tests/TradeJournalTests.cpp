#include "PrylTradeStorage/tests/TradeJournalOperationsFixture.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace story = journalstory;
using pryltradestorage::JournalEvent;
using pryltradestorage::TradeJournal;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalReleaseReason;
using pryltradestorage::TradeJournalSnapshot;
using pryltradestorage::TradeJournalToken;
using OperationsCase = TradeJournalError::Case;

template <typename Event> Event storyEvent(const JournalEvent& event)
{
    return std::get<Event>(event.value);
}

class TradeJournalOperations : public journaltests::TradeJournalFolderTest {
protected:
    static TradeJournalSnapshot reserveFirst(TradeJournal& journal)
    {
        const auto event = storyEvent<JournalEvent::Reserved>(story::reserved());
        return journal.reserve(
            story::scope(), event.reservationID, event.intent, event.baseline, std::nullopt);
    }

    // Reserve, the reserve sent and answered, and the request id noted.
    static TradeJournalSnapshot requestThrough(TradeJournal& journal)
    {
        TradeJournalSnapshot snapshot = reserveFirst(journal);
        snapshot
            = journal.prepareAction(storyEvent<JournalEvent::ActionPrepared>(story::prepareReserve()).intent,
                story::scope(), snapshot.token);
        snapshot = journal.recordActionCompletion(
            storyEvent<JournalEvent::ActionCompleted>(story::completeReserve()).completion, story::scope(),
            snapshot.token);
        return journal.noteRequest(std::string(32, 'e'), story::scope(), snapshot.token);
    }
};

TEST_F(TradeJournalOperations, WritesExactlyTheRecordsOfTheTradeAndReadsThemBack)
{
    TradeJournal journal(url());
    EXPECT_EQ(journal.load(story::scope(), std::nullopt), std::nullopt);
    TradeJournalSnapshot snapshot = requestThrough(journal);
    snapshot = journal.recordPeerDebt(storyEvent<JournalEvent::PeerCommitted>(story::peerCommitted()).debt,
        std::string(32, '1'), storyEvent<JournalEvent::PeerCommitted>(story::peerCommitted()).requestDigest,
        story::scope(), snapshot.token);

    story::Journal told;
    told.applyAll({ story::reserved(), story::prepareReserve(), story::completeReserve(), story::requested(),
        story::peerCommitted() });
    EXPECT_EQ(snapshot, *told.snapshot());
    EXPECT_TRUE(revisionFiles() == told.files());
    EXPECT_EQ(TradeJournal(url()).load(story::scope(), std::nullopt), snapshot);
    EXPECT_EQ(TradeJournal(url()).load(story::scope(), story::firstReservation()), snapshot);
    EXPECT_EQ(TradeJournal(url()).inspectActiveRecovery(), std::vector<TradeJournalSnapshot> { snapshot });
}

TEST_F(TradeJournalOperations, ARepeatedCallIsAnsweredFromTheJournalWithoutASecondRecord)
{
    TradeJournal journal(url());
    const TradeJournalSnapshot reserved = reserveFirst(journal);
    const auto prepare = storyEvent<JournalEvent::ActionPrepared>(story::prepareReserve());
    const TradeJournalSnapshot prepared
        = journal.prepareAction(prepare.intent, story::scope(), reserved.token);
    EXPECT_EQ(journal.prepareAction(prepare.intent, story::scope(), reserved.token), prepared);
    EXPECT_EQ(journal.prepareAction(prepare.intent, story::scope(), prepared.token), prepared);
    const auto complete = storyEvent<JournalEvent::ActionCompleted>(story::completeReserve());
    const TradeJournalSnapshot answered
        = journal.recordActionCompletion(complete.completion, story::scope(), prepared.token);
    EXPECT_EQ(journal.recordActionCompletion(complete.completion, story::scope(), answered.token), answered);
    const TradeJournalSnapshot requested
        = journal.noteRequest(std::string(32, 'e'), story::scope(), answered.token);
    EXPECT_EQ(journal.noteRequest(std::string(32, 'e'), story::scope(), answered.token), requested);
    EXPECT_EQ(journal.noteRequest(std::string(32, 'e'), story::scope(), requested.token), requested);
    EXPECT_EQ(reserveFirst(journal), requested);
    EXPECT_EQ(revisionFiles().size(), 4u);
}

TEST_F(TradeJournalOperations, AMutationProvenAbortedIsNotPreparedAgain)
{
    TradeJournal journal(url());
    TradeJournalSnapshot snapshot = reserveFirst(journal);
    for (const JournalEvent& event : { story::prepareReserve(), story::prepareAbortOfReserve() })
        snapshot = journal.prepareAction(
            storyEvent<JournalEvent::ActionPrepared>(event).intent, story::scope(), snapshot.token);
    snapshot = journal.recordActionCompletion(
        storyEvent<JournalEvent::ActionCompleted>(story::completeAbortOfReserve()).completion, story::scope(),
        snapshot.token);
    EXPECT_EQ(snapshot.releaseReason, TradeJournalReleaseReason::aborted);
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        journal.prepareAction(storyEvent<JournalEvent::ActionPrepared>(story::prepareReserve()).intent,
            story::scope(), snapshot.token);
    }).errorCase(),
        OperationsCase::invalidTransition);
    EXPECT_EQ(revisionFiles().size(), 4u);
}

// A call refused once the journal holds a requested trade, moved on first by `before` where given.
struct OperationRefusalCase {
    const char* name;
    std::function<void(TradeJournal&, const TradeJournalSnapshot& head)> call;
    OperationsCase refusal;
    std::function<TradeJournalSnapshot(TradeJournal&, const TradeJournalSnapshot& requested)> before = {};
};

class TradeJournalRefusal : public TradeJournalOperations,
                            public testing::WithParamInterface<OperationRefusalCase> { };

TEST_P(TradeJournalRefusal, RefusesWithoutWriting)
{
    TradeJournal journal(url());
    TradeJournalSnapshot head = requestThrough(journal);
    if (GetParam().before)
        head = GetParam().before(journal, head);
    const auto before = revisionFiles();
    EXPECT_EQ(journaltests::journalErrorOf([&] { GetParam().call(journal, head); }).errorCase(),
        GetParam().refusal);
    EXPECT_TRUE(revisionFiles() == before);
    EXPECT_NO_THROW(journal.load(story::scope(), std::nullopt));
}

TradeJournalToken tokenBeforeHead(const TradeJournalSnapshot& snapshot)
{
    TradeJournalToken token = snapshot.token;
    token.revision -= 1;
    return token;
}

// Releases the requested trade as cancelled after its withdrawal was answered.
TradeJournalSnapshot cancelRequested(TradeJournal& journal, const TradeJournalSnapshot& requested)
{
    auto snapshot
        = journal.prepareAction(storyEvent<JournalEvent::ActionPrepared>(story::prepareWithdraw()).intent,
            story::scope(), requested.token);
    snapshot = journal.recordActionCompletion(
        storyEvent<JournalEvent::ActionCompleted>(story::completeWithdraw()).completion, story::scope(),
        snapshot.token);
    return journal.release(TradeJournalReleaseReason::cancelled, story::scope(), snapshot.token);
}

void reserveLater(TradeJournal& journal, const std::optional<TradeJournalToken>& replacing,
    const std::string& reservationID = story::nextReservation())
{
    const auto event = storyEvent<JournalEvent::Reserved>(story::reservedOnLaterSave());
    journal.reserve(story::scope(), reservationID, event.intent, event.baseline, replacing);
}

INSTANTIATE_TEST_SUITE_P(Table, TradeJournalRefusal,
    testing::Values(OperationRefusalCase { "tokenBeforeHead",
                        [](TradeJournal& journal, const TradeJournalSnapshot& requested) {
                            journal.release(TradeJournalReleaseReason::declined, story::scope(),
                                tokenBeforeHead(requested));
                        },
                        OperationsCase::staleRevision },
        OperationRefusalCase { "tokenOfAnotherScope",
            [](TradeJournal& journal, const TradeJournalSnapshot& requested) {
                TradeJournalToken token = requested.token;
                token.scopeKey = journaltests::sampleScope().storageKey();
                journal.noteRequest(std::string(32, 'e'), story::scope(), token);
            },
            OperationsCase::wrongScope },
        OperationRefusalCase { "reserveWhileRequested",
            [](TradeJournal& journal, const TradeJournalSnapshot& requested) {
                reserveLater(journal, requested.token);
            },
            OperationsCase::outstandingReservation },
        OperationRefusalCase { "eventThatDoesNotFollow",
            [](TradeJournal& journal, const TradeJournalSnapshot& requested) {
                journal.confirmCollected(story::scope(), requested.token);
            },
            OperationsCase::invalidTransition },
        OperationRefusalCase { "reserveAfterReleaseWithoutTheHead",
            [](TradeJournal& journal, const TradeJournalSnapshot&) { reserveLater(journal, std::nullopt); },
            OperationsCase::wrongScope, cancelRequested },
        OperationRefusalCase { "reserveAfterReleaseWithAnOlderHead",
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                reserveLater(journal, tokenBeforeHead(head));
            },
            OperationsCase::staleRevision, cancelRequested },
        OperationRefusalCase { "reserveUnderAnEarlierReservationID",
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                reserveLater(journal, head.token, story::firstReservation());
            },
            OperationsCase::invalidInput, cancelRequested },
        OperationRefusalCase { "reserveAfterCancelledUnderAnEarlierReservationID",
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                const auto event
                    = storyEvent<JournalEvent::ReservedAfterCancelled>(story::reservedAfterCancelled());
                journal.reserveAfterCancelled(story::scope(), story::firstReservation(), event.intent,
                    event.baseline, event.reconciliation, head.token);
            },
            OperationsCase::capacityExceeded, cancelRequested }),
    [](const testing::TestParamInfo<OperationRefusalCase>& info) { return std::string(info.param.name); });

// A write stopped at each stage: the journal is poisoned, and a fresh one over the same root reads the
// trade as it was after the write, or refuses a leftover that cannot be proven whole.
class TradeJournalWriteFault : public TradeJournalOperations,
                               public testing::WithParamInterface<journaltests::StageCase> {
protected:
    // Notes the request id with `action` run at the stage under test.
    void noteRequestStopping(const std::function<void()>& action)
    {
        TradeJournal clean(url());
        auto snapshot = reserveFirst(clean);
        snapshot
            = clean.prepareAction(storyEvent<JournalEvent::ActionPrepared>(story::prepareReserve()).intent,
                story::scope(), snapshot.token);
        const auto answered = clean.recordActionCompletion(
            storyEvent<JournalEvent::ActionCompleted>(story::completeReserve()).completion, story::scope(),
            snapshot.token);
        TradeJournal failing(url(), [&](pryltradestorage::JournalWriteStage reached) {
            if (reached == GetParam().stage)
                action();
        });
        try {
            failing.noteRequest(std::string(32, 'e'), story::scope(), answered.token);
        } catch (...) {
            EXPECT_EQ(
                journaltests::journalErrorOf([&] { failing.load(story::scope(), std::nullopt); }).errorCase(),
                OperationsCase::poisoned);
            EXPECT_NO_THROW(failing.inspectLegacyRecovery());
            throw;
        }
    }

    void expectOldOrNew() const
    {
        TradeJournal reopened(url());
        if (GetParam().replayRefused) {
            EXPECT_EQ(journaltests::journalErrorOf([&] {
                reopened.load(story::scope(), std::nullopt);
            }).errorCase(),
                OperationsCase::recoveryRequired);
            return;
        }
        const auto loaded = reopened.load(story::scope(), std::nullopt);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->phase, TradeJournalPhase::requested);
        EXPECT_EQ(loaded->token.revision, 4u);
        EXPECT_EQ(reopened.noteRequest(std::string(32, 'e'), story::scope(), answeredToken()), *loaded);
    }

    // The head once the reserve is answered, as every run of the story writes it.
    static TradeJournalToken answeredToken()
    {
        story::Journal told;
        told.applyAll({ story::reserved(), story::prepareReserve(), story::completeReserve() });
        return told.snapshot()->token;
    }
};

TEST_P(TradeJournalWriteFault, AnErrorPoisonsAndTheJournalReopensOldOrNew)
{
    struct Injected { };
    EXPECT_THROW(noteRequestStopping([] { throw Injected {}; }), Injected);
    expectOldOrNew();
}

TEST_P(TradeJournalWriteFault, DyingAtTheStageReopensOldOrNew)
{
    EXPECT_EXIT(noteRequestStopping([] { _exit(3); }), testing::ExitedWithCode(3), "");
    expectOldOrNew();
}

INSTANTIATE_TEST_SUITE_P(EveryStage, TradeJournalWriteFault, testing::ValuesIn(journaltests::stageCases),
    [](const testing::TestParamInfo<journaltests::StageCase>& info) { return info.param.name; });

// Two processes reserve on one empty scope at once: the locks let exactly one of them write.
TEST_F(TradeJournalOperations, TwoProcessesOnOneScopeAreSerialised)
{
    for (int round = 0; round < 4; ++round) {
        const fs::path root = folder() / ("Round" + std::to_string(round));
        const std::string rootURL = journaltests::fileURL(root);
        std::vector<pid_t> children;
        for (const std::string& reservationID : { story::firstReservation(), story::nextReservation() }) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int code = 2;
                try {
                    TradeJournal journal(rootURL);
                    reserveLater(journal, std::nullopt, reservationID);
                    code = 0;
                } catch (const TradeJournalError& error) {
                    code = error.errorCase() == OperationsCase::outstandingReservation ? 1 : 2;
                } catch (...) {
                }
                _exit(code);
            }
            children.push_back(child);
        }
        std::vector<int> codes;
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            codes.push_back(WEXITSTATUS(status));
        }
        std::ranges::sort(codes);
        EXPECT_EQ(codes, (std::vector<int> { 0, 1 }));
        const auto loaded = TradeJournal(rootURL).load(story::scope(), std::nullopt);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->token.revision, 1u);
    }
}

} // namespace
