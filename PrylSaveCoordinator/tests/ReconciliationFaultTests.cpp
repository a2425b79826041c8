#include "ReconciliationFixture.hpp"

#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace savecoordinatortests {
namespace {

using namespace prylsavecoordinator;
using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveReply;

// Faults on the road to an admitted session. After each, the device's battery is the save it held before
// or the service's head, never a third, and an interrupted ordinary upload is settled exactly once.
class ReconciliationFaultTest : public ReconciliationTest {
protected:
    void SetUp() override
    {
        ReconciliationTest::SetUp();
        send = [this](ServiceSaveAction action) {
            ++sent;
            if (std::holds_alternative<ServiceSaveAction::Operation>(action.value))
                ++queries;
            return sendSaveAction(saves, std::move(action));
        };
    }

    std::uint64_t journalRevision() { return journal->load(owner).value().token.revision; }

    // The service's current head and its image, as a fresh download gives them.
    ServiceSaveReply::Snapshot download()
    {
        return reply<ServiceSaveReply::Snapshot>({ ServiceSaveAction::Download { rom } });
    }

    // A second reconciliation finds everything settled: the journal keeps its records, nothing is asked
    // about the upload again, and the battery stays the service's head.
    void reconcilesAgainWithoutSettlingTwice()
    {
        const std::uint64_t records = journalRevision();
        queries = 0;
        selection = std::get<State::Ready>(reconciliation->state().value).session.selection;
        reconcile();
        EXPECT_EQ(journalRevision(), records);
        EXPECT_EQ(queries, 0);
        EXPECT_EQ(battery(), download().image);
    }

    int queries = 0;
};

TEST_F(ReconciliationFaultTest, AnUploadWhoseReplyWasLostAfterTheServiceCommittedBecomesTheBattery)
{
    const pryltrade::ServiceSaveIntent lost = upload(serviceHead, 6);
    journal->prepare(lost, owner, std::nullopt);
    fake.devices().saves.dropRepliesAfterApplying(1);
    EXPECT_THROW(
        reply<ServiceSaveReply::Accepted>(lost.uploadAction(sessionID)), pryltrade::ServiceSaveError);

    const ReconciledSaveSession ready = reconcile();
    const OrdinarySaveSnapshot settled = journal->load(owner).value();
    ASSERT_TRUE(settled.acceptedReceipt);
    EXPECT_EQ(*settled.acceptedReceipt, ready.head) << "the applied upload is the head the session begins on";
    EXPECT_EQ(journalRevision(), 2u);
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(retained, std::nullopt);
    EXPECT_EQ(battery(), lost.image());
    reconcilesAgainWithoutSettlingTwice();
}

TEST_F(ReconciliationFaultTest, AHeadWhoseImageDoesNotMatchItsReceiptNeverReachesTheBattery)
{
    const std::vector<std::pair<std::string, std::function<void(ServiceSaveReply::Snapshot&)>>> cases {
        { "another image", [this](auto& snapshot) { snapshot.image = image(9); } },
        { "another digest", [](auto& snapshot) { snapshot.receipt.digest = std::string(64, 'a'); } },
        { "another counter", [](auto& snapshot) { ++snapshot.receipt.counter; } },
        { "another lineage", [](auto& snapshot) { snapshot.receipt.scope.lineage = "00000000"; } },
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        send = [this, change = change](ServiceSaveAction action) -> QCoro::Task<ServiceSaveReply> {
            const bool downloading = std::holds_alternative<ServiceSaveAction::Download>(action.value);
            ServiceSaveReply answer = co_await sendSaveAction(saves, std::move(action));
            if (downloading)
                change(std::get<ServiceSaveReply::Snapshot>(answer.state));
            co_return answer;
        };
        EXPECT_THROW(reconcile(), prylruntime::AuthoritativeRestoreError);
        EXPECT_EQ(battery(), before);
        EXPECT_EQ(std::get<State::Held>(reconciliation->state().value).message, reconnect);
        EXPECT_EQ(rebound.size(), 0u);
    }
}

// Where the device process died while it had an ordinary upload in hand.
enum class Death { afterTheRecord, afterTheSend };

// A real child process that journals an ordinary upload as the hub does and dies by SIGKILL: right after
// the journal's record, or once the upload reached the service, before its acknowledgement is recorded.
// The parent holds the service fake on its event loop, so it carries the child's upload to the service.
// Then a fresh reconciliation, over a fresh journal and recovery, takes the game online.
class ReconciliationKillTest : public ReconciliationFaultTest, public testing::WithParamInterface<Death> {
protected:
    static constexpr auto deadline = std::chrono::minutes(2);

