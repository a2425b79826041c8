#include "tests/service/FakeServiceStore.hpp"

#include "Platform/DurableFile.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <stdexcept>
#include <utility>

namespace fakeservice {

namespace {

const QString inMemory = QStringLiteral(":memory:");

const char* const schema[] = {
    "CREATE TABLE accounts (id TEXT PRIMARY KEY, login TEXT NOT NULL, password TEXT NOT NULL, email TEXT,"
    " policies_accepted INTEGER NOT NULL)",
    "CREATE TABLE sessions (token TEXT PRIMARY KEY, account TEXT NOT NULL, expires_at INTEGER NOT NULL)",
    "CREATE TABLE characters (id TEXT PRIMARY KEY, owner TEXT NOT NULL, username TEXT NOT NULL,"
    " region TEXT NOT NULL, nuzlocke INTEGER NOT NULL, moved_to TEXT, reset INTEGER NOT NULL,"
    " travel_transfer TEXT, travel_destination TEXT, run_ended INTEGER NOT NULL,"
    " recovery_pending INTEGER NOT NULL)",
    "CREATE TABLE friend_requests (sender TEXT NOT NULL, recipient TEXT NOT NULL,"
    " PRIMARY KEY (sender, recipient))",
    "CREATE TABLE friendships (first TEXT NOT NULL, second TEXT NOT NULL, PRIMARY KEY (first, second))",
    "CREATE TABLE messages (first TEXT NOT NULL, second TEXT NOT NULL, position INTEGER NOT NULL,"
    " id TEXT NOT NULL, player TEXT NOT NULL, text TEXT NOT NULL, sent_at INTEGER NOT NULL, nonce TEXT,"
    " PRIMARY KEY (first, second, position))",
    "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
};
// The tables that version 2 added to those of version 1.
const char* const addedInVersion2[] = {
    "CREATE TABLE devices (token TEXT PRIMARY KEY, account TEXT NOT NULL, player TEXT NOT NULL,"
    " expires_at INTEGER NOT NULL, username TEXT NOT NULL)",
    "CREATE TABLE ledger (kind TEXT NOT NULL, id TEXT NOT NULL, document TEXT NOT NULL,"
    " PRIMARY KEY (kind, id))",
};
const char* const stateTables[] = { "accounts", "sessions", "devices", "characters", "friend_requests",
    "friendships", "messages", "ledger" };

using LedgerRecords = std::map<std::string, nlohmann::json> FakeLedgerState::*;
const std::pair<const char*, LedgerRecords> ledgerKinds[] = { { "save", &FakeLedgerState::saves },
    { "preparation", &FakeLedgerState::preparations }, { "request", &FakeLedgerState::requests },
    { "trade", &FakeLedgerState::trades }, { "operation", &FakeLedgerState::operations },
    { "exchange", &FakeLedgerState::exchanges }, { "direct-trade", &FakeLedgerState::directTrades } };

[[noreturn]] void fail(const QString& path, const QString& step, const QSqlError& error)
{
    throw std::runtime_error(QStringLiteral("The local service's database %1 could not %2: %3")
                                 .arg(path, step, error.text())
                                 .toStdString());
}

QVariant value(const std::string& text)
{
    return QString::fromStdString(text);
}

QVariant value(const std::optional<std::string>& text)
{
    return text ? value(*text) : QVariant(QMetaType::fromType<QString>());
}

std::string text(const QVariant& value)
{
    return value.toString().toStdString();
}

std::optional<std::string> optionalText(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional(text(value));
}

// What a user whose database at `path` cannot be used can do.
QString remedy(const QString& path)
{
    return QStringLiteral("Restore its folder %1 from a backup, or delete that folder to start afresh")
        .arg(QFileInfo(path).absolutePath());
}

// The settings row that holds the document `name`.
QString documentKey(const QString& name)
{
    return QStringLiteral("document:") + name;
}

// One statement of a store, prepared once and run with values in order.
class Statement {
public:
    Statement(const QSqlDatabase& database, const QString& path, const QString& sql)
        : query_(database)
        , path_(path)
    {
        if (!query_.prepare(sql))
            fail(path_, "prepare \"" + sql + "\"", query_.lastError());
    }

