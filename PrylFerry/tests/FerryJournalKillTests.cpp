#include "FerryJournalFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace prylferry::fixtures {
namespace {

const std::string secondBeginOp = hex('c', 32);
const std::string adoptedBeginOp = hex('d', 32);
const std::string adoptedTransfer = hex('e', 32);

class FerryJournalKillTest : public FerryJournalTest {
protected:
    // One journey, from its quote to the quote that archives it, then a second one whose lost begin reply
    // a status settles, retired in turn by a journey adopted from the service; each step is one change.
    std::vector<std::function<void(FerryJournal&)>> journey()
    {
        const FerryResponse firstQuote = quoted();
        const FerryRequest beginning = begin(beginOp);
        const FerryResponse beginReply = begun(beginning, journeyTransfer);
        const FerryRequest cancelling = cancel(cancelOp, beginOp, intent());
        const FerryResponse cancelReply = cancelled(cancelling, beginOp);
        const FerryResponse retirement = statusCancelled(beginOp);
        const FerryResponse nextQuote = quoted(4);
        const FerryRequest secondBeginning = begin(secondBeginOp, intent(4));
        const FerryResponse secondSettled = statusCancelled(secondBeginOp);
        const FerryResponse adoptedContext = contextReply(adoptedTransfer, adoptedBeginOp, 4);
        const FerryResponse adoptedStatus = statusPending(adoptedTransfer, 4);
        return {
            [=](FerryJournal& journal) { journal.retainQuote(firstQuote); },
            [=](FerryJournal& journal) { journal.prepare(beginning); },
            [=](FerryJournal& journal) { journal.accept(beginReply); },
            [=](FerryJournal& journal) { journal.prepare(cancelling); },
            [=](FerryJournal& journal) { journal.accept(cancelReply); },
            [=](FerryJournal& journal) { journal.retireResolved(retirement); },
            [=](FerryJournal& journal) { journal.retainQuote(nextQuote); },
            [=](FerryJournal& journal) { journal.prepare(secondBeginning); },
            [=](FerryJournal& journal) { journal.resolveBegin(secondSettled); },
            [=](FerryJournal& journal) { journal.retireResolved(secondSettled); },
            [=](FerryJournal& journal) { journal.adopt(adoptedContext, adoptedStatus); },
        };
    }

    // In a child process: runs the steps, telling the parent each one that finished, and dies by SIGKILL
    // the `hit`-th time a write reaches `stage`.
    pid_t writer(const std::vector<std::function<void(FerryJournal&)>>& steps, std::string_view stage,
        int hit, int finished)
    {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        int reached = 0;
        FerryJournal journal(root(), scope(), [&](std::string_view at) {
            if (at == stage && ++reached == hit)
                std::raise(SIGKILL);
        });
        for (std::uint32_t step = 0; step < steps.size(); ++step) {
            steps[step](journal);
            const std::uint32_t done = step + 1;
            if (::write(finished, &done, sizeof done) != sizeof done)
                ::_exit(2);
        }
        ::_exit(0);
    }
};

// Wherever a crash stops a change, the journal reopens as it was before the change or after it.
TEST_F(FerryJournalKillTest, EveryKillLeavesTheStateBeforeOrAfterTheChange)
{
    const auto steps = journey();
    std::vector<std::optional<std::vector<std::uint8_t>>> states { std::nullopt };
    // How often each write stage is reached along the whole sequence, archives included.
    std::map<std::string, int, std::less<>> reached;
    {
        FerryJournal reference(
            root(), scope(), [&](std::string_view stage) { ++reached[std::string(stage)]; });
        for (const auto& step : steps) {
            step(reference);
            states.push_back(stored());
        }
    }
    const std::filesystem::path referenceRoot = m_folder / "reference";
    std::filesystem::rename(root(), referenceRoot);

    int kills = 0;
    int writes = 0;
    for (const char* stage : { "created", "synced", "renamed", "directorySynced" }) {
        writes += reached[stage];
        // One run more than the stage is reached: that one finishes the whole sequence.
        for (int hit = 1; hit <= reached[stage] + 1; ++hit) {
            SCOPED_TRACE(testing::Message() << stage << " hit " << hit);
            std::filesystem::remove_all(root());
            int channel[2];
            ASSERT_EQ(::pipe(channel), 0);
            const pid_t child = writer(steps, stage, hit, channel[1]);
            ASSERT_GT(child, 0);
            ::close(channel[1]);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            std::uint32_t finished = 0;
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                pollfd readable { channel[0], POLLIN, 0 };
                if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
                    ::kill(child, SIGKILL);
                    ADD_FAILURE() << "the journaling child neither finished nor died in time";
                    break;
                }
                std::uint32_t step = 0;
                if (::read(channel[0], &step, sizeof step) != sizeof step)
                    break;
                finished = step;
            }
            ::close(channel[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
            kills += killed ? 1 : 0;
            if (!killed) {
                EXPECT_EQ(finished, steps.size());
                continue;
            }

            const auto left = stored();
            EXPECT_TRUE(
                left == states[finished] || (finished + 1 < states.size() && left == states[finished + 1]))
                << "finished " << finished;
            FerryJournal reopened(root(), scope());
            EXPECT_NO_THROW(reopened.entries());
            // The interrupted change can be made again and reaches the state after it.
            if (finished < steps.size()) {
                steps[finished](reopened);
                EXPECT_EQ(stored(), states[finished + 1]);
            }
        }
    }
    EXPECT_GE(writes, 4 * static_cast<int>(steps.size()));
    EXPECT_EQ(kills, writes);
}

} // namespace
} // namespace prylferry::fixtures
