/*
 * Reads a database of the older layout into memory and rewrites the records of a later one, for a
 * store that is being brought up to date. read fills a state from the column tables and the
 * ledger, and gathers the documents that lie among the settings; forgetDocuments then deletes
 * those rows. moveEntries works on the table records instead, taking the list out of each record
 * and writing its items as numbered rows of entries. Both readers report content they cannot use
 * through the caller's damaged function.
 */
#include "tests/service/FakeEarlierStoreLayout.hpp"

#include "Platform/JsonReading.hpp"
#include "tests/service/FakeSqlStatement.hpp"

#include <QSqlQuery>
#include <QStringList>

#include <tuple>
#include <vector>

namespace fakeservice::earlierlayout {
namespace {

// A NULL column becomes an empty string here; columns where NULL has a meaning of its own go
// through optionalText.
std::string text(const QVariant& value)
{
    return value.toString().toStdString();
}

std::optional<std::string> optionalText(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional(text(value));
}

// Marks the rows of settings that hold a document. forgetDocuments spells the same prefix out in
// its SQL, so the two have to change together.
const QString documentPrefix = QStringLiteral("document:");

using LedgerRecords = FakeRecords<std::string, nlohmann::json> FakeLedgerState::*;
// Maps the kind column of a ledger row to the member of the state that holds such records. A kind
// not listed here is left out of what read returns, though its document must still be JSON.
const std::pair<const char*, LedgerRecords> ledgerKinds[] = { { "save", &FakeLedgerState::saves },
    { "preparation", &FakeLedgerState::preparations }, { "request", &FakeLedgerState::requests },
    { "trade", &FakeLedgerState::trades }, { "operation", &FakeLedgerState::operations },
    { "exchange", &FakeLedgerState::exchanges }, { "direct-trade", &FakeLedgerState::directTrades } };

} // namespace

// Ends with a null pointer, so a loop needs no count. The table settings is not listed: it also
// holds rows that are not documents.
const char* const tables[] = { "accounts", "sessions", "devices", "characters", "friend_requests",
    "friendships", "messages", "ledger", nullptr };

// One statement per element, ended by a null pointer; the adjacent literals of a statement join
// into one string, hence the leading spaces.
const char* const addedInVersion2[] = {
    "CREATE TABLE devices (token TEXT PRIMARY KEY, account TEXT NOT NULL, player TEXT NOT NULL,"
    " expires_at INTEGER NOT NULL, username TEXT NOT NULL)",
    "CREATE TABLE ledger (kind TEXT NOT NULL, id TEXT NOT NULL, document TEXT NOT NULL,"
    " PRIMARY KEY (kind, id))",
    nullptr,
};

Held read(const QSqlDatabase& database, const QString& path,
    const std::function<std::runtime_error(const QString& record, const QString& problem)>& damaged)
{
    // Runs a query and hands its rows to the callback one by one. The callbacks fetch columns by
    // number, so the order in each SELECT and the numbers below it must stay in step.
    auto select = [&](const char* sql, auto row) {
        FakeSqlStatement statement(database, path, sql);
        for (auto& query = statement.run(); query.next();)
            row(query);
    };
    Held held;
    FakeServiceState& state = held.state;
    select("SELECT id, login, password, email, policies_accepted FROM accounts", [&](QSqlQuery& row) {
        FakeServiceState::Account account { text(row.value(0)), text(row.value(1)), text(row.value(2)),
            optionalText(row.value(3)), row.value(4).toBool() };
        state.accounts[account.id] = account;
    });
    select("SELECT token, account, expires_at FROM sessions", [&](QSqlQuery& row) {
        state.sessions[text(row.value(0))] = { text(row.value(1)), row.value(2).toLongLong() };
    });
    select("SELECT token, account, player, expires_at, username FROM devices", [&](QSqlQuery& row) {
        state.devices[text(row.value(0))]
            = { text(row.value(1)), text(row.value(2)), row.value(3).toLongLong(), text(row.value(4)) };
    });
    select(
        "SELECT id, owner, username, region, nuzlocke, moved_to, reset, travel_transfer, travel_destination,"
        " run_ended, recovery_pending FROM characters",
        [&](QSqlQuery& row) {
            FakeServiceState::Character character { text(row.value(0)), text(row.value(1)),
                text(row.value(2)), text(row.value(3)), row.value(4).toBool(), optionalText(row.value(5)),
                row.value(6).toBool() };
            // A journey is present when the transfer column is not NULL; the two columns are kept
            // as one pair of transfer and destination.
            if (!row.value(7).isNull())
                character.travel = std::pair(text(row.value(7)), text(row.value(8)));
            character.runEnded = row.value(9).toBool();
            character.recoveryPending = row.value(10).toBool();
            state.characters[character.id] = character;
        });
    select("SELECT sender, recipient FROM friend_requests",
        [&](QSqlQuery& row) { state.friendRequests.emplace(text(row.value(0)), text(row.value(1))); });
    select("SELECT first, second FROM friendships",
        [&](QSqlQuery& row) { state.friendships.emplace(text(row.value(0)), text(row.value(1))); });
    // Messages are appended in the order the rows arrive, so sorting by position is what keeps a
    // conversation in its order.
    select("SELECT first, second, id, player, text, sent_at, nonce FROM messages ORDER BY first, second, "
           "position",
        [&](QSqlQuery& row) {
            state.messages[{ text(row.value(0)), text(row.value(1)) }].push_back(
                { text(row.value(2)), text(row.value(3)), text(row.value(4)), row.value(5).toLongLong(),
                    optionalText(row.value(6)) });
        });
    select("SELECT kind, id, document FROM ledger", [&](QSqlQuery& row) {
        auto document = platform::parseJson(text(row.value(2)));
        if (document.is_discarded())
            throw damaged(QStringLiteral("the ledger's %1 record %2 (table ledger)")
                              .arg(row.value(0).toString(), row.value(1).toString()),
                "is not JSON");
        for (const auto& [kind, records] : ledgerKinds) {
            if (text(row.value(0)) == kind)
                (state.ledger.*records)[text(row.value(1))] = document;
        }
    });
    select("SELECT name, value FROM settings", [&](QSqlQuery& row) {
        const QString name = row.value(0).toString();
        // Other settings share the table and are passed over. The name is kept without its prefix,
        // so "document:x" is returned under "x".
        if (!name.startsWith(documentPrefix))
            return;
        const auto document = platform::parseJson(text(row.value(1)));
        if (document.is_discarded())
            throw damaged(
                QStringLiteral("the document \"%1\" (table settings)").arg(name.mid(documentPrefix.size())),
                "is not JSON");
        held.documents[name.mid(documentPrefix.size())] = document;
    });
    return held;
}

// To be called after read, whose result is then the one copy of these documents left by this code.
void forgetDocuments(const QSqlDatabase& database, const QString& path)
{
    FakeSqlStatement(database, path, "DELETE FROM settings WHERE name LIKE 'document:%'").run();
}

// The position is part of the key, so the entries of a record have an order and no two share a
// place.
const char* const entriesTable
    = "CREATE TABLE entries (kind TEXT NOT NULL, id TEXT NOT NULL, position INTEGER NOT NULL,"
      " document TEXT NOT NULL, PRIMARY KEY (kind, id, position))";

// Opens no transaction itself: what was written for earlier records stays written when a later one
// throws, unless the caller rolls it back.
void moveEntries(const QSqlDatabase& database, const QString& path,
    const std::function<std::runtime_error(const QString& record, const QString& problem)>& damaged)
{
    // The rows are copied out first and the query ends with its block, so the updates below do not
    // change the table while it is being read.
    std::vector<std::tuple<QString, QString, std::string>> held;
    {
        FakeSqlStatement select(
            database, path, "SELECT kind, id, document FROM records WHERE kind IN ('cartridge', 'save')");
        for (auto& row = select.run(); row.next();)
            held.emplace_back(row.value(0).toString(), row.value(1).toString(), text(row.value(2)));
    }
    FakeSqlStatement putRecord(database, path, "UPDATE records SET document = ? WHERE kind = ? AND id = ?");
    FakeSqlStatement putEntry(database, path, "INSERT INTO entries VALUES (?, ?, ?, ?)");
    FakeSqlStatement dropImages(
        database, path, "DELETE FROM images WHERE kind = 'cartridge' AND id = ? AND digest != ?");
    for (const auto& [kind, id, stored] : held) {
        // The two kinds differ in shape. A cartridge lists revisions, each with its receipt
        // inside; a save lists the receipts themselves.
        const bool cartridge = kind == QLatin1String("cartridge");
        const char* list = cartridge ? "revisions" : "receipts";
        try {
            auto document = nlohmann::json::parse(stored);
            // The move leaves null under the list's key, so both branches below must erase or
            // replace that member before the document is stored. A document without the list
            // throws here, before its entries are written.
            nlohmann::json entries = std::move(document.at(list));
            qlonglong position = 0;
            // Positions count from 0 in list order, so three revisions become the rows 0, 1 and 2.
            for (const nlohmann::json& entry : entries)
                putEntry.run({ kind, id, position++,
                    QString::fromStdString((cartridge ? entry.at("receipt") : entry).dump()) });
            if (cartridge) {
                document.erase(list);
                // The last revision is the newest. The test for an empty list comes first because
                // back() may not be called on an empty array.
                const bool imaged = !entries.empty() && entries.back().at("image").get<bool>();
                document["image"] = imaged;
                // With revisions of the digests a, b and c, and an image for c, the deletion
                // removes the images of a and b and leaves that of c.
                const auto head = imaged ? entries.back().at("receipt").at("digest").get<std::string>() : "";
                dropImages.run({ id, QString::fromStdString(head) });
            } else {
                // A save keeps its list as an empty array, whereas a cartridge loses the member.
                document[list] = nlohmann::json::array();
            }
            putRecord.run({ QString::fromStdString(document.dump()), kind, id });
        } catch (const nlohmann::json::exception& failure) {
            throw damaged(QStringLiteral("the %1 record %2 (table records)").arg(kind, id),
                QStringLiteral("cannot be read (%1)").arg(failure.what()));
        }
    }
}

} // namespace fakeservice::earlierlayout
