/*
 * Puts the save hub into a network, scene or admission state and checks what its gates, its retry
 * clock and its service requests then do. Policy changes go through reach(), which reports a path
 * and returns after the save policy has followed or the wait has run out, so a gate is not read
 * while the policy is still moving. The hub's clock reads the fixture's `now`, so retry times move
 * when a test changes that number and not with real time. The request tests send real actions to
 * the service fake and look at the hooks around them, at the fake's head revision and at the
 * errors that come back.
 */
#include "SaveHubFixture.hpp"

#include "PrylRuntime/library/DataFolder.hpp"
#include "PrylSaveCoordinator/SaveRefusalBackoff.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"
#include "tests/support/Gen3SaveImage.hpp"

#include <QTimer>

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using prylsavecoordinator::SaveReconciliationError;
using Path = platform::NetworkPathStatus;
using Policy = prylservices::QuorServices::SavePolicy;

TEST_F(SaveHubTest, ReconciliationIsBuiltOnceAndPublishesItsStatesThroughTheHub)
{
    // The callback is set before the reconciliation is first asked for, so the list also holds its
    // earliest status.
    std::vector<std::string> statuses;
    hub->onStatus = [&](const std::string& status) { statuses.push_back(status); };
    prylsavecoordinator::SaveReconciliation& first = hub->reconciliation();
    EXPECT_EQ(&first, &hub->reconciliation());

    // Offline the hub has no account to reconcile for: the reconciliation inspects, then holds.
    reach(Path::unsatisfied, Policy::offline);
    // The account passed in is made up, but the call fails whatever it holds, because the hub
    // itself can name no account while offline.
    EXPECT_THROW(
        testsupport::runTask(first.reconcile({ QUuid::createUuid(), std::string(40, 'a'), 1 },
            prylsavecoordinator::SaveReconciliationAccount::make(1, red.id, "https://a.example", ""))),
        std::exception);
    // front() and back() need a filled list, and two entries are the least that can show both the
    // inspection and the hold.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front(), "Synchronizing server save…");
    const auto* held
        = std::get_if<prylsavecoordinator::SaveReconciliation::State::Held>(&first.state().value);
    ASSERT_TRUE(held);
    EXPECT_EQ(statuses.back(), held->message);
}

TEST_F(SaveHubTest, ClearingTheAdmissionKeepsTheRenewalBase)
{
    const prylsavecoordinator::ReconciledSaveSession admitted {
        { QUuid::createUuid(), std::string(40, 'a'), 3 },
        prylsavecoordinator::SaveReconciliationAccount::make(1, red.id, "https://a.example", ""), {}, "s1", {}
    };
    // Admitting a session also records it as the renewal base. Clearing the admission empties
    // admission() but leaves that record, compared here as a whole session.
    hub->setAdmission(admitted);
    hub->setAdmission(std::nullopt);
    EXPECT_FALSE(hub->admission());
    EXPECT_EQ(hub->profileRenewalBase(), admitted);
}

TEST_F(SaveHubTest, SupportFolderDefaultsToTheUsersDataFolder)
{
    prylsavecoordinator::SaveTradeCoordinatorPorts defaults = ports();
    // ports() points the hub at the test's temporary folder; without that value the hub has to
    // find its own folder.
    defaults.supportDirectory.reset();
    const auto made = makeHub(defaults);
    EXPECT_EQ(made->supportDirectory(), prylruntime::datafolder::root().parent_path());
    EXPECT_FALSE(testsupport::runTask(defaults.needsGeographyContinue({})));
}

// What the gates answer, with no session admitted, under each save policy.
struct PolicyGates {
    Path path;
    // The suspended row has a satisfied path, so the inactive scene alone must be what suspends
    // it.
    bool sceneActive;
    Policy policy;
    bool autosave;
    bool retryDue;
};

TEST_F(SaveHubTest, GatesFollowTheSavePolicyWithoutAnAdmission)
{
    // Offline lets the game autosave and holds retries back, online does the reverse, and
    // suspended allows neither. A hub that has deferred nothing is due for a retry as soon as it
    // is online.
    const std::vector<PolicyGates> table {
        { Path::satisfied, false, Policy::suspended, false, false },
        { Path::unsatisfied, true, Policy::offline, true, false },
        { Path::satisfied, true, Policy::online, false, true },
    };
    const QUuid token = QUuid::createUuid();
    for (const PolicyGates& row : table) {
        // The scene has to be set before reach() waits. With the first row's path satisfied and
        // the scene still active, the policy would not become suspended and the wait would run
        // out.
        services->setSceneActive(row.sceneActive);
        reach(row.path, row.policy);
        SCOPED_TRACE(static_cast<int>(row.policy));
        EXPECT_EQ(hub->canStartOrdinaryAutosave(token, std::string(40, 'b')), row.autosave);
        EXPECT_EQ(hub->automaticRetryDue(), row.retryDue);
        EXPECT_FALSE(hub->canMonitorTrades());
        EXPECT_FALSE(hub->isControllingGameplay());
        EXPECT_FALSE(hub->hasTradePreparation());
        EXPECT_FALSE(hub->hasSocialExchange());
    }
}