    QSqlQuery& run(const QVariantList& values = {})
    {
        for (int index = 0; index < values.size(); ++index)
            query_.bindValue(index, values[index]);
        if (!query_.exec())
            fail(path_, "run \"" + query_.lastQuery() + "\"", query_.lastError());
        return query_;
    }

private:
    QSqlQuery query_;
    QString path_;
};

// The log and journals SQLite keeps beside the database at `path`.
QStringList logsOf(const QString& path)
{
    return { path + "-wal", path + "-shm", path + "-journal" };
}

// A database opened under a connection of its own.
struct Opened {
    QString connection;
    // Whether it commits to a write-ahead log; else to a rollback journal.
    bool writeAheadLog = false;
};

// Opens the database at `path` under a connection of its own and brings its tables up to this schema.
Opened open(const QString& path)
{
    static int opened = 0;
    const QString connection = QStringLiteral("fake-service-store-%1").arg(++opened);
    bool writeAheadLog = false;
    auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    try {
        if (!database.isValid())
            throw std::runtime_error(
                "Qt SQL has no SQLite driver: install the package libqt6sql6-sqlite (tools/setup does).");
        database.setDatabaseName(path);
        if (!database.open())
            fail(path, "be opened", database.lastError());
        // Every request that changes something saves before its reply goes out, and a reply promises the
        // change is kept through a power cut too: each commit waits for the disk. A link battle's key words
        // change the state some sixty times a second, so a commit appends to the write-ahead log and waits
        // for that one file, where the rollback journal would wait for three writes. A file system that
        // cannot keep the log leaves the database in its rollback journal, which is as durable.
        {
            Statement journal(database, path, "PRAGMA journal_mode = WAL");
            auto& mode = journal.run();
            writeAheadLog = mode.next() && mode.value(0).toString() == QLatin1String("wal");
        }
        Statement(database, path, "PRAGMA synchronous = FULL").run();
        Statement versionQuery(database, path, "PRAGMA user_version");
        auto& version = versionQuery.run();
        int found = version.next() ? version.value(0).toInt() : 0;
        const int schemaVersion = FakeServiceStore::schemaVersion;
        if (found != 0 && found != 1 && found != schemaVersion)
            throw std::runtime_error(QStringLiteral("The local service's database %1 has schema version %2, "
                                                    "which this build does not read (it reads version %3). "
                                                    "Use the build that wrote it, or delete its folder to "
                                                    "start afresh.")
                                         .arg(path)
                                         .arg(found)
                                         .arg(schemaVersion)
                                         .toStdString());
        if (found != schemaVersion) {
            database.transaction();
            if (found == 0) {
                for (const char* table : schema)
                    Statement(database, path, table).run();
            }
            for (const char* table : addedInVersion2)
                Statement(database, path, table).run();
            Statement(database, path, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion)).run();
            if (!database.commit())
                fail(path, "create its tables", database.lastError());
        }
    } catch (...) {
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw;
    }
    return { connection, writeAheadLog };
}

// Closing the last connection folds the write-ahead log into the database file and removes the log.
void close(const QString& connection)
{
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
}

// Makes the database at `path` with its tables under another name, then renames it into place: a process
// killed meanwhile leaves no database behind, so the next start makes it again. The log and journal of a
// database deleted before go first, or SQLite would play them into the new one as it opens it.
void create(const QString& path)
{
    const QString made = path + ".new";
    for (const QString& leftover : QStringList { made } + logsOf(made))
        QFile::remove(leftover);
    close(open(made).connection);
    for (const QString& log : logsOf(path)) {
        QFile earlier(log);
        if (earlier.exists() && !earlier.remove())
            throw std::runtime_error(
                QStringLiteral("The local service's database %1 could not be made afresh: "
                               "%2, left by the database that was there before, could "
                               "not be removed (%3). Remove it, then start again.")
                    .arg(path, log, earlier.errorString())
                    .toStdString());
    }
    try {
        platform::renameDurably(QFileInfo(made).absoluteFilePath().toStdString(),
            QFileInfo(path).absoluteFilePath().toStdString());
    } catch (const platform::DurableFileError& error) {
        throw std::runtime_error(
            QStringLiteral("The local service's database %1 could not be put in place: %2")
                .arg(path, QString::fromStdString(error.what()))
                .toStdString());
    }
}

// The first record of `state` that names what is not there: what it is, and what it names.
std::optional<std::pair<QString, QString>> brokenReference(const FakeServiceState& state)
{
    const auto missingAccount = [&](const std::string& account) -> std::optional<QString> {
        if (state.accounts.contains(account))
            return std::nullopt;
        return QStringLiteral("names the account %1, which the table accounts does not hold")
            .arg(QString::fromStdString(account));
    };
    for (const auto& [token, session] : state.sessions) {
        if (auto missing = missingAccount(session.account))
            return std::pair(QStringLiteral("a sign-in (table sessions)"), *missing);
    }
    for (const auto& [token, device] : state.devices) {
        if (auto missing = missingAccount(device.account))
            return std::pair(QStringLiteral("a joined device's credential (table devices)"), *missing);
    }
    for (const auto& [id, character] : state.characters) {
        const QString record
            = QStringLiteral("the character %1 (table characters)").arg(QString::fromStdString(id));
        if (auto missing = missingAccount(character.owner))
            return std::pair(record, *missing);
        if (!prylservices::ServiceGameRegion::fromRawValue(character.region))
            return std::pair(record,
                QStringLiteral("plays in the region \"%1\", which this build does not know")
                    .arg(QString::fromStdString(character.region)));
    }
    return std::nullopt;
}

} // namespace

