/*
 * Checks how an upload left unsettled in the journal is brought to an end. A test journals an
 * upload, then lets its reply get lost or never sends it, and runs resolve, which either records
 * the service's acceptance or returns the save as retained once its abort is proven. A retained
 * save then goes to retry, which uploads it again, or to setAside, which keeps it as a file. The
 * journal's revision grows by one with each record, so the expected numbers show exactly what was
 * written, while sent and head() show what reached the service.
 */
#include "SaveCoordinatorFixture.hpp"

#include "PrylSaveCoordinator/SaveRefusalBackoff.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace savecoordinatortests {
namespace {

using namespace prylsavecoordinator;
using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveError;
using pryltrade::ServiceSaveReply;
using RecoveryCase = OrdinarySaveRecoveryError::Case;

class OrdinarySaveRecoveryTest : public SaveCoordinatorTest {
protected:
    // Journals `intent` as the next upload, as the hub does before it sends one.
    OrdinarySaveSnapshot prepare(const pryltrade::ServiceSaveIntent& intent)
    {
        // Hands over the token of the journal's current entry, or none when the journal is empty,
        // so the new record follows the last one.
        const std::optional<OrdinarySaveSnapshot> last = journal->load(owner);
        return journal->prepare(intent, owner, last ? std::optional(last->token) : std::nullopt);
    }

    // Needs an entry in the journal: value() throws when there is none.
    std::uint64_t journalRevision() { return journal->load(owner).value().token.revision; }

    // Returns the error so that a test can compare its case. A call that succeeds ends in the
    // runtime_error below, and an error of another type passes through, so both fail the test.
    template <typename Error> Error thrown(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& error) {
            return error;
        }
        throw std::runtime_error("The call did not fail as expected.");
    }
};

TEST_F(OrdinarySaveRecoveryTest, NothingUnsettledSendsNothing)
{
    EXPECT_EQ(resolve(), std::nullopt);
    const auto intent = upload(enrolled, 2);
    const OrdinarySaveSnapshot prepared = prepare(intent);
    const auto accepted = reply<ServiceSaveReply::Accepted>(intent.uploadAction(sessionID));
    // The second record after the prepared one, hence revision 2 below.
    journal->recordAccepted(accepted.receipt, owner, prepared.token);

    EXPECT_EQ(resolve(), std::nullopt);
    // The upload above went out by a direct call that this counter does not see, so zero means
    // that neither resolve asked the service.
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(journalRevision(), 2u);
}

TEST_F(OrdinarySaveRecoveryTest, ReplyLostAfterTheServiceCommittedIsRecordedAcceptedOnce)
{
    const auto intent = upload(enrolled, 2);
    prepare(intent);
    // The service applies the upload and its reply is dropped: the head moves to 2 while the
    // journal still holds just the prepared record, at revision 1.
    fake.devices().saves.dropRepliesAfterApplying(1);
    EXPECT_THROW(reply<ServiceSaveReply::Accepted>(intent.uploadAction(sessionID)), ServiceSaveError);
    ASSERT_EQ(head(), 2);

    EXPECT_EQ(resolve(), std::nullopt);
    const OrdinarySaveSnapshot settled = journal->load(owner).value();
    ASSERT_TRUE(settled.acceptedReceipt);
    EXPECT_EQ(settled.acceptedReceipt->revision, 2);
    EXPECT_EQ(settled.token.revision, 2u);
    // Settled: a second recovery asks nothing and writes nothing.
    sent = 0;
    EXPECT_EQ(resolve(), std::nullopt);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(journalRevision(), 2u);
}