TEST_F(SaveHubTest, AnOpenTradeScreenBlocksOfflineAutosave)
{
    reach(Path::unsatisfied, Policy::offline);
    // The hub asks its port for the screen when the gate is read, so setting it after the hub was
    // made still counts. Offline without a screen the same gate answers true, so the screen alone
    // closes it.
    tradeScreen = QUuid::createUuid();
    EXPECT_FALSE(hub->canStartOrdinaryAutosave(QUuid::createUuid(), std::string(40, 'b')));
}

TEST_F(SaveHubTest, TheAccountIsTheSignedInProfileOnlyWhileOnline)
{
    reach(Path::unsatisfied, Policy::offline);
    // Being offline is reported by a throw, not by an empty account, so callers must be ready for
    // it.
    EXPECT_THROW(hub->currentAccount(), SaveReconciliationError);
    reach(Path::satisfied, Policy::online);
    const prylsavecoordinator::SaveReconciliationAccount current = hub->currentAccount();
    EXPECT_EQ(current.playerID, red.id);
    EXPECT_EQ(current.credentialRevision, services->account()->credentialRevision());
    EXPECT_EQ(current.origin, services->account()->profile()->origin);
}

TEST_F(SaveHubTest, AdmittedSessionWithoutConnectedPresenceBlocksAutosaveAndTheFerry)
{
    reach(Path::satisfied, Policy::online);
    const prylsavecoordinator::ReconciledSaveSession admitted { { QUuid::createUuid(), std::string(40, 'a'),
                                                                    3 },
        hub->currentAccount(), {}, "s1", { std::string(40, 'a'), 3, 1, {} } };
    // The session carries the hub's own current account, so the refusals below do not come from a
    // foreign account. Admission also turns canMonitorTrades() on, which is false in each row of
    // the policy table.
    hub->setAdmission(admitted);
    EXPECT_FALSE(hub->canStartOrdinaryAutosave(admitted.selection.token, admitted.selection.romSHA1));
    EXPECT_TRUE(hub->canMonitorTrades());
    EXPECT_FALSE(hub->automaticRetryDue()) << "a session is admitted, however old the retry time";
    EXPECT_THROW(hub->ferrySourceReceipt(admitted.selection), prylservices::ferry::ServiceFerrySourceError);
    prylsavecoordinator::SaveReconciliationSelection other = admitted.selection;
    other.romSHA1 = std::string(40, 'c');
    EXPECT_THROW(hub->ferrySourceReceipt(other), prylservices::ferry::ServiceFerrySourceError);
}

// One failed synchronisation, whether the service refused it, and the delay it puts the next retry off by.
struct Deferral {
    bool refused;
    // Added to `now` at the moment of the failure to give the expected retry time.
    double delay;
};

TEST_F(SaveHubTest, RetryClockBacksOffAndHonoursRefusals)
{
    // Plain failures double from 5 and stop at 120, where a further doubling would give 160.
    // Refusals climb faster, to 180. The mixed run fits the longer of both ladders: its second
    // step is the second failure (10) but the first refusal (5), giving 10; its third is the third
    // failure (20) and second refusal (30), giving 30; its last is the fourth failure, giving 40.
    const std::vector<std::vector<Deferral>> runs {
        { { false, 5 }, { false, 10 }, { false, 20 }, { false, 40 }, { false, 80 }, { false, 120 },
            { false, 120 } },
        { { true, 5 }, { true, 30 }, { true, 60 }, { true, 120 }, { true, 180 }, { true, 180 },
            { true, 180 } },
        { { false, 5 }, { true, 10 }, { true, 30 }, { false, 40 } },
    };
    reach(Path::satisfied, Policy::online);
    for (const std::vector<Deferral>& run : runs) {
        // A new hub for each run starts the failure and refusal counts at zero, while `now` simply
        // carries on.
        const auto clocked = makeHub(ports());
        int step = 0;
        for (const Deferral& deferral : run) {
            SCOPED_TRACE(testing::Message() << "run of " << run.size() << ", step " << ++step);
            clocked->deferSyncRetry(deferral.refused);
            EXPECT_EQ(clocked->syncRetryAt(), now + deferral.delay);
            // The count stops at 6 although two of the runs have seven steps, so a long outage
            // cannot push it further.
            EXPECT_LE(clocked->syncRetryFailures(), 6);
            // Checks both sides of the boundary: half a unit early is not due, the exact time is.
            // The two additions move `now` by the whole delay, so the next failure happens just
            // when the retry fell due.
            now += deferral.delay - 0.5;
            EXPECT_FALSE(clocked->automaticRetryDue());
            now += 0.5;
            EXPECT_TRUE(clocked->automaticRetryDue());
        }
    }
}

class SaveHubRequestTest : public SaveHubTest {
protected:
    void SetUp() override
    {
        SaveHubTest::SetUp();
        reach(Path::satisfied, Policy::online);
        rom = prylservices::ServiceGameRegion(prylservices::ServiceGameRegion::kanto).romSHA1();
    }

