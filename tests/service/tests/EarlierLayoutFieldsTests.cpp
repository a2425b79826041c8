/*
 * Fills one service state and a set of documents, writes them to SQLite files in the layouts of
 * schema versions 2 and 3, and checks that FakeServiceStore loads them unchanged. Version 2 is
 * written from nothing with plain SQL, while version 3 is saved by the store itself and then
 * turned back by SQL. Both states are compared through the rows that storedrecords::collections()
 * yields, so a failure names the record and the field. A test of the fixture itself guards the
 * others: a field left at its default could be lost in an upgrade without any comparison noticing.
 */
#include "tests/service/FakeServiceStore.hpp"
#include "tests/service/FakeStoredRecords.hpp"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

// A database of each earlier layout, holding a value other than its default in every field of every kind of
// record and document, is brought up to date with each record as it was, field by field.
namespace fakeservice::earlierlayoutfields {
namespace {

using Json = nlohmann::json;
using Documents = FakeServiceStore::Documents;
using Key = std::pair<std::string, std::string>;

// An image of 128 KiB in a single repeated byte. The fill character tells one image from another,
// and the size is what the file size check of version 3 counts in.
QByteArray image(char fill)
{
    return QByteArray(131072, fill);
}

// The form in which a ledger document holds an image inside its JSON: 131072 bytes become 174764
// characters.
std::string base64(char fill)
{
    return image(fill).toBase64().toStdString();
}

// Revision 1 is the enrollment and later ones are checkpoints, so receipt(2, "d2") has the
// transaction "op-2" and the purpose "online-checkpoint".
Json receipt(int revision, const std::string& digest)
{
    return { { "revision", revision }, { "digest", digest },
        { "transaction", "op-" + std::to_string(revision) },
        { "purpose", revision == 1 ? "enrollment" : "online-checkpoint" }, { "rom", "rom-johto" } };
}

// The state: characters away from Kanto, in a nuzlocke run, moved, travelling; an account with an e-mail; a
// save of the ledger with receipts, images and an ended session; a campaign of the custody with its
// revisions and a reserved user name, which only the third layout keeps.
FakeServiceState earlierState(bool withCustody)
{
    FakeServiceState state;
    // The two accounts are opposites: the first has an e-mail and accepted policies, the second
    // neither, so the optional column is written both filled and NULL.
    state.accounts["a1"] = { "a1", "ash_k", "pbkdf2-sha256$1$00$00", "ash@example.org", true };
    state.accounts["a2"] = { "a2", "gary_o", "pbkdf2-sha256$1$01$01", std::nullopt, false };
    state.sessions["token-1"] = { "a1", 1'900'000'000 };
    state.devices["device-1"] = { "a1", "c1", 1'800'000'000, "red" };
    // c1 has each flag set and each optional filled, while c2 leaves them off. One such record for
    // a kind is enough for the fixture test, and c2 shows that unset values stay unset.
    state.characters["c1"] = { "c1", "a1", "red", "johto", true, "kanto", true,
        std::pair<std::string, std::string>("transfer-1", "hoenn"), true, true };
    state.characters["c2"]
        = { "c2", "a2", "blue", "kanto", false, std::nullopt, false, std::nullopt, false, false };
    state.friendRequests = { { "c2", "c1" } };
    state.friendships = { { "c1", "c2" } };
    state.messages[{ "c1", "c2" }] = { { "m1", "c1", "smell ya later", 10, "n-1" } };
    // There are two receipts but one image, that of the newer digest d2.
    state.ledger.saves["c1"] = Json { { "receipts", Json::array({ receipt(1, "d1"), receipt(2, "d2") }) },
        { "party", Json::array({ "AAAA", nullptr }) }, { "session", "s-1" }, { "ended_session", "s-0" },
        { "images", { { "d2", base64('2') } } } };
    state.ledger.preparations["p1"] = Json { { "state", "ready" }, { "request", "r1" } };
    state.ledger.requests["r1"] = Json { { "state", "accepted" }, { "request", { { "to_slot", 5 } } } };
    state.ledger.trades["t1"]
        = Json { { "from", { { "collected", true } } }, { "to", { { "stage", "delivered" } } } };
    state.ledger.operations["o1"]
        = Json { { "player", "c1" }, { "digest", "dd" }, { "reply", { { "note", "x" } } } };
    state.ledger.exchanges["e1"] = Json { { "state", "accepted" }, { "delivered", Json::object() },
        { "targets", { { "c2", { { "sha256", "t2" }, { "image", base64('t') } } } } } };
    state.ledger.directTrades["d1"]
        = Json { { "state", "committed" }, { "want", 3 }, { "collected", { "c1" } } };
    // Version 2 has no table for what follows, so a state written in that layout has to leave it
    // out, or the comparison after loading would miss these records.
    if (withCustody) {
        // The third layout keeps every kind of record alike, the reserved user names among them.
        state.reservedUsernames["green"] = "a2";
        // Only the newest revision has an image here. writeVersion3() relies on the two empty ones
        // to tell which images it has to add.
        state.custody.cartridges["c2/rom-kanto"] = FakeCartridge { "a2", "campaign-2", "lineage-2",
            { { receipt(1, "k1"), {} }, { receipt(2, "k2"), {} }, { receipt(3, "k3"), image('3') } }, "s-2",
            "s-1" };
        state.custody.operations["op-3"] = { "c2/rom-kanto", "content-3", receipt(3, "k3") };
        state.custody.aborts["ab-1"]
            = { "op-4", Json { { "state", "aborted" }, { "intent_digest", "i4" } }, 3 };
    }
    return state;
}

// The documents that the service's parts keep beside the state, by name. Both layouts are given
// the same ones, and they are read back through document(), not load().
Documents earlierDocuments()
{
    return {
        { "ferry", { { "journeys", { { "j1", { { "stage", "begun" }, { "to", "johto" } } } } } } },
        { "region-ferry",
            { { "region_revisions", { { "c1", 3 } } }, { "journeys", Json::array({ "j2" }) } } },
        { "admin", { { "operators", Json::array({ "a1" }) }, { "gifts", { { "g1", { { "item", 4 } } } } } } },
        { "battle", { { "matches", Json::array({ { { "id", "b1" } } }) } } },
        { "device-services",
            { { "nuzlocke", { { "cards", { { "c1", 2 } } }, { "rules", { { "c1", "ok" } } } } },
                { "shiny", { { "hunters", Json::array({ "c1" }) } } } } },
    };
}

// Each record of `state` as the store keeps it: its document, its entries and its images, by kind and id.
std::map<Key, Json> rowsOf(const FakeServiceState& state)
{
    FakeServiceState marked;
    // An assignment marks every record, so each collection hands out every row it holds.
    marked = state;
    std::map<Key, Json> rows;
    for (const storedrecords::Collection& collection : storedrecords::collections()) {
        for (const auto& [id, row] : collection.changes(marked)) {
            // Entries are collected by position, so a changed order counts as a difference just as
            // a changed entry does.
            Json entries = Json::array();
            for (std::size_t position = 0; position < row->entries; ++position)
                entries.push_back(row->entry(position));
            // An image is handed out as a function that makes its bytes. Base64 turns them into
            // text that JSON can hold and a failed comparison can print.
            Json images = Json::object();
            for (const auto& [digest, made] : row->images)
                images[digest] = made().toBase64().toStdString();
            rows[{ collection.kind, id }]
                = { { "document", row->document }, { "entries", entries }, { "images", images } };
        }
    }
    return rows;
}

// True for null, false, zero, an empty text and an empty array or object. Only the outermost value
// is judged: an object holding one zero is not a default.
bool isDefault(const Json& value)
{
    return value.is_null() || value == false || value == 0 || value == ""
        || (value.is_structured() && value.empty());
}

// Every record `expected` holds is there in `migrated`, each of its fields as it was.
void expectFieldByField(const FakeServiceState& migrated, const FakeServiceState& expected)
{
    const auto got = rowsOf(migrated);
    for (const auto& [key, row] : rowsOf(expected)) {
        SCOPED_TRACE("the " + key.first + " record " + key.second);
        const auto found = got.find(key);
        // A missing record is reported and passed over rather than ending the comparison, so one
        // run lists all that were lost.
        if (found == got.end()) {
            ADD_FAILURE() << "is missing";
            continue;
        }
        const Json& document = row.at("document");
        const Json& held = found->second.at("document");
        if (document.is_object()) {
            // A field that is gone reads as "(absent)", which keeps it apart in the failure
            // message from a field that is there but null.
            for (const auto& [field, value] : document.items())
                EXPECT_EQ(held.value(field, Json("(absent)")), value) << "field " << field;
            // The loop asks only for expected fields; the equal size rules out additional ones.
            EXPECT_EQ(held.size(), document.size());
        } else {
            EXPECT_EQ(held, document);
        }
        EXPECT_EQ(found->second.at("entries"), row.at("entries"));
        EXPECT_EQ(found->second.at("images"), row.at("images"));
    }
    // Every expected key was looked up above, so with equal counts there is no surplus record
    // either.
    EXPECT_EQ(got.size(), rowsOf(expected).size());
    // The comparison of the whole states comes last and covers whatever the rows do not show.
    EXPECT_EQ(migrated, expected);
}

// Runs `statements` on the database at `path`, each with its values.
void run(const QString& path, const std::vector<std::pair<QString, QVariantList>>& statements)
{
    {
        // The connection lives in a block of its own because Qt wants every QSqlDatabase and
        // QSqlQuery on it gone before removeDatabase() is called.
        auto database = QSqlDatabase::addDatabase("QSQLITE", "earlier-layout");
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        // Each statement is prepared and executed by itself, outside a transaction, which VACUUM
        // requires. The first one that fails ends the function, so the later ones are not run on a
        // half-written database.
        for (const auto& [sql, values] : statements) {
            ASSERT_TRUE(query.prepare(sql)) << sql.toStdString();
            for (int index = 0; index < values.size(); ++index)
                query.bindValue(index, values[index]);
            ASSERT_TRUE(query.exec()) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        }
        // Assigning an empty query releases the last statement, which would otherwise still be
        // open on the database as it closes.
        query = QSqlQuery();
        database.close();
    }
    QSqlDatabase::removeDatabase("earlier-layout");
}

// An absent text becomes a null QVariant, which is bound as SQL NULL and so stays distinct from an
// empty text.
QVariant optional(const std::optional<std::string>& text)
{
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A database of schema version 2, as the store kept one: a table of columns for each kind of its own records,
// the ledger's records as documents, the parts' documents in the table settings.
void writeVersion2(const QString& path, const FakeServiceState& state, const Documents& documents)
{
    // The tables come first, since the inserts appended below need them. Those inserts name no
    // columns, so their values have to follow the column order given here.
    std::vector<std::pair<QString, QVariantList>> statements {
        { "CREATE TABLE accounts (id TEXT PRIMARY KEY, login TEXT NOT NULL, password TEXT NOT NULL, email "
          "TEXT,"
          " policies_accepted INTEGER NOT NULL)",
            {} },
        { "CREATE TABLE sessions (token TEXT PRIMARY KEY, account TEXT NOT NULL, expires_at INTEGER NOT "
          "NULL)",
            {} },
        { "CREATE TABLE characters (id TEXT PRIMARY KEY, owner TEXT NOT NULL, username TEXT NOT NULL, region "
          "TEXT"
          " NOT NULL, nuzlocke INTEGER NOT NULL, moved_to TEXT, reset INTEGER NOT NULL, travel_transfer TEXT,"
          " travel_destination TEXT, run_ended INTEGER NOT NULL, recovery_pending INTEGER NOT NULL)",
            {} },
        { "CREATE TABLE friend_requests (sender TEXT NOT NULL, recipient TEXT NOT NULL, PRIMARY KEY (sender, "
          "recipient))",
            {} },
        { "CREATE TABLE friendships (first TEXT NOT NULL, second TEXT NOT NULL, PRIMARY KEY (first, second))",
            {} },
        { "CREATE TABLE messages (first TEXT NOT NULL, second TEXT NOT NULL, position INTEGER NOT NULL, id "
          "TEXT NOT"
          " NULL, player TEXT NOT NULL, text TEXT NOT NULL, sent_at INTEGER NOT NULL, nonce TEXT, PRIMARY "
          "KEY (first,"
          " second, position))",
            {} },
        { "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)", {} },
        { "CREATE TABLE devices (token TEXT PRIMARY KEY, account TEXT NOT NULL, player TEXT NOT NULL, "
          "expires_at"
          " INTEGER NOT NULL, username TEXT NOT NULL)",
            {} },
        { "CREATE TABLE ledger (kind TEXT NOT NULL, id TEXT NOT NULL, document TEXT NOT NULL, PRIMARY KEY "
          "(kind, id))",
            {} },
        { "PRAGMA user_version = 2", {} },
    };
    for (const auto& [id, account] : state.accounts)
        statements.push_back({ "INSERT INTO accounts VALUES (?, ?, ?, ?, ?)",
            { q(id), q(account.login), q(account.password), optional(account.email),
                account.policiesAccepted } });
    for (const auto& [token, session] : state.sessions)
        statements.push_back({ "INSERT INTO sessions VALUES (?, ?, ?)",
            { q(token), q(session.account), qlonglong(session.expiresAt) } });
    for (const auto& [token, device] : state.devices)
        statements.push_back({ "INSERT INTO devices VALUES (?, ?, ?, ?, ?)",
            { q(token), q(device.account), q(device.player), qlonglong(device.expiresAt),
                q(device.username) } });
    for (const auto& [id, character] : state.characters)
        statements.push_back({ "INSERT INTO characters VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            { q(id), q(character.owner), q(character.username), q(character.region), character.nuzlocke,
                optional(character.movedTo), character.reset,
                optional(character.travel ? std::optional(character.travel->first) : std::nullopt),
                optional(character.travel ? std::optional(character.travel->second) : std::nullopt),
                character.runEnded, character.recoveryPending } });
    for (const auto& [sender, recipient] : state.friendRequests)
        statements.push_back({ "INSERT INTO friend_requests VALUES (?, ?)", { q(sender), q(recipient) } });
    for (const auto& [first, second] : state.friendships)
        statements.push_back({ "INSERT INTO friendships VALUES (?, ?)", { q(first), q(second) } });
    for (const auto& [pair, messages] : state.messages) {
        // The position restarts at 0 for each pair of characters. It is part of the primary key,
        // so two messages of one pair can't share it, and it records their order.
        qlonglong position = 0;
        for (const auto& message : messages)
            statements.push_back({ "INSERT INTO messages VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                { q(pair.first), q(pair.second), position++, q(message.id), q(message.player),
                    q(message.text), qlonglong(message.sentAt), optional(message.nonce) } });
    }
    // Pairs the kind written to the ledger table with the collection it comes from. Pointers avoid
    // copying the records, whose images are held inline.
    const std::pair<const char*, const FakeRecords<std::string, Json>*> ledger[]
        = { { "save", &state.ledger.saves }, { "preparation", &state.ledger.preparations },
              { "request", &state.ledger.requests }, { "trade", &state.ledger.trades },
              { "operation", &state.ledger.operations }, { "exchange", &state.ledger.exchanges },
              { "direct-trade", &state.ledger.directTrades } };
    for (const auto& [kind, records] : ledger) {
        for (const auto& [id, document] : *records)
            statements.push_back(
                { "INSERT INTO ledger VALUES (?, ?, ?)", { kind, q(id), q(document.dump()) } });
    }
    // The settings table holds the documents under a prefixed name, so "ferry" is kept as
    // "document:ferry".
    for (const auto& [name, document] : documents)
        statements.push_back(
            { "INSERT INTO settings VALUES (?, ?)", { "document:" + name, q(document.dump()) } });
    run(path, statements);
}

// A database of schema version 3: each record a row, a campaign's receipts in its own document, and a
// campaign migrated from before keeping the image of each of its revisions.
void writeVersion3(const QString& path, FakeServiceState state, const Documents& documents)
{
    {
        // The store is closed at the end of this block, before run() opens a second connection to
        // the same file and alters its tables.
        FakeServiceStore store(path);
        store.save(state, documents);
    }
    std::vector<std::pair<QString, QVariantList>> statements;
    for (const auto& [key, cartridge] : state.custody.cartridges) {
        // The document is taken as the current layout writes it, then loses its own image field
        // and gains the list of revisions.
        Json document = rowsOf(state).at({ "cartridge", key }).at("document");
        document.erase("image");
        document["revisions"] = Json::array();
        for (const auto& revision : cartridge.revisions) {
            document["revisions"].push_back({ { "receipt", revision.receipt }, { "image", true } });
            // The newest revision's image came with the save. The fixture's other two, k1 and k2,
            // get a filler image here, which the upgrade is expected to drop.
            if (revision.image.isEmpty())
                statements.push_back({ "INSERT INTO images VALUES ('cartridge', ?, ?, ?)",
                    { q(key), q(revision.receipt.at("digest")), image('o') } });
        }
        statements.push_back({ "UPDATE records SET document = ? WHERE kind = 'cartridge' AND id = ?",
            { q(document.dump()), q(key) } });
    }
    for (const auto& [player, save] : state.ledger.saves) {
        Json document = rowsOf(state).at({ "save", player }).at("document");
        // The receipts go back into the save's document as one array, because the table of entries
        // is dropped below.
        document["receipts"] = save.at("receipts");
        statements.push_back({ "UPDATE records SET document = ? WHERE kind = 'save' AND id = ?",
            { q(document.dump()), q(player) } });
    }
    statements.push_back({ "DROP TABLE entries", {} });
    statements.push_back({ "PRAGMA user_version = 3", {} });
    // Compacting comes last, so that the pages freed by the dropped table are gone before the test
    // measures the file. Otherwise a later shrinking could come from them and not from the images.
    statements.push_back({ "VACUUM", {} });
    run(path, statements);
}

TEST(EarlierLayoutFields, TheFixtureHoldsAValueOtherThanTheDefaultInEveryField)
{
    // For each kind and field, whether at least one record holds something other than the default.
    // The flags are only ever switched on, so the order of the records doesn't matter.
    std::map<std::string, std::map<std::string, bool>> fields;
    for (const auto& [key, row] : rowsOf(earlierState(true))) {
        // A record may keep its contents as entries or images and leave the array or object in its
        // document empty. Such a field counts as filled when the row carries either.
        const bool carries = !row.at("entries").empty() || !row.at("images").empty();
        auto& kind = fields[key.first];
        if (!row.at("document").is_object()) {
            // A record whose document is no object has no fields to name, so it is judged as a
            // whole. A friendship, for instance, says everything in its key, and a non-empty id is
            // enough.
            kind["(record)"] = kind["(record)"] || !isDefault(row.at("document")) || key.second.size() > 0;
            continue;
        }
        for (const auto& [field, value] : row.at("document").items())
            kind[field] = kind[field] || !isDefault(value) || (value.is_structured() && carries);
    }
    // Up to version 4 the nuzlocke rule runs were kept in the device services' document, which the
    // fixture's documents hold, and which the service takes them in from as it starts.
    EXPECT_EQ(fields.size(), storedrecords::collections().size() - 1);
    // A kind without records never enters the map, so the count above notices a collection the
    // fixture forgot. This line pins down which one may be absent.
    EXPECT_FALSE(fields.contains("nuzlocke-run"));
    for (const auto& [kind, held] : fields) {
        for (const auto& [field, other] : held)
            EXPECT_TRUE(other) << "every " << kind << " record holds the default of " << field;
    }
    for (const auto& [name, document] : earlierDocuments())
        EXPECT_FALSE(isDefault(document)) << qPrintable(name);
}

TEST(EarlierLayoutFields, AVersion2DatabaseKeepsEveryFieldOfEveryRecordAndDocument)
{
    // The folder is declared before the store and so destroyed after it, which means the database
    // is closed by the time its directory is removed.
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    writeVersion2(path, earlierState(false), earlierDocuments());
    const FakeServiceStore store(path);
    expectFieldByField(store.load(), earlierState(false));
    // load() returns the state alone, so the documents are asked for one by one.
    for (const auto& [name, document] : earlierDocuments())
        EXPECT_EQ(store.document(name), document) << name.toStdString();
}

TEST(EarlierLayoutFields, AVersion3DatabaseKeepsEveryFieldAndGivesBackTheImagesNoRequestAsksFor)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    writeVersion3(path, earlierState(true), earlierDocuments());
    // Taken once the writer has compacted and closed the file, so it is the size of the version 3
    // data without slack.
    const qint64 before = QFileInfo(path).size();
    {
        const FakeServiceStore store(path);
        expectFieldByField(store.load(), earlierState(true));
        for (const auto& [name, document] : earlierDocuments())
            EXPECT_EQ(store.document(name), document) << qPrintable(name);
    }
    // The two earlier revisions' images are gone, and the file gave back their space.
    const qint64 after = QFileInfo(path).size();
    // Two images of 131072 bytes go, 262144 in all, but the file has to shrink only by more than
    // one of them. That leaves room for what the current layout adds.
    EXPECT_LT(after, before - static_cast<qint64>(image('o').size()));
    // Opening the file again starts from the upgraded database, which shows that the result was
    // written to disk and that another start leaves it as it is.
    const FakeServiceStore reopened(path);
    expectFieldByField(reopened.load(), earlierState(true));
}

} // namespace
} // namespace fakeservice::earlierlayoutfields
