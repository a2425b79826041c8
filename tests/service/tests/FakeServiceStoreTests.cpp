/*
 * These tests check that FakeServiceStore writes a FakeServiceState and its named documents to an
 * SQLite file and reads back exactly the same. Most of them save the state built by everything(),
 * open the file again through a new store and compare with a freshly built copy. Others put the
 * store under strain: a full disk, JSON nested too deeply, a database of a later or earlier
 * schema, and a write-ahead log left behind. The scopes around the stores matter, since destroying
 * a store closes the database and folds its log into the file.
 */
#include "tests/service/FakeServiceStore.hpp"
#include "tests/service/tests/NestedArrays.hpp"
#include "tests/service/tests/StoreVersion.hpp"

#include "Platform/JsonReading.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fakeservice {
namespace {

// A state with every field set one way somewhere and the other way elsewhere.
FakeServiceState everything()
{
    FakeServiceState state;
    state.accounts["a1"] = { "a1", "ash_k", "pbkdf2-sha256$1$00$00", "ash@example.org", true };
    state.accounts["a2"] = { "a2", "gary_o", "pbkdf2-sha256$1$01$01", std::nullopt, false };
    state.sessions["token-1"] = { "a1", 1'900'000'000 };
    state.sessions["token-2"] = { "a2", 1'700'000'000 };
    state.devices["device-1"] = { "a1", "c1", 1'800'000'000, "red" };
    // The nulls are deliberate: a key holding null isn't equal to a missing key, so the store must
    // keep the difference.
    state.ledger.saves["c1"]
        = nlohmann::json { { "receipts", nlohmann::json::array({ { { "revision", 1 } } }) },
              { "party", nlohmann::json::array({ "AAAA", nullptr }) }, { "session", nullptr } };
    state.ledger.preparations["p1"] = nlohmann::json { { "state", "ready" }, { "request", nullptr } };
    state.ledger.requests["r1"] = nlohmann::json { { "state", "open" }, { "request", { { "to_slot", 5 } } } };
    state.ledger.trades["t1"] = nlohmann::json { { "from", { { "collected", false } } } };
    // The accented letter and the slash check that text comes back unchanged from its stored form.
    state.ledger.operations["o1"]
        = nlohmann::json { { "player", "c1" }, { "reply", { { "note", "\u00e9/" } } } };
    state.ledger.exchanges["e1"] = nlohmann::json { { "state", "proposed" }, { "collected", { "c1" } } };
    state.ledger.directTrades["d1"] = nlohmann::json { { "state", "open" }, { "want", 3 } };
    state.characters["c1"] = { "c1", "a1", "red", "kanto", true, "johto-redux", true,
        std::pair<std::string, std::string>("transfer", "hoenn"), true, true };
    state.characters["c2"]
        = { "c2", "a2", "blue", "hoenn", false, std::nullopt, false, std::nullopt, false, false };
    state.reservedUsernames["green"] = "a1";
    state.friendRequests = { { "c2", "c1" } };
    state.friendships = { { "c1", "c2" } };
    // The list order runs against the numbers, 20 before 10, so a store that sorted messages by
    // that field would fail the comparison.
    state.messages[{ "c1", "c2" }] = { { "m2", "c2", "second, sent first", 20, std::nullopt },
        { "m1", "c1", "smell ya later \u00e9", 10, "n-1" } };
    return state;
}

TEST(FakeServiceStore, KeepsEveryFieldAndEachSaveReplacesTheLast)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    auto state = everything();
    {
        FakeServiceStore store(path);
        store.save(state, {});
        // Removing a session and a message between the saves shows that the second save also
        // deletes what is gone from the state, not just adds and updates.
        state.sessions.erase("token-2");
        state.messages[{ "c1", "c2" }].pop_back();
        store.save(state, {});
        // The port is stored by its own call and isn't part of the state passed to save.
        store.setPort(40123);
    }
    FakeServiceStore reopened(path);
    EXPECT_EQ(reopened.load(), state);
    EXPECT_EQ(reopened.port(), 40123);
}

// A save that fails, as on a full disk, keeps nothing of itself: neither its state nor its documents; the
// state is then put back as the store holds it.
TEST(FakeServiceStore, ASaveThatFailsLeavesTheStateAndDocumentsSavedBefore)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    FakeServiceStore store(path);
    auto state = everything();
    const nlohmann::json ferry { { "journeys", nlohmann::json::object() } };
    store.save(state, { { "ferry", ferry } });
    store.simulateFullDisk(true);
    // An empty state is the harshest one to fail with: if part of this save were kept, records
    // would be missing from the load below.
    state = FakeServiceState {};
    // One document would replace a stored one and the other would be new, so both kinds of write
    // have to be undone.
    EXPECT_THROW(store.save(state,
                     { { "ferry", nlohmann::json::object() }, { "region-ferry", nlohmann::json::object() } }),
        std::runtime_error);
    EXPECT_EQ(store.load(), everything());
    EXPECT_EQ(store.document("ferry"), ferry);
    EXPECT_FALSE(store.document("region-ferry"));
    store.revert(state);
    EXPECT_EQ(state, everything());
    store.simulateFullDisk(false);
    // The same store object must go on working after the failure, without being reopened.
    store.save(state, {});
    EXPECT_EQ(FakeServiceStore(path).load(), everything());
}

// What the store keeps it reads back: a ledger record or a document as deep as the reader reads is kept and
// read, one level deeper is refused before anything of its save is kept.
TEST(FakeServiceStore, KeepsOnlyWhatNestsNoDeeperThanItReadsBack)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        std::size_t levels;
        bool kept;
    };
    for (const Case& nesting : { Case { "at the limit", platform::deepestJson, true },
             Case { "past the limit", platform::deepestJson + 1, false } }) {
        SCOPED_TRACE(nesting.name);
        const QString path = folder.filePath(QString::fromLatin1(nesting.name) + ".sqlite");
        FakeServiceState deep = everything();
        // The record's own object is one level, so the reply gets one fewer: at a limit of 128,
        // the object and 127 arrays make 128. The document below has no such wrapper and gets the
        // full count.
        deep.ledger.operations["o1"]["reply"] = nestedArrays(nesting.levels - 1);
        const nlohmann::json deepDocument = nestedArrays(nesting.levels);
        // Each call first saves an empty state and an empty "ferry" document, so a refused save
        // has a known state to leave behind. The state is taken by value, which leaves the
        // caller's copy untouched for comparing.
        const auto saves = [&](FakeServiceState state, const FakeServiceStore::Documents& documents) {
            FakeServiceStore store(path);
            FakeServiceState nothing;
            store.save(nothing, { { "ferry", nlohmann::json::object() } });
            try {
                store.save(state, documents);
                return true;
            } catch (const FakeServiceStore::Unreadable& refusal) {
                // The message spells out the limit as 128, so this text has to change along with
                // platform::deepestJson.
                EXPECT_NE(std::string(refusal.what()).find("deeper than 128 levels"), std::string::npos)
                    << refusal.what();
                return false;
            }
        };
        EXPECT_EQ(saves(deep, {}), nesting.kept);
        EXPECT_EQ(FakeServiceStore(path).load(), nesting.kept ? deep : FakeServiceState {});
        // Here the state itself is shallow and only the document is too deep, yet the load below
        // must find an empty state: one refused part refuses the whole save.
        EXPECT_EQ(saves(everything(), { { "ferry", deepDocument } }), nesting.kept);
        const FakeServiceStore reopened(path);
        EXPECT_EQ(reopened.load(), nesting.kept ? everything() : FakeServiceState {});
        EXPECT_EQ(reopened.document("ferry"), nesting.kept ? deepDocument : nlohmann::json::object());
    }
}

