#include "tests/service/FakeServiceStore.hpp"

#include "tests/support/KillChild.hpp"
#include "tests/support/KillPoints.hpp"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fakeservice {
namespace {

namespace killchild = testsupport::killchild;
using Json = nlohmann::json;
using Documents = FakeServiceStore::Documents;

constexpr const char* childTest = "FakeServiceStoreKillChild.SavesUntilKilled";

std::string image(char fill)
{
    return QByteArray(4096, fill).toBase64().toStdString();
}

// The store's life, a save a step: records made, changed and erased, save images added and let go of, and a
// document's rows changed, added and removed.
const std::vector<std::function<void(FakeServiceState&, Documents&)>>& steps()
{
    static const std::vector<std::function<void(FakeServiceState&, Documents&)>> all {
        [](FakeServiceState& state, Documents&) {
            state.accounts["a1"] = { "a1", "ash_k", "pbkdf2-sha256$1$00$00", std::nullopt, true };
            state.sessions["s1"] = { "a1", 1'900'000'000 };
            state.characters["c1"] = { "c1", "a1", "red", "kanto", false, std::nullopt };
        },
        [](FakeServiceState& state, Documents& documents) {
            state.ledger.saves["c1"] = Json { { "receipts", Json::array({ { { "digest", "d2" } } }) },
                { "images", { { "d1", image('1') }, { "d2", image('2') } } } };
            documents["ferry"] = Json { { "journeys", { { "j1", { { "stage", "begun" } } } } } };
        },
        [](FakeServiceState& state, Documents& documents) {
            state.ledger.saves["c1"]["receipts"].push_back({ { "digest", "d3" } });
            state.ledger.saves["c1"]["images"].erase("d2");
            state.ledger.saves["c1"]["images"]["d3"] = image('3');
            state.sessions.erase("s1");
            state.sessions["s2"] = { "a1", 1'900'000'001 };
            documents["ferry"]["journeys"]["j1"]["stage"] = "arrived";
            documents["ferry"]["journeys"]["j2"] = { { "stage", "begun" } };
        },
        [](FakeServiceState& state, Documents& documents) {
            state.custody.cartridges["c1/rom"] = FakeCartridge { "a1", "campaign", "lineage",
                { { Json { { "digest", "d4" } }, QByteArray(4096, '4') } }, std::nullopt, std::nullopt };
            state.characters.erase("c1");
            state.ledger.saves.erase("c1");
            documents["ferry"]["journeys"].erase("j1");
        },
        [](FakeServiceState& state, Documents&) {
            auto& revisions = state.custody.cartridges["c1/rom"].revisions;
            revisions.back().image.clear();
            revisions.push_back({ Json { { "digest", "d5" } }, QByteArray(4096, '5') });
            state.custody.operations["o5"] = { "c1/rom", "content", Json { { "digest", "d5" } } };
        },
    };
    return all;
}

// In the child: the life on the orders' database, dying by SIGKILL as its store reaches the write numbered
// "victim" (from 1).
TEST(FakeServiceStoreKillChild, SavesUntilKilled)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    FakeServiceStore store(QString::fromStdString(orders->at("database").get<std::string>()));
    int reached = 0;
    const int victim = orders->at("victim");
    store.onWriting([&] {
        if (++reached == victim)
            std::raise(SIGKILL);
    });
    FakeServiceState state;
    Documents documents;
    for (const auto& step : steps()) {
        step(state, documents);
        store.save(state, documents);
    }
    ADD_FAILURE() << "the child was not killed";
}

// Wherever a kill stops a save (by default at every write: each is a point of its own), the store opened
// afterwards in another process holds the state as it was
// before that save, or, killed once the save's commit was made, as it was after it: never half of a change,
// never less than what a save that returned kept.
TEST(FakeServiceStoreKillTest, EveryKillLeavesTheStateBeforeOrAfterTheSave)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The uncrashed life: the state after each step, and which step each write is of.
    std::vector<std::pair<FakeServiceState, Documents>> after { {} };
    std::vector<std::string> points;
    {
        FakeServiceStore store(folder.filePath("uncrashed.sqlite"));
        int written = 0;
        std::size_t writing = 0;
        store.onWriting([&] {
            written = writing == after.size() ? written + 1 : 1;
            writing = after.size();
            points.push_back("step " + std::to_string(writing) + " write " + std::to_string(written));
        });
        FakeServiceState state;
        Documents documents;
        for (const auto& step : steps()) {
            step(state, documents);
            store.save(state, documents);
            points.back() = "step " + std::to_string(after.size()) + " committed";
            after.emplace_back(state, documents);
        }
    }
    const std::string database = folder.filePath("state.sqlite").toStdString();
    for (const std::size_t point :
        testsupport::killPoints(points, [](const std::string& name) { return name; })) {
        SCOPED_TRACE(points[point - 1] + ", write " + std::to_string(point));
        for (const char* file : { "", "-wal", "-shm" })
            std::filesystem::remove(database + file);
        ASSERT_TRUE(killchild::diedBySignal(childTest, { { "database", database }, { "victim", point } },
            folder.filePath("orders.json").toStdString()));

        const std::size_t step = std::stoul(points[point - 1].substr(5));
        const bool committed = points[point - 1].ends_with("committed");
        const auto& [state, documents] = after[committed ? step : step - 1];
        const FakeServiceStore reopened(QString::fromStdString(database));
        EXPECT_EQ(reopened.load(), state);
        EXPECT_EQ(reopened.document("ferry"),
            documents.contains("ferry") ? std::optional(documents.at("ferry")) : std::nullopt);
    }
}

} // namespace
} // namespace fakeservice
