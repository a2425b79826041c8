#include "tests/service/FakeProfileService.hpp"
#include "tests/service/FakeServiceStore.hpp"

#include "tests/support/KillChild.hpp"
#include "tests/support/KillPoints.hpp"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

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

constexpr const char* rebuildingChild = "FakeServiceStoreKillChild.BringsUpToDateUntilKilledRebuilding";

// Has SQLite kill this process some way into the next statement of the store's one connection.
void killDuringTheNextStatement()
{
    const QStringList connections = QSqlDatabase::connectionNames();
    ASSERT_EQ(connections.size(), 1);
    const QVariant handle = QSqlDatabase::database(connections.front(), false).driver()->handle();
    ASSERT_STREQ(handle.typeName(), "sqlite3*");
    // The SQLite that Qt's driver loaded, reached as the driver reaches it.
    void* sqlite = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(sqlite, nullptr);
    using ProgressHandler = void (*)(void*, int, int (*)(void*), void*);
    const auto setProgressHandler
        = reinterpret_cast<ProgressHandler>(dlsym(sqlite, "sqlite3_progress_handler"));
    ASSERT_NE(setProgressHandler, nullptr);
    // Told at every step of SQLite's machine: the kill comes well into the statement's work.
    static int steps = 0;
    setProgressHandler(
        *static_cast<void* const*>(handle.constData()), 1,
        [](void*) -> int {
            if (++steps == 200)
                std::raise(SIGKILL);
            return 0;
        },
        nullptr);
}

// In the child: the first start of the orders' database of an earlier layout, killed once the layout was
// brought up to date, as the database is rebuilt to give back the space the earlier one took.
TEST(FakeServiceStoreKillChild, BringsUpToDateUntilKilledRebuilding)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    FakeServiceStore store(QString::fromStdString(orders->at("database").get<std::string>()));
    store.onWriting(killDuringTheNextStatement);
    store.load();
    ADD_FAILURE() << "the child was not killed";
}

// The value of the pragma `name` of the database at `path`, read on a connection of its own; closing it
// folds the log into the database file.
qlonglong pragma(const QString& path, const char* name)
{
    qlonglong value = -1;
    {
        auto database = QSqlDatabase::addDatabase("QSQLITE", "pragma");
        database.setDatabaseName(path);
        EXPECT_TRUE(database.open());
        QSqlQuery query(database);
        if (query.exec(QStringLiteral("PRAGMA %1").arg(name)) && query.next())
            value = query.value(0).toLongLong();
        query = QSqlQuery();
        database.close();
    }
    QSqlDatabase::removeDatabase("pragma");
    return value;
}

// A first start of an earlier layout killed as it rebuilds the database (to give back the space the earlier
// layout took, from then on) leaves the layout brought up to date but the file as large as the upgrade left
// it: the next start rebuilds it, whatever stopped the one before, and gives back in that start also what the
// start itself let go of. Its state is the one an uninterrupted start leaves.
TEST(FakeServiceStoreKillTest, AStartAfterAnUpgradeKilledRebuildingTheFileShrinksIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto copyOfTheEarlierState = [&](const QString& name) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(QFile::copy(QStringLiteral(TELLURIM_EARLIER_LAYOUT_STATE), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    };
    const auto start = [](const QString& path) {
        FakeProfileService(
            std::make_unique<FakeServiceStore>(path), networktest::TestCertificate::generate());
    };
    const QString killed = copyOfTheEarlierState("killed.sqlite");
    ASSERT_TRUE(killchild::diedBySignal(rebuildingChild, { { "database", killed.toStdString() } },
        folder.filePath("orders.json").toStdString()));
    EXPECT_EQ(pragma(killed, "user_version"), FakeServiceStore::schemaVersion);
    EXPECT_EQ(pragma(killed, "auto_vacuum"), 0) << "the rebuild was not stopped";
    ASSERT_GT(pragma(killed, "freelist_count"), 0);
    const qint64 leftBig = QFileInfo(killed).size();

    start(killed);
    EXPECT_LT(QFileInfo(killed).size(), leftBig);
    EXPECT_EQ(pragma(killed, "auto_vacuum"), 2) << "it gives back space incrementally from now on";
    EXPECT_EQ(pragma(killed, "freelist_count"), 0);
    const QString uninterrupted = copyOfTheEarlierState("uninterrupted.sqlite");
    start(uninterrupted);
    EXPECT_EQ(pragma(uninterrupted, "freelist_count"), 0) << "the start kept what it let go of";
    EXPECT_EQ(FakeServiceStore(killed).load(), FakeServiceStore(uninterrupted).load());
}

} // namespace
} // namespace fakeservice