    // Reads one byte from `fd` within the deadline; false when none came.
    static bool receive(int fd, std::chrono::steady_clock::time_point until)
    {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd readable { fd, POLLIN, 0 };
        char byte = 0;
        return left.count() > 0 && ::poll(&readable, 1, static_cast<int>(left.count())) > 0
            && ::read(fd, &byte, 1) == 1;
    }

    // Forks the device's journaling process for `intent` and returns once it is dead.
    void journalAndDie(const pryltrade::ServiceSaveIntent& intent, Death death)
    {
        int toParent[2];
        int toChild[2];
        ASSERT_EQ(::pipe(toParent), 0);
        ASSERT_EQ(::pipe(toChild), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            const auto until = std::chrono::steady_clock::now() + deadline;
            OrdinarySaveJournal writing(journalRoot());
            writing.prepare(intent, owner, std::nullopt);
            const char recorded = 1;
            ::write(toParent[1], &recorded, 1);
            // Dies after the record, or once the parent says the upload was sent; never lives on.
            if (death == Death::afterTheSend)
                receive(toChild[0], until);
            std::raise(SIGKILL);
            ::_exit(1);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        const bool recorded = receive(toParent[0], std::chrono::steady_clock::now() + deadline);
        EXPECT_TRUE(recorded) << "the child journaled nothing in time";
        if (recorded && death == Death::afterTheSend) {
            reply<ServiceSaveReply::Accepted>(intent.uploadAction(sessionID));
            const char sent = 1;
            ::write(toChild[1], &sent, 1);
        }
        ::close(toParent[0]);
        ::close(toChild[1]);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + deadline;
        pid_t waited = 0;
        while ((waited = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            ::poll(nullptr, 0, 10);
        if (waited != child) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the journaling child did not die in time";
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
};

TEST_P(ReconciliationKillTest, AFreshReconciliationSettlesTheUploadOnceAndTakesTheServicesHead)
{
    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        journalName = "journal-" + std::to_string(round);
        const pryltrade::ServiceSaveReceipt base = download().receipt;
        const pryltrade::ServiceSaveIntent intent = upload(base, 10 + static_cast<std::uint32_t>(round));
        journalAndDie(intent, GetParam());

        journal = std::make_shared<OrdinarySaveJournal>(journalRoot());
        recovery = makeRecovery();
        reconciliation = makeReconciliation();
        queries = 0;
        const ReconciledSaveSession ready = reconcile();
        selection = ready.selection;
        sessionID = ready.sessionID;

        const OrdinarySaveSnapshot settled = journal->load(owner).value();
        EXPECT_FALSE(settled.isPending());
        EXPECT_EQ(queries, 1) << "the service is asked once what became of the upload";
        EXPECT_EQ(battery(), download().image) << "the battery is the service's head, never a third save";
        if (GetParam() == Death::afterTheSend) {
            ASSERT_TRUE(settled.acceptedReceipt);
            EXPECT_EQ(*settled.acceptedReceipt, ready.head);
            EXPECT_EQ(battery(), intent.image()) << "the upload the service applied";
            EXPECT_EQ(retained, std::nullopt);
        } else {
            ASSERT_TRUE(settled.abortedProof) << "the upload the service never saw is proven aborted";
            EXPECT_EQ(ready.head, base);
            ASSERT_TRUE(retained);
            EXPECT_EQ(retained->snapshot, settled);
            // The hub sends the aborted save again on the admitted session; the next reconciliation takes
            // it as the service's head.
            const pryltrade::ServiceSaveReceipt resent
                = testsupport::runTask(recovery->retry(*retained, ready));
            EXPECT_EQ(download().receipt, resent);
            EXPECT_EQ(download().image, intent.image());
        }
        reconcilesAgainWithoutSettlingTwice();
        selection = std::get<State::Ready>(reconciliation->state().value).session.selection;
        sessionID = std::get<State::Ready>(reconciliation->state().value).session.sessionID;
    }
}

INSTANTIATE_TEST_SUITE_P(Deaths, ReconciliationKillTest,
    testing::Values(Death::afterTheRecord, Death::afterTheSend),
    [](const testing::TestParamInfo<Death>& info) {
        return info.param == Death::afterTheRecord ? std::string("AfterTheRecord")
                                                   : std::string("AfterTheSend");
    });

} // namespace
} // namespace savecoordinatortests