    pryltrade::ServiceSaveReply request(pryltrade::ServiceSaveAction action)
    {
        return testsupport::runTask(hub->requestSave(std::move(action)));
    }

    pryltrade::ServiceSaveReceipt enrol()
    {
        // std::get throws if the service answered with another state, so a failed enrolment ends
        // the test here.
        return std::get<pryltrade::ServiceSaveReply::Enrolled>(
            request({ pryltrade::ServiceSaveAction::Enroll { rom, std::string(32, 'e'), image(1) } }).state)
            .receipt;
    }

    static std::vector<std::uint8_t> image(std::uint32_t counter)
    {
        return testsupport::Gen3SaveImage().writeSlot(0, counter, 0).bytes();
    }

    // Reads the fake's own store, not the hub, so it shows what really reached the service; 0
    // means that no head is held.
    std::int64_t head() { return fake.devices().saves.headRevision(red.id, rom).value_or(0); }

    std::string rom;
};

TEST_F(SaveHubRequestTest, NuzlockeHooksWrapImageCommitsOnly)
{
    std::vector<std::string> calls;
    hub->beforeNuzlockeSaveCommit = [&]() -> QCoro::Task<> {
        calls.push_back("before");
        co_return;
    };
    hub->afterNuzlockeSaveCommit = [&](pryltrade::ServiceSaveReceipt receipt) -> QCoro::Task<> {
        calls.push_back("after " + std::to_string(receipt.revision));
        co_return;
    };
    const pryltrade::ServiceSaveReceipt enrolled = enrol();
    EXPECT_EQ(calls, (std::vector<std::string> { "before", "after " + std::to_string(enrolled.revision) }));
    calls.clear();
    // The list was cleared first, so a hook run by this request would show up.
    request({ pryltrade::ServiceSaveAction::CampaignStatus { rom } });
    EXPECT_TRUE(calls.empty()) << "a status request commits nothing";
}

TEST_F(SaveHubRequestTest, AFailingBeforeHookSendsNothing)
{
    hub->beforeNuzlockeSaveCommit = []() -> QCoro::Task<> {
        throw std::runtime_error("The nuzlocke run refused the save.");
        // Never reached, but it makes the lambda a coroutine, so the exception travels in the task
        // and is met where the hub awaits it.
        co_return;
    };
    EXPECT_THROW(enrol(), std::runtime_error);
    EXPECT_EQ(head(), 0) << "the enrolment was never sent";
}

TEST_F(SaveHubRequestTest, ARefusedUploadPutsTheRetryOffByTheRefusalBackoff)
{
    const pryltrade::ServiceSaveReceipt enrolled = enrol();
    const std::string sessionID = std::get<pryltrade::ServiceSaveReply::Session>(
        request({ pryltrade::ServiceSaveAction::Begin { enrolled } }).state)
                                      .sessionID;
    // Both the base and the session stay those of the enrolment. The operation number ends a
    // 32-character identifier, so it must be a single digit and differ between uploads.
    const auto upload = [&](std::uint32_t counter, unsigned operation) {
        const pryltrade::ServiceSaveIntent intent(enrolled, std::string(31, 'c') + std::to_string(operation),
            image(counter),
            pryltrade::ServiceSaveProvenance::make(
                QUuid::createUuid(), 7, 600, QUuid::createUuid(), std::string(64, 'd'), counter));
        return intent.uploadAction(sessionID);
    };
    // Accepted, and it moves the head past the enrolment, which makes the uploads below stale.
    request(upload(2, 1));
    for (int refusal = 1; refusal <= 2; ++refusal) {
        std::exception_ptr failure;
        try {
            request(upload(3, 1 + refusal)); // on the enrolment, which is no longer the head
        } catch (...) {
            // Kept as an exception_ptr because isRefusal() takes one; it stays null if the upload
            // went through, which the assertion below catches.
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        ASSERT_TRUE(prylsavecoordinator::SaveRefusalBackoff::isRefusal(failure));
        hub->deferSyncRetry(true);
    }
    EXPECT_EQ(hub->syncRefusals(), 2);
    // Two refusals reach the second step of the refusal ladder, 30 and not 10, and `now` has not
    // moved in between.
    EXPECT_EQ(hub->syncRetryAt(), now + 30);
}

TEST_F(SaveHubRequestTest, ALostReplyFailsTheRequestWithTheClientsError)
{
    bool reset = false;
    // The hook serves as a point in time just before sending. The zero timer fires when the event
    // loop next turns, after the hook has returned, so the drop does not hit the hook itself.
    hub->beforeNuzlockeSaveCommit = [&]() -> QCoro::Task<> {
        // The connection drops as soon as the enrolment is on its way.
        QTimer::singleShot(0, [&] {
            services->saves()->resetConnection();
            reset = true;
        });
        co_return;
    };
    EXPECT_THROW(enrol(), pryltrade::ServiceSaveError);
    // Shows that the timer did run, so the error above is not one raised before the connection was
    // dropped.
    EXPECT_TRUE(reset);
}

} // namespace
} // namespace savehubtests