TEST_F(OrdinarySaveRecoveryTest, UploadThatNeverArrivedIsAbortedAndSentAgainOnTheSessionsHead)
{
    const auto intent = upload(enrolled, 2);
    prepare(intent);

    // The upload was journaled but never sent, so the service has nothing to accept and the
    // recovery has it aborted.
    const std::optional<RetainedOrdinarySave> retained = resolve();
    ASSERT_TRUE(retained);
    ASSERT_TRUE(retained->snapshot.abortedProof && retained->snapshot.abortIntent);
    EXPECT_EQ(retained->snapshot.abortedProof->operationID, retained->snapshot.abortIntent->operationID());
    EXPECT_EQ(retained->snapshot.token.revision, 3u); // prepared, abort prepared, aborted
    EXPECT_EQ(head(), 1);

    const pryltrade::ServiceSaveReceipt receipt
        = testsupport::runTask(recovery->retry(*retained, admitted(enrolled)));
    EXPECT_EQ(head(), 2);
    EXPECT_EQ(receipt.revision, 2);
    EXPECT_EQ(receipt.baseRevision, enrolled.revision);
    // The old operation id was aborted, so the same image goes out under a new one.
    EXPECT_NE(receipt.transactionID, intent.operationID());
    const OrdinarySaveSnapshot settled = journal->load(owner).value();
    EXPECT_EQ(settled.acceptedReceipt, receipt);
    EXPECT_EQ(settled.intent.image(), intent.image());
    // Revision 3 after the abort, plus the newly prepared upload and its acceptance.
    EXPECT_EQ(settled.token.revision, 5u);

    // The journal moved on: the same retained save cannot be sent twice.
    EXPECT_EQ(thrown<OrdinarySaveRecoveryError>(
                  [&] { testsupport::runTask(recovery->retry(*retained, admitted(enrolled))); }),
        OrdinarySaveRecoveryError(RecoveryCase::changedJournal));
    EXPECT_EQ(resolve(), std::nullopt);
    EXPECT_EQ(head(), 2);
}

// An abort whose reply the device never saw is not journaled again: the next recovery settles it under
// the abort id it was journaled with.
class InterruptedAbortTest : public OrdinarySaveRecoveryTest, public testing::WithParamInterface<bool> { };

TEST_P(InterruptedAbortTest, IsSettledUnderItsJournaledId)
{
    // False loses the abort before the service sees it; true lets the service handle it and loses
    // the reply.
    const bool reachedService = GetParam();
    prepare(upload(enrolled, 2));
    std::vector<std::string> aborts;
    bool lose = true;
    // Wraps the current sender. The init-capture keeps a copy of the old one; reading send by
    // reference here would make the wrapper call itself.
    send = [&, real = send](ServiceSaveAction action) -> QCoro::Task<ServiceSaveReply> {
        const auto* abort = std::get_if<ServiceSaveAction::Abort>(&action.value);
        // Noted before a loss can happen, so an abort that never arrived is counted too.
        if (abort)
            aborts.push_back(abort->abort.operationID());
        if (abort && lose && !reachedService) {
            lose = false;
            throw ServiceSaveError(ServiceSaveError::Case::timedOut);
        }
        ServiceSaveReply answer = co_await real(std::move(action));
        // The action has been moved from by now, so the pointer is tested for null and not read.
        // The exchange clears the flag, so a single abort is lost and the next recovery gets
        // through.
        if (abort && std::exchange(lose, false))
            throw ServiceSaveError::network(0);
        co_return answer;
    };
    EXPECT_THROW(resolve(), ServiceSaveError);
    const OrdinarySaveSnapshot interrupted = journal->load(owner).value();
    // The intent to abort was journaled before the abort went out, which is what lets the next
    // recovery use the same id.
    ASSERT_TRUE(interrupted.abortIntent);
    EXPECT_TRUE(interrupted.isPending());

    const std::optional<RetainedOrdinarySave> retained = resolve();
    ASSERT_TRUE(retained);
    EXPECT_EQ(retained->snapshot.abortIntent, interrupted.abortIntent);
    EXPECT_EQ(retained->snapshot.abortedProof->operationID, interrupted.abortIntent->operationID());
    // Prepared, abort prepared, aborted: a second journaling of the abort would have made it 4.
    EXPECT_EQ(retained->snapshot.token.revision, 3u);
    // When the first abort reached the service, the next recovery learns of it without sending
    // another. When it did not, the abort is sent a second time under the same id.
    EXPECT_EQ(aborts.size(), reachedService ? 1u : 2u);
    for (const std::string& id : aborts)
        EXPECT_EQ(id, interrupted.abortIntent->operationID());
    EXPECT_EQ(head(), 1);
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterTheService, InterruptedAbortTest, testing::Bool());