TEST(FakeServiceStore, AnInMemoryStoreStartsEmptyAndKeepsNothingAfterwards)
{
    {
        FakeServiceStore store(":memory:");
        EXPECT_EQ(store.load(), FakeServiceState {});
        EXPECT_FALSE(store.port());
        auto state = everything();
        store.save(state, {});
        EXPECT_EQ(store.load(), everything());
    }
    // Each in-memory store has a database of its own that ends with the store, so a second one
    // finds nothing.
    EXPECT_EQ(FakeServiceStore(":memory:").load(), FakeServiceState {});
}

TEST(FakeServiceStore, ADatabaseOfAnotherSchemaIsRefusedAndLeftAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    auto state = everything();
    // The temporary store is destroyed at the end of this statement, so the database is closed
    // before its version is changed.
    FakeServiceStore(path).save(state, {});
    const auto version = [&](std::optional<int> set = std::nullopt) { return storeVersion(path, set); };
    version(FakeServiceStore::schemaVersion + 1);
    try {
        // The refusal comes from the constructor, before a load or save could touch the file.
        FakeServiceStore store(path);
        FAIL() << "a database of a later schema was opened";
    } catch (const std::runtime_error& error) {
        const auto later = "schema version " + std::to_string(FakeServiceStore::schemaVersion + 1);
        EXPECT_NE(std::string(error.what()).find(later), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("delete its folder"), std::string::npos) << error.what();
    }
    EXPECT_EQ(version(), FakeServiceStore::schemaVersion + 1);
    // Putting the right version back shows that the refused opening left the data readable.
    version(FakeServiceStore::schemaVersion);
    EXPECT_EQ(FakeServiceStore(path).load(), everything());
}

