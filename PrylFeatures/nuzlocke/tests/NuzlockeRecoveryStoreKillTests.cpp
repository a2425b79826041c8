#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"

#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "tests/support/KillChild.hpp"
#include "tests/support/KillPoints.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace prylfeatures;
using namespace nuzlocketest;
using pryltradestorage::JournalFault;
using pryltradestorage::JournalWriteStage;

namespace {

namespace fs = std::filesystem;
namespace killchild = testsupport::killchild;
using Record = NuzlockeRecoveryStore::Record;

constexpr const char* childTest = "NuzlockeRecoveryKillChild.WritesUntilKilled";

const JournalWriteStage killedStages[]
    = { JournalWriteStage::temporaryCreated, JournalWriteStage::partialWrite, JournalWriteStage::fileSynced,
          JournalWriteStage::renamed, JournalWriteStage::directorySynced };

// A checkpoint's life in the store, one write a step: the fresh file, then prepare, recorded, sealed and
// accepted. Each step may be taken again with the same values.
const std::vector<std::function<void(NuzlockeRecoveryStore&)>>& steps()
{
    static const prylcore::NuzlockeNativeEvent event = nativeEvent(5);
    static const prylcore::NuzlockeNativeCheckpoint checkpoint = nativeCheckpoint(event);
    static const prylcore::NuzlockeNativeRecoveredSave save = rebuiltSave(event, checkpoint);
    static const std::string digest = NuzlockeRecoveryStore::hash(checkpoint.data);
    static const std::vector<std::function<void(NuzlockeRecoveryStore&)>> all {
        [](NuzlockeRecoveryStore& store) {
            store.prepare(runBinding(), ownerToken, event, checkpoint, 3, 4,
                NuzlockeEvent { NuzlockeEvent::Wipe { NuzlockeCause::poison } });
        },
        [](NuzlockeRecoveryStore& store) { store.markRulesRecorded(digest, 4); },
        [](NuzlockeRecoveryStore& store) {
            store.seal(digest, save, identifier('b'), { 'u', 'p' });
        },
        [](NuzlockeRecoveryStore& store) {
            store.accept(digest, 4, 4, NuzlockeRecoveryStore::hash(save.image), identifier('b'));
        },
    };
    return all;
}

// The pending record after each write of an uncrashed life: the fresh file's, then each step's.
std::vector<std::optional<Record>> life(const fs::path& directory)
{
    NuzlockeRecoveryStore store(directory, profile);
    std::vector<std::optional<Record>> seen { store.current() };
    for (const auto& step : steps()) {
        step(store);
        seen.push_back(store.current());
    }
    return seen;
}

// In the child: the life of the orders' folder, dying by SIGKILL when the write numbered "victim" (from 0,
// the fresh file's) reaches the stage "stage".
TEST(NuzlockeRecoveryKillChild, WritesUntilKilled)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    const auto stage = static_cast<JournalWriteStage>(orders->at("stage").get<int>());
    const int victim = orders->at("victim");
    int write = 0;
    const JournalFault fault = [&](JournalWriteStage reached) {
        if (reached == stage && write == victim)
            std::raise(SIGKILL);
        if (reached == JournalWriteStage::directorySynced)
            ++write;
    };
    NuzlockeRecoveryStore store(orders->at("directory").get<std::string>(), profile, fault);
    for (const auto& step : steps())
        step(store);
    ADD_FAILURE() << "the child was not killed";
}

// In the child: a store on the folder that the parent holds is refused at once.
TEST(NuzlockeRecoveryKillChild, IsRefusedTheHeldFolder)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    expectRecoveryError(NuzlockeRecoveryError::Case::conflict,
        [&] { NuzlockeRecoveryStore(orders->at("held").get<std::string>(), profile); });
}

class NuzlockeRecoveryStoreKillTest : public testsupport::TemporaryFolderTest { };

TEST_F(NuzlockeRecoveryStoreKillTest, AnotherProcessIsRefusedTheFolderWhileAStoreHoldsIt)
{
    const NuzlockeRecoveryStore held(folder() / "Nuzlocke", profile);
    EXPECT_FALSE(killchild::diedBySignal("NuzlockeRecoveryKillChild.IsRefusedTheHeldFolder",
        { { "held", (folder() / "Nuzlocke").string() } }, folder() / "orders.json"));
}

// Wherever a crash stops a write, a store opened afterwards in another process holds the checkpoint as it
// was before that write or after it, and taking the interrupted step and those after it again finishes the
// life: the checkpoint is accepted, never left half sealed.
TEST_F(NuzlockeRecoveryStoreKillTest, EveryKillLeavesTheCheckpointBeforeOrAfterTheWrite)
{
    const std::vector<std::optional<Record>> uncrashed = life(folder() / "uncrashed");
    const fs::path directory = folder() / "Nuzlocke";
    const std::size_t stages = std::size(killedStages);
    // Every write is killed once before its rename and once after it.
    std::vector<std::string> points;
    for (std::size_t write = 0; write < uncrashed.size(); ++write)
        for (std::size_t stage = 0; stage < stages; ++stage)
            points.push_back(std::to_string(write)
                + (killedStages[stage] < JournalWriteStage::renamed ? " before" : " after"));
    for (std::size_t point : testsupport::killPoints(points, [](const std::string& name) { return name; })) {
        const std::size_t victim = (point - 1) / stages;
        const JournalWriteStage stage = killedStages[(point - 1) % stages];
        {
            SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(stage) << " write " << victim);
            fs::remove_all(directory);
            const nlohmann::json orders { { "directory", directory.string() },
                { "stage", static_cast<int>(stage) }, { "victim", victim } };
            ASSERT_TRUE(killchild::diedBySignal(childTest, orders, folder() / "orders.json"));

            NuzlockeRecoveryStore reopened(directory, profile);
            const std::optional<Record> left = reopened.current();
            const bool before = victim == 0 ? !left : left == uncrashed[victim - 1];
            EXPECT_TRUE(before || left == uncrashed[victim]);
            for (std::size_t step = victim == 0 ? 0 : victim - 1; step < steps().size(); ++step)
                steps()[step](reopened);
            EXPECT_EQ(reopened.current(), std::nullopt);
        }
    }
}

} // namespace
