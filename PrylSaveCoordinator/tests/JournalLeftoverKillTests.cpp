#include "SaveCoordinatorFixture.hpp"

#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "tests/support/ChildPipe.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace savecoordinatortests {
namespace {

using namespace prylsavecoordinator;
using pryltradestorage::OrdinarySaveWriteStage;
using Stage = OrdinarySaveWriteStage;

// A child process killed at one moment of the journal's writes: the `hit`-th time it reaches `stage`.
struct Kill {
    Stage stage;
    int hit;
};

std::vector<Kill> kills()
{
    std::vector<Kill> all;
    for (const Stage stage :
        { Stage::temporaryCreated, Stage::partialWrite, Stage::fileSynced, Stage::beforeRename,
            Stage::renamed, Stage::headPartialWrite, Stage::headFileSynced, Stage::headRenamed })
        for (const int hit : { 1, 2 })
            all.push_back({ stage, hit });
    for (const Stage stage : { Stage::checkpointPartialWrite, Stage::checkpointFileSynced,
             Stage::checkpointRenamed, Stage::checkpointPruned })
        all.push_back({ stage, 1 });
    return all;
}

class JournalLeftoverKillTest : public SaveCoordinatorTest {
protected:
    // Enough to reach the journal's compaction, which comes with its 32nd record.
    static constexpr int uploads = 16;

    // The service's acceptance of `intent`, as the hub records it after the reply.
    static pryltrade::ServiceSaveReceipt acceptance(const pryltrade::ServiceSaveIntent& intent)
    {
        const pryltrade::ServiceSaveReceipt& base = intent.base();
        return { base.scope, base.revision + 1, pryltrade::ServiceSaveCodec::digest(intent.image()),
            intent.provenance().saveCounter, intent.operationID(),
            pryltrade::ServiceSavePurpose::onlineCheckpoint, std::nullopt, base.revision, base.digest };
    }

    // In a child process: journals uploads and their acceptances as the hub does, telling the parent each
    // revision the journal acknowledged, and dies by SIGKILL at `kill`.
    pid_t writer(Kill kill, int acknowledged)
    {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        int reached = 0;
        OrdinarySaveJournal writing(journalRoot(), [&](Stage stage) {
            if (stage == kill.stage && ++reached == kill.hit)
                std::raise(SIGKILL);
        });
        std::optional<pryltradestorage::OrdinarySaveToken> last;
        for (std::uint32_t n = 2; n < 2 + uploads; ++n) {
            const pryltrade::ServiceSaveIntent intent = upload(enrolled, n);
            const OrdinarySaveSnapshot prepared = writing.prepare(intent, owner, last);
            ::write(acknowledged, &prepared.token.revision, sizeof prepared.token.revision);
            last = writing.recordAccepted(acceptance(intent), owner, prepared.token).token;
            ::write(acknowledged, &last->revision, sizeof last->revision);
        }
        ::_exit(0);
    }

    std::filesystem::path asidePath() const { return asideFolder(); }
};

// Whatever moment a crash interrupts the journal at, the next recovery goes on from every record the
// journal acknowledged, sets aside what it cannot prove (with a note), and settles the upload.
TEST_F(JournalLeftoverKillTest, EveryKillLeavesAJournalTheNextRecoveryProceedsFrom)
{
    int index = 0;
    for (const Kill& kill : kills()) {
        SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(kill.stage) << " hit " << kill.hit);
        journalName = "journal-" + std::to_string(++index);
        journal = std::make_shared<OrdinarySaveJournal>(journalRoot());
        recovery = makeRecovery();

        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = writer(kill, channel[1]);
        ASSERT_GT(child, 0);
        ::close(channel[1]);
        // A child killed at a checkpoint journals all its uploads first, and each one replays the records
        // before it: minutes under the sanitizers on a busy machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(6);
        std::uint64_t acknowledged = 0;
        for (std::uint64_t revision = 0;;) {
            const testsupport::PipeRead read
                = testsupport::readWithin(channel[0], &revision, sizeof revision, deadline);
            if (read == testsupport::PipeRead::timedOut) {
                ::kill(child, SIGKILL);
                ADD_FAILURE() << "the journaling child neither finished nor died in time";
            }
            if (read != testsupport::PipeRead::value)
                break;
            acknowledged = revision;
        }
        ::close(channel[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        const std::optional<OrdinarySaveSnapshot> recovered = testsupport::runTask(recovery->load(owner));
        const std::uint64_t revision = recovered ? recovered->token.revision : 0;
        EXPECT_GE(revision, acknowledged);
        EXPECT_LE(revision, acknowledged + 1);

        const std::optional<RetainedOrdinarySave> retained
            = testsupport::runTask(recovery->resolve(owner, player, selection));
        const std::optional<OrdinarySaveSnapshot> settled = journal->load(owner);
        EXPECT_EQ(settled.has_value(), recovered.has_value());
        if (settled)
            EXPECT_FALSE(settled->isPending());
        EXPECT_EQ(retained.has_value(), recovered && recovered->isPending());
        EXPECT_EQ(head(), 1);

        // Every file set aside carries its note.
        if (std::filesystem::exists(asidePath()))
            for (const auto& folderEntry : std::filesystem::directory_iterator(asidePath()))
                for (const auto& entry : std::filesystem::directory_iterator(folderEntry)) {
                    const std::string name = entry.path().filename().string();
                    if (!name.ends_with(".note"))
                        EXPECT_TRUE(std::filesystem::exists(entry.path().string() + ".note")) << name;
                }
    }
}

} // namespace
} // namespace savecoordinatortests