// A receipt that is not the acceptance of the journaled upload is never recorded; the honest answer
// settles the upload later.
TEST_F(OrdinarySaveRecoveryTest, ReceiptThatDoesNotMatchTheUploadIsNotRecorded)
{
    const auto intent = upload(enrolled, 2);
    prepare(intent);
    fake.devices().saves.dropRepliesAfterApplying(1);
    EXPECT_THROW(reply<ServiceSaveReply::Accepted>(intent.uploadAction(sessionID)), ServiceSaveError);

    const std::function<void(pryltrade::ServiceSaveReceipt&)> tampers[] = {
        [](auto& receipt) { receipt.digest = std::string(64, 'e'); },
        [](auto& receipt) { receipt.revision += 1; },
        [](auto& receipt) { receipt.counter += 1; },
        [](auto& receipt) { receipt.baseDigest.reset(); },
    };
    for (const auto& tamper : tampers) {
        send = [&, real = send](ServiceSaveAction action) -> QCoro::Task<ServiceSaveReply> {
            ServiceSaveReply answer = co_await real(std::move(action));
            // Alters the receipt on its way back, so the service's own record stays as it was and
            // can still settle the upload at the end.
            if (auto* receipt = std::get_if<ServiceSaveReply::Receipt>(&answer.state))
                tamper(receipt->receipt);
            co_return answer;
        };
        EXPECT_EQ(thrown<ServiceSaveError>([&] { resolve(); }),
            ServiceSaveError(ServiceSaveError::Case::invalidResponse));
        // Still the prepared record alone: a refused receipt leaves the upload pending.
        EXPECT_EQ(journalRevision(), 1u);
    }
    // Puts the plain sender back in place of the altering ones, so the service's real receipt
    // arrives and becomes the second record.
    send = [this](ServiceSaveAction action) { return sendSaveAction(saves, std::move(action)); };
    EXPECT_EQ(resolve(), std::nullopt);
    EXPECT_EQ(journal->load(owner).value().acceptedReceipt->revision, 2);
    EXPECT_EQ(journalRevision(), 2u);
}

TEST_F(OrdinarySaveRecoveryTest, RetainedSaveIsNotSentOnAnotherHead)
{
    prepare(upload(enrolled, 2));
    const std::optional<RetainedOrdinarySave> retained = resolve();
    ASSERT_TRUE(retained);
    // Another device moved the service's head meanwhile.
    const auto other = upload(enrolled, 3);
    // Sent directly and not journaled, so the head moves to 2 while the journal still holds the
    // retained save.
    const auto moved = reply<ServiceSaveReply::Accepted>(other.uploadAction(sessionID)).receipt;
    sent = 0;

    // The session's head is now the other upload's receipt, not the base the retained save was
    // made on. The refusal comes before anything is sent or journaled.
    EXPECT_EQ(thrown<OrdinarySaveRecoveryError>(
                  [&] { testsupport::runTask(recovery->retry(*retained, admitted(moved))); }),
        OrdinarySaveRecoveryError(RecoveryCase::changedBaseline));
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(journal->load(owner), retained->snapshot);
    EXPECT_EQ(head(), 2);
}

// What becomes of a retained save on a session: sent again only on its own base, set aside once the
// service's save moved past it, and refused when it is no proven-aborted upload of the session's owner.
TEST_F(OrdinarySaveRecoveryTest, ARetainedSaveIsSentAgainOnItsBaseAndSetAsideOnAnother)
{
    // Kept from before the recovery settles it, to serve as the pending case below.
    const OrdinarySaveSnapshot pending = prepare(upload(enrolled, 2));
    const std::optional<RetainedOrdinarySave> retained = resolve();
    ASSERT_TRUE(retained);
    pryltrade::ServiceSaveReceipt moved = enrolled;
    // A different revision alone makes this another head than the save's base.
    moved.revision += 1;
    // Changes a copy, so the cases do not affect one another or the retained save itself.
    const auto changed = [&](auto change) {
        RetainedOrdinarySave copy = *retained;
        change(copy.snapshot);
        return copy;
    };
    struct Case {
        const char* name;
        RetainedOrdinarySave retained;
        pryltrade::ServiceSaveReceipt head;
        RetainedSaveFate fate;
    };
    // The refused cases use the head that moved on, where the unaltered save would be set aside,
    // so the refusal stems from the altered record and not from the head.
    const Case cases[] {
        { "on its base", *retained, enrolled, RetainedSaveFate::resend },
        { "on a head that moved on", *retained, moved, RetainedSaveFate::setAside },
        { "still pending", RetainedOrdinarySave { pending }, moved, RetainedSaveFate::refused },
        { "accepted", changed([&](OrdinarySaveSnapshot& kept) { kept.acceptedReceipt = enrolled; }), moved,
            RetainedSaveFate::refused },
        { "of another service",
            changed([](OrdinarySaveSnapshot& kept) { kept.owner.origin = "https://x.test"; }), moved,
            RetainedSaveFate::refused },
        { "of another account", changed([](OrdinarySaveSnapshot& kept) { kept.owner.accountID = "another"; }),
            moved, RetainedSaveFate::refused },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Called without a recovery object: the answer depends on the save and the session passed
        // in.
        EXPECT_EQ(OrdinarySaveRecovery::fate(test.retained, admitted(test.head)), test.fate);
    }
}