FakeServiceStore::FakeServiceStore(const QString& path)
    : path_(path)
{
    if (path != inMemory) {
        const QFileInfo file(path);
        if (file.exists() && file.size() == 0)
            throw std::runtime_error(QStringLiteral("The local service's database %1 is empty: the accounts, "
                                                    "sign-ins and characters it kept are lost. %2.")
                                         .arg(path, remedy(path))
                                         .toStdString());
        if (!file.exists())
            create(path);
    }
    const Opened opened = open(path);
    connection_ = opened.connection;
    if (path != inMemory && !opened.writeAheadLog)
        notice_ = QStringLiteral("The file system of %1 cannot keep SQLite's write-ahead log, so the local "
                                 "service commits to a rollback journal instead: each change is still on the "
                                 "disk before it is answered, but link battles may run slower.")
                      .arg(QFileInfo(path).absolutePath())
                      .toStdString();
}

FakeServiceStore::~FakeServiceStore()
{
    close(connection_);
}

FakeServiceState FakeServiceStore::load() const
{
    auto database = QSqlDatabase::database(connection_, false);
    auto select = [&](const char* sql, auto row) {
        Statement statement(database, path_, sql);
        for (auto& query = statement.run(); query.next();)
            row(query);
    };
    FakeServiceState state;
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
    if (const auto broken = brokenReference(state))
        throw damaged(broken->first, broken->second);
    return state;
}

std::runtime_error FakeServiceStore::damaged(const QString& record, const QString& problem) const
{
    return std::runtime_error(QStringLiteral("The local service's database %1 is damaged: %2 %3. %4 (the "
                                             "accounts, sign-ins and characters kept there are then gone).")
                                  .arg(path_, record, problem, remedy(path_))
                                  .toStdString());
}

