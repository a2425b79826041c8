#include "PrylTradeStorage/ordinary/OrdinarySaveJournalWorker.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/OrdinarySaveTestForms.hpp"

#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using ordinarytests::TestForms;
using Worker = pryltradestorage::OrdinarySaveJournalWorker<TestForms>;
using Stage = pryltradestorage::OrdinarySaveWriteStage;

class OrdinaryJournalWorkerTest : public testsupport::TemporaryFolderTest {
protected:
    std::string url() const { return journaltests::fileURL(folder() / "OnlineSaves"); }

    const pryltradestorage::OrdinarySaveOwner owner = ordinarytests::sampleOwner();
    const ordinarytests::Intent first = ordinarytests::intent(1);
};

// Calls made one after another without waiting run in the order they were made, and every stage of the
// journal's durable write runs on one thread of the journal's own, never the caller's.
TEST_F(OrdinaryJournalWorkerTest, CallsRunInTheOrderMadeAndWriteOnTheJournalsOwnThread)
{
    // Written only on the journal's thread; read once its calls are over.
    std::vector<std::thread::id> writers;
    Worker journal(url(), [&writers](Stage) { writers.push_back(std::this_thread::get_id()); });
    QCoro::Task<std::optional<Worker::Snapshot>> before = journal.load(owner);
    QCoro::Task<Worker::Snapshot> prepared = journal.prepare(first, owner, std::nullopt);
    QCoro::Task<std::optional<Worker::Snapshot>> after = journal.load(owner);

    EXPECT_FALSE(testsupport::runTask(std::move(before)));
    const Worker::Snapshot snapshot = testsupport::runTask(std::move(prepared));
    EXPECT_TRUE(snapshot.isPending());
    EXPECT_EQ(testsupport::runTask(std::move(after)), snapshot);

    ASSERT_FALSE(writers.empty());
    EXPECT_NE(writers.front(), std::this_thread::get_id());
    EXPECT_TRUE(std::all_of(writers.begin(), writers.end(), [&](auto id) { return id == writers.front(); }));
}

} // namespace