// Another device moved the service's save past the retained save's base: the save is kept as a file of its
// own, marked untold, and its journal entry closed with its records aside, so that nothing retains it again.
TEST_F(OrdinarySaveRecoveryTest, ARetainedSaveTheServiceMovedPastIsSetAsideAndItsEntryClosed)
{
    prepare(upload(enrolled, 2));
    const std::optional<RetainedOrdinarySave> retained = resolve();
    ASSERT_TRUE(retained);
    const auto moved = reply<ServiceSaveReply::Accepted>(upload(enrolled, 3).uploadAction(sessionID)).receipt;
    sent = 0;

    const std::filesystem::path kept = testsupport::runTask(recovery->setAside(*retained, admitted(moved)));
    EXPECT_EQ(kept.parent_path(), setAsideFolder());
    EXPECT_TRUE(kept.filename().string().starts_with("Save kept on this computer ")) << kept;
    std::ifstream file(kept, std::ios::binary);
    // The file holds the bytes of the retained upload's image, not those of the one that overtook
    // it.
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}), image(2));
    // Given just the two folders, so what it reports comes from what setAside left in them.
    const SetAsideSaves saves(setAsideFolder(), asideFolder());
    EXPECT_EQ(saves.untold(), (std::vector<SetAsideSave> { { kept, SetAsideReason::overtaken } }));
    // Once told, the save is no longer listed as untold.
    saves.told(kept);
    EXPECT_TRUE(saves.untold().empty());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(asideFolder()) / owner.directoryName()
        / (retained->snapshot.token.digest + ".note")));

    EXPECT_FALSE(journal->load(owner)) << "the entry stays open";
    EXPECT_EQ(resolve(), std::nullopt);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(head(), moved.revision) << "nothing was sent";
    // The entry is closed, so the same retained save no longer matches the journal.
    EXPECT_EQ(thrown<OrdinarySaveRecoveryError>(
                  [&] { testsupport::runTask(recovery->setAside(*retained, admitted(moved))); }),
        OrdinarySaveRecoveryError(RecoveryCase::changedJournal));
    // The entry is gone here as well, yet the error names the baseline: the head is compared
    // before the journal is consulted.
    EXPECT_EQ(thrown<OrdinarySaveRecoveryError>(
                  [&] { testsupport::runTask(recovery->setAside(*retained, admitted(enrolled))); }),
        OrdinarySaveRecoveryError(RecoveryCase::changedBaseline))
        << "a save that fits the head is sent again, not set aside";
}

// A refused upload stays journaled; the next attempt, after the back-off, first settles it.
TEST_F(OrdinarySaveRecoveryTest, RefusedRetryLeavesItsUploadForTheNextRecovery)
{
    prepare(upload(enrolled, 2));
    const std::optional<RetainedOrdinarySave> retained = resolve();
    ASSERT_TRUE(retained);
    // Ends the session at the service, so the upload that the retry sends under it is refused.
    reply<ServiceSaveReply::Ended>({ ServiceSaveAction::End { rom, sessionID } });

    std::exception_ptr failure;
    try {
        testsupport::runTask(recovery->retry(*retained, admitted(enrolled)));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(SaveRefusalBackoff::isRefusal(failure));
    const OrdinarySaveSnapshot kept = journal->load(owner).value();
    EXPECT_TRUE(kept.isPending());
    // Three records from the first upload and its abort, plus the upload the retry prepared. The
    // refusal itself adds none.
    EXPECT_EQ(kept.token.revision, 4u);
    EXPECT_EQ(kept.intent.base(), enrolled);

    const std::optional<RetainedOrdinarySave> again = resolve();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->snapshot.intent, kept.intent);
    // Revision 4 plus the abort's intent and its proof. The head stays at 1, since neither upload
    // was applied.
    EXPECT_EQ(again->snapshot.token.revision, 6u);
    EXPECT_EQ(head(), 1);
}