void FakeServiceStore::save(const FakeServiceState& state, const Documents& documents)
{
    auto database = QSqlDatabase::database(connection_, false);
    if (!database.transaction())
        fail(path_, "begin a transaction", database.lastError());
    try {
        for (const char* table : stateTables)
            Statement(database, path_, QStringLiteral("DELETE FROM %1").arg(table)).run();
        Statement accounts(database, path_, "INSERT INTO accounts VALUES (?, ?, ?, ?, ?)");
        for (const auto& [id, account] : state.accounts)
            accounts.run({ value(id), value(account.login), value(account.password), value(account.email),
                account.policiesAccepted });
        Statement sessions(database, path_, "INSERT INTO sessions VALUES (?, ?, ?)");
        for (const auto& [token, session] : state.sessions)
            sessions.run({ value(token), value(session.account), qlonglong(session.expiresAt) });
        Statement devices(database, path_, "INSERT INTO devices VALUES (?, ?, ?, ?, ?)");
        for (const auto& [token, device] : state.devices)
            devices.run({ value(token), value(device.account), value(device.player),
                qlonglong(device.expiresAt), value(device.username) });
        Statement characters(
            database, path_, "INSERT INTO characters VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto& [id, character] : state.characters) {
            auto travel = character.travel.value_or(std::pair<std::string, std::string>());
            auto travelling = character.travel.has_value();
            characters.run({ value(id), value(character.owner), value(character.username),
                value(character.region), character.nuzlocke, value(character.movedTo), character.reset,
                travelling ? value(travel.first) : value(std::nullopt),
                travelling ? value(travel.second) : value(std::nullopt), character.runEnded,
                character.recoveryPending });
        }
        Statement requests(database, path_, "INSERT INTO friend_requests VALUES (?, ?)");
        for (const auto& [sender, recipient] : state.friendRequests)
            requests.run({ value(sender), value(recipient) });
        Statement friendships(database, path_, "INSERT INTO friendships VALUES (?, ?)");
        for (const auto& [first, second] : state.friendships)
            friendships.run({ value(first), value(second) });
        Statement messages(database, path_, "INSERT INTO messages VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto& [pair, conversation] : state.messages) {
            for (std::size_t position = 0; position < conversation.size(); ++position) {
                const auto& message = conversation[position];
                messages.run({ value(pair.first), value(pair.second), qlonglong(position), value(message.id),
                    value(message.player), value(message.text), qlonglong(message.sentAt),
                    value(message.nonce) });
            }
        }
        Statement ledger(database, path_, "INSERT INTO ledger VALUES (?, ?, ?)");
        for (const auto& [kind, records] : ledgerKinds) {
            for (const auto& [id, document] : state.ledger.*records) {
                const std::string text = document.dump();
                if (platform::nestsTooDeep(text))
                    throw unreadable(QStringLiteral("the ledger's %1 record %2")
                                         .arg(QString::fromLatin1(kind), QString::fromStdString(id)));
                ledger.run({ kind, value(id), value(text) });
            }
        }
        Statement setting(database, path_, "INSERT OR REPLACE INTO settings VALUES (?, ?)");
        for (const auto& [name, text] : documents) {
            if (platform::nestsTooDeep(text))
                throw unreadable(QStringLiteral("the document \"%1\"").arg(name));
            setting.run({ documentKey(name), value(text) });
        }
        if (fullDisk_)
            fail(path_, "save the state",
                QSqlError(QString(), QStringLiteral("database or disk is full"), QSqlError::StatementError));
        if (!database.commit())
            fail(path_, "save the state", database.lastError());
    } catch (...) {
        database.rollback();
        throw;
    }
}

FakeServiceStore::Unreadable FakeServiceStore::unreadable(const QString& record) const
{
    return Unreadable(QStringLiteral("The local service refused to keep %1 in its database %2: it would nest "
                                     "deeper than %3 levels, which no later start could read.")
                          .arg(record, path_)
                          .arg(platform::deepestJson)
                          .toStdString());
}

std::optional<std::uint16_t> FakeServiceStore::port() const
{
    Statement statement(
        QSqlDatabase::database(connection_, false), path_, "SELECT value FROM settings WHERE name = 'port'");
    auto& query = statement.run();
    if (!query.next())
        return std::nullopt;
    bool valid = false;
    auto port = query.value(0).toUInt(&valid);
    return valid && port > 0 && port <= 65535 ? std::optional(static_cast<std::uint16_t>(port))
                                              : std::nullopt;
}

std::optional<std::string> FakeServiceStore::document(const QString& name) const
{
    Statement statement(
        QSqlDatabase::database(connection_, false), path_, "SELECT value FROM settings WHERE name = ?");
    auto& query = statement.run({ documentKey(name) });
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString().toStdString();
}

void FakeServiceStore::setPort(std::uint16_t port)
{
    Statement(QSqlDatabase::database(connection_, false), path_,
        "INSERT OR REPLACE INTO settings VALUES ('port', ?)")
        .run({ QString::number(port) });
}

} // namespace fakeservice