// A database of the first version, without the device and ledger tables, opens with its state and then keeps
// the new records too.
TEST(FakeServiceStore, AFirstVersionDatabaseIsBroughtUpToDate)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TELLURIM_EARLIER_LAYOUT_STATE), path));
    {
        auto database = QSqlDatabase::addDatabase("QSQLITE", "downgrade");
        database.setDatabaseName(path);
        EXPECT_TRUE(database.open());
        QSqlQuery query(database);
        // The copied database is turned back into the first version by dropping the later tables
        // and lowering the version number to match.
        for (const char* statement : { "DROP TABLE devices", "DROP TABLE ledger", "PRAGMA user_version = 1" })
            EXPECT_TRUE(query.exec(statement)) << statement;
        // Qt warns that a connection is still in use if a query or handle refers to it when it is
        // removed, so both are reset first.
        query = QSqlQuery();
        database.close();
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase("downgrade");
    }
    FakeServiceStore store(path);
    auto first = store.load();
    // The counts are those of the copied database, so they change if that file is replaced.
    EXPECT_EQ(first.accounts.size(), 11u);
    EXPECT_EQ(first.characters.size(), 11u);
    EXPECT_EQ(first.friendships.size(), 1u);
    EXPECT_TRUE(first.devices.empty());
    EXPECT_TRUE(first.ledger.saves.empty());
    auto state = everything();
    store.save(state, {});
    EXPECT_EQ(FakeServiceStore(path).load().ledger, everything().ledger);
}

TEST(FakeServiceStore, TheSpaceOfWhatASaveLetGoOfIsGivenBackOnceTheNextStartReadsTheState)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    FakeServiceState state;
    state.ledger.saves["c1"]
        = nlohmann::json { { "receipts", nlohmann::json::array({ { { "digest", "d1" } } }) },
              { "images", { { "d1", QByteArray(1 << 20, 'x').toBase64().toStdString() } } } };
    {
        FakeServiceStore store(path);
        store.save(state, {});
    }
    // The size is taken after the store has closed, when the log has been folded in and the file
    // holds the whole image.
    const qint64 holding = QFileInfo(path).size();
    {
        FakeServiceStore store(path);
        state.ledger.saves.erase("c1");
        store.save(state, {});
    }
    // The store that erased the save never loaded; this one does, and the file is measured after
    // it has closed. The image is 1,048,576 bytes before encoding, and the file must shrink by
    // more than half of that, 524,288 bytes, which leaves room for other pages.
    EXPECT_EQ(FakeServiceStore(path).load(), state);
    EXPECT_LT(QFileInfo(path).size(), holding - (1 << 19));
}

// A stop folds the write-ahead log into the database file, so that file alone is a backup; a log a stop left
// beside it (a full disk) is folded in as the next start opens it.
TEST(FakeServiceStore, TheDatabaseFileAloneHoldsTheStateOnceStoppedAndALogLeftBesideItIsFoldedInAtStart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    const QString left = folder.filePath("left.sqlite");
    const QString alone = folder.filePath("alone.sqlite");
    auto state = everything();
    {
        FakeServiceStore store(path);
        store.save(state, {});
        // The copies are made while the store is open and its log still holds data, which stands
        // for a stop that couldn't fold it in. SQLite looks for the log under the database's name
        // plus "-wal", so the copy must be named to match.
        ASSERT_GT(QFileInfo(path + "-wal").size(), 0);
        ASSERT_TRUE(QFile::copy(path, left));
        ASSERT_TRUE(QFile::copy(path + "-wal", left + "-wal"));
    }
    // A missing file has size 0 in Qt, so this holds whether the log was deleted or emptied.
    EXPECT_FALSE(QFileInfo(path + "-wal").size() > 0);
    ASSERT_TRUE(QFile::copy(path, alone));
    EXPECT_EQ(FakeServiceStore(alone).load(), state);
    // This store stays open while the log is measured. Closing it would fold the log in as well,
    // and the check would no longer show that opening did.
    const FakeServiceStore started(left);
    EXPECT_EQ(started.load(), state);
    EXPECT_EQ(QFileInfo(left + "-wal").size(), 0);
}

} // namespace
} // namespace fakeservice