TEST_F(OrdinarySaveRecoveryTest, CallsThatDoNotBelongTogetherSendNothing)
{
    prepare(upload(enrolled, 2));
    // The arguments of one resolve call. They start out matching, and each case changes one of
    // them.
    struct Arguments {
        pryltradestorage::OrdinarySaveOwner owner;
        SaveReconciliationAccount account;
        SaveReconciliationSelection selection;
    };
    struct Case {
        const char* what;
        std::function<void(Arguments&)> change;
        RecoveryCase expected;
    };
    const Case cases[] = {
        { "owner of another origin",
            [](Arguments& call) {
                call.owner = pryltradestorage::OrdinarySaveOwner::make(
                    call.owner.accountID, "https://other.example.com", prefix);
            },
            RecoveryCase::retired },
        { "account other than the one signed in",
            [](Arguments& call) { call.account.credentialRevision += 1; }, RecoveryCase::retired },
        { "cartridge other than the one running", [](Arguments& call) { call.selection.generation += 1; },
            RecoveryCase::retired },
        { "upload of another cartridge",
            [this](Arguments& call) {
                // Changes the running cartridge along with the call, so the two agree and the
                // mismatch left is with the journaled upload. That gives differentCartridge; a
                // call that disagrees with the running cartridge gives retired, as in the case
                // above.
                call.selection.romSHA1 = std::string(40, 'b');
                selection = call.selection;
            },
            RecoveryCase::differentCartridge },
    };
    // Copied up front because the last case overwrites the fixture's selection. Calls are built
    // from this copy, and it is put back after each case.
    const SaveReconciliationSelection running = selection;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arguments call { owner, player, running };
        c.change(call);
        EXPECT_EQ(thrown<OrdinarySaveRecoveryError>([&] {
            testsupport::runTask(recovery->resolve(call.owner, call.account, call.selection));
        }),
            OrdinarySaveRecoveryError(c.expected));
        selection = running;
        EXPECT_EQ(sent, 0);
        // Still the prepared record alone, so a refused call wrote nothing either.
        EXPECT_EQ(journalRevision(), 1u);
    }
}

TEST_F(OrdinarySaveRecoveryTest, SecondCallWhileOneRunsIsBusyAndTheFirstFinishes)
{
    prepare(upload(enrolled, 2));
    // A QCoro task starts running when it is called, so this recovery is already under way when
    // the second call comes in.
    QCoro::Task<std::optional<RetainedOrdinarySave>> first = recovery->resolve(owner, player, selection);
    EXPECT_EQ(
        thrown<ServiceSaveError>([&] { testsupport::runTask(recovery->resolve(owner, player, selection)); }),
        ServiceSaveError(ServiceSaveError::Case::busy));
    // The refused second call must not disturb the first, which still returns its retained save.
    EXPECT_TRUE(testsupport::runTask(std::move(first)).has_value());
}

TEST_F(OrdinarySaveRecoveryTest, RetiredWhileAskingTheServiceRecordsNothing)
{
    prepare(upload(enrolled, 2));
    QCoro::Task<std::optional<RetainedOrdinarySave>> running = recovery->resolve(owner, player, selection);
    // Comes while the recovery is under way and before its result is awaited, so it must fail
    // instead of recording what the service answers.
    recovery->retire();
    EXPECT_ANY_THROW(testsupport::runTask(std::move(running)));
    // Neither an acceptance nor an abort was added to the prepared record.
    EXPECT_EQ(journalRevision(), 1u);
    // The object stays usable under the new epoch.
    EXPECT_TRUE(resolve().has_value());
}

} // namespace
} // namespace savecoordinatortests
