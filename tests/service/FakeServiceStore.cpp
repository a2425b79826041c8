#include "tests/service/FakeServiceStore.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "tests/service/FakeEarlierStoreLayout.hpp"
#include "tests/service/FakeSqlStatement.hpp"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace fakeservice {

namespace {

Q_LOGGING_CATEGORY(storeLog, "tellurim.localservice")

namespace stored = storedrecords;
using Json = nlohmann::json;
using Statement = FakeSqlStatement;

const QString inMemory = QStringLiteral(":memory:");

const char* const schema[] = {
    "CREATE TABLE records (kind TEXT NOT NULL, id TEXT NOT NULL, document TEXT NOT NULL,"
    " PRIMARY KEY (kind, id))",
    "CREATE TABLE images (kind TEXT NOT NULL, id TEXT NOT NULL, digest TEXT NOT NULL, image BLOB NOT NULL,"
    " PRIMARY KEY (kind, id, digest))",
    earlierlayout::entriesTable,
};
const char* const settingsTable = "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)";
// The write-ahead log is cut back to this after a checkpoint, so a large change leaves no large log behind.
constexpr int largestLog = 8 * 1024 * 1024;

[[noreturn]] void fail(const QString& path, const QString& step, const QSqlError& error)
{
    failStoreStep(path, step, error);
}

QVariant value(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string text(const QVariant& value)
{
    return value.toString().toStdString();
}

// The kind of the rows of the document `name`.
std::string documentKind(const QString& name)
{
    return "document:" + name.toStdString();
}

// What a user whose database at `path` cannot be used can do.
QString remedy(const QString& path)
{
    return QStringLiteral("Restore its folder %1 from a backup, or delete that folder to start afresh")
        .arg(QFileInfo(path).absolutePath());
}

// The log and journals SQLite keeps beside the database at `path`.
QStringList logsOf(const QString& path)
{
    return { path + "-wal", path + "-shm", path + "-journal" };
}

// Folds the write-ahead log into the database file and empties it; whether it could.
bool checkpoint(const QSqlDatabase& database)
{
    QSqlQuery fold(database);
    // The first value is 1 when the checkpoint could not run to its end.
    return fold.exec("PRAGMA wal_checkpoint(TRUNCATE)") && fold.next() && fold.value(0).toInt() == 0;
}

// Gives the pages no row uses back to the file system, in a database that gives back space incrementally. Qt
// steps a statement without columns once, and each step of this one gives back one page.
void giveBackFreePages(const QSqlDatabase& database)
{
    const auto freePages = [&] {
        QSqlQuery free(database);
        return free.exec("PRAGMA freelist_count") && free.next() ? free.value(0).toLongLong() : 0;
    };
    QSqlQuery vacuum(database);
    for (qlonglong left = freePages(), was = left + 1; left > 0 && left < was;
         was = left, left = freePages()) {
        if (!vacuum.exec("PRAGMA incremental_vacuum(1)"))
            return;
    }
}

// A database opened under a connection of its own, and the schema version it holds.
struct Opened {
    QString connection;
    int version = 0;
    // Whether it commits to a write-ahead log; else to a rollback journal.
    bool writeAheadLog = false;
};

// Opens the database at `path` under a connection of its own; a database without tables gets this schema's.
// `made` tells of a database made just now.
Opened open(const QString& path, bool made = false)
{
    static int opened = 0;
    const QString connection = QStringLiteral("fake-service-store-%1").arg(++opened);
    Opened result { connection };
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
        // A database made now gives back the space of what it lets go of (set before its first table and
        // before its log is chosen; set on a database that is there, it would write to it).
        if (made)
            Statement(database, path, "PRAGMA auto_vacuum = INCREMENTAL").run();
        {
            Statement journal(database, path, "PRAGMA journal_mode = WAL");
            auto& mode = journal.run();
            result.writeAheadLog = mode.next() && mode.value(0).toString() == QLatin1String("wal");
        }
        Statement(database, path, "PRAGMA synchronous = FULL").run();
        Statement(database, path, QStringLiteral("PRAGMA journal_size_limit = %1").arg(largestLog)).run();
        Statement versionQuery(database, path, "PRAGMA user_version");
        auto& version = versionQuery.run();
        result.version = version.next() ? version.value(0).toInt() : 0;
        if (result.version < 0 || result.version > FakeServiceStore::schemaVersion)
            throw std::runtime_error(QStringLiteral("The local service's database %1 has schema version %2, "
                                                    "which this build does not read (it reads version %3). "
                                                    "Use the build that wrote it, or delete its folder to "
                                                    "start afresh.")
                                         .arg(path)
                                         .arg(result.version)
                                         .arg(FakeServiceStore::schemaVersion)
                                         .toStdString());
        if (result.version == 0) {
            database.transaction();
            for (const char* table : schema)
                Statement(database, path, table).run();
            Statement(database, path, settingsTable).run();
            Statement(database, path,
                QStringLiteral("PRAGMA user_version = %1").arg(FakeServiceStore::schemaVersion))
                .run();
            if (!database.commit())
                fail(path, "create its tables", database.lastError());
            result.version = FakeServiceStore::schemaVersion;
        }
    } catch (...) {
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw;
    }
    return result;
}

// Closing the last connection folds the write-ahead log into the database file and removes the log; where it
// cannot (a full disk), the log stays beside the file, and the user is told that the file alone is not the
// whole state.
void close(const QString& connection)
{
    {
        auto database = QSqlDatabase::database(connection, false);
        const QString path = database.databaseName();
        QSqlQuery mode(database);
        const bool logged = path != inMemory && mode.exec("PRAGMA journal_mode") && mode.next()
            && mode.value(0).toString() == QLatin1String("wal");
        mode = QSqlQuery();
        if (logged && !checkpoint(database))
            qCWarning(storeLog).noquote() << QStringLiteral(
                "The local service's database %1 could not take in its write-ahead log as it "
                "closed (is the disk full?): keep %1-wal beside it, and copy both for a "
                "backup; the next start takes it in.")
                                                 .arg(path);
        database.close();
    }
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
    close(open(made, true).connection);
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
        return QStringLiteral("names the account %1, which the kind account does not hold")
            .arg(QString::fromStdString(account));
    };
    for (const auto& [token, session] : state.sessions) {
        if (auto missing = missingAccount(session.account))
            return std::pair(QStringLiteral("a sign-in (kind session)"), *missing);
    }
    for (const auto& [token, device] : state.devices) {
        if (auto missing = missingAccount(device.account))
            return std::pair(QStringLiteral("a joined device's credential (kind device)"), *missing);
    }
    for (const auto& [id, character] : state.characters) {
        const QString record
            = QStringLiteral("the character %1 (kind character)").arg(QString::fromStdString(id));
        if (auto missing = missingAccount(character.owner))
            return std::pair(record, *missing);
        if (!prylservices::ServiceGameRegion::fromRawValue(character.region))
            return std::pair(record,
                QStringLiteral("plays in the region \"%1\", which this build does not know")
                    .arg(QString::fromStdString(character.region)));
    }
    return std::nullopt;
}

// The name of an entry of the record `key` in an error.
QString entryRecord(const std::pair<std::string, std::string>& key)
{
    return QStringLiteral("an entry of the %1 record %2 (table entries)")
        .arg(QString::fromStdString(key.first), QString::fromStdString(key.second));
}

const stored::Collection* collectionOf(const std::string& kind)
{
    for (const stored::Collection& collection : stored::collections()) {
        if (collection.kind == kind)
            return &collection;
    }
    return nullptr;
}

} // namespace

// One row to write: its document, unless only its images changed, its images to add and to drop, or the
// row to erase.
struct FakeServiceStore::Write {
    std::string kind;
    std::string id;
    bool erase = false;
    std::optional<std::string> document;
    std::map<std::string, std::function<QByteArray()>> added;
    std::set<std::string> dropped;
    // Whether the entries held go (before `entries` are written, or with the row), and those, by position.
    bool dropEntries = false;
    std::vector<std::pair<std::size_t, std::string>> entries;
    // What the database holds of the row once it is written; none once it is erased.
    std::optional<Kept> kept;
};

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
    try {
        if (opened.version != schemaVersion)
            upgrade(opened.version);
    } catch (...) {
        close(connection_);
        throw;
    }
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

// An earlier layout's records become rows, all in one transaction; the space they took is given back as the
// state is read.
void FakeServiceStore::upgrade(int version)
{
    auto database = QSqlDatabase::database(connection_, false);
    if (!database.transaction())
        fail(path_, "begin a transaction", database.lastError());
    const auto damage
        = [this](const QString& record, const QString& problem) { return damaged(record, problem); };
    try {
        if (version == 3) {
            Statement(database, path_, earlierlayout::entriesTable).run();
            earlierlayout::moveEntries(database, path_, damage);
        } else if (version < 3) {
            if (version == 1) {
                for (const char* const* table = earlierlayout::addedInVersion2; *table; ++table)
                    Statement(database, path_, *table).run();
            }
            auto held = earlierlayout::read(database, path_, damage);
            if (const auto broken = brokenReference(held.state))
                throw damaged(broken->first, broken->second);
            for (const char* table : schema)
                Statement(database, path_, table).run();
            const std::vector<Write> planned = writes(held.state, held.documents);
            apply(planned);
            for (const char* const* table = earlierlayout::tables; *table; ++table)
                Statement(database, path_, QStringLiteral("DROP TABLE %1").arg(*table)).run();
            earlierlayout::forgetDocuments(database, path_);
            remember(planned);
        }
        Statement(database, path_, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion)).run();
        if (!database.commit())
            fail(path_, "bring its tables up to date", database.lastError());
    } catch (...) {
        kept_.clear();
        database.rollback();
        throw;
    }
}

FakeServiceState FakeServiceStore::load() const
{
    auto database = QSqlDatabase::database(connection_, false);
    std::map<Key, stored::Read> rows;
    {
        Statement select(database, path_, "SELECT kind, id, document FROM records");
        for (auto& row = select.run(); row.next();) {
            const Key key { text(row.value(0)), text(row.value(1)) };
            const std::string document = text(row.value(2));
            kept_[key] = Kept { platform::sha256Hex(document), {} };
            // The parts' documents are read as the parts ask for them.
            if (!collectionOf(key.first))
                continue;
            auto parsed = platform::parseJson(document);
            if (parsed.is_discarded())
                throw damaged(QStringLiteral("the %1 record %2 (table records)")
                                  .arg(QString::fromStdString(key.first), QString::fromStdString(key.second)),
                    "is not JSON");
            rows[key].document = std::move(parsed);
        }
    }
    {
        Statement select(database, path_, "SELECT kind, id, digest, image FROM images");
        for (auto& row = select.run(); row.next();) {
            const Key key { text(row.value(0)), text(row.value(1)) };
            kept_[key].images.insert(text(row.value(2)));
            rows[key].images[text(row.value(2))] = row.value(3).toByteArray();
        }
    }
    {
        Statement select(
            database, path_, "SELECT kind, id, position, document FROM entries ORDER BY kind, id, position");
        for (auto& row = select.run(); row.next();) {
            const Key key { text(row.value(0)), text(row.value(1)) };
            const std::string entry = text(row.value(3));
            auto& entries = rows[key].entries;
            if (row.value(2).toLongLong() != static_cast<qlonglong>(entries.size()))
                throw damaged(entryRecord(key), "misses an entry before this one");
            auto parsed = platform::parseJson(entry);
            if (parsed.is_discarded())
                throw damaged(entryRecord(key), "is not JSON");
            entries.push_back(std::move(parsed));
            kept_[key].entries = entries.size();
            kept_[key].lastEntry = platform::sha256Hex(entry);
        }
    }
    loaded_ = true;
    FakeServiceState state;
    for (const auto& [key, row] : rows) {
        const stored::Collection* collection = collectionOf(key.first);
        if (!collection)
            continue;
        try {
            collection->put(state, key.second, row);
        } catch (const std::exception& failure) {
            throw damaged(QStringLiteral("the %1 record %2 (table records)")
                              .arg(QString::fromStdString(key.first), QString::fromStdString(key.second)),
                QStringLiteral("cannot be read (%1)").arg(failure.what()));
        }
    }
    stored::forgetChanges(state);
    if (const auto broken = brokenReference(state))
        throw damaged(broken->first, broken->second);
    // Once the state proved sound (a damaged database is left as it was found), what earlier changes let go
    // of is given back to the file system, and a log a stop could not fold into the database file (a full
    // disk) is folded in, so that the file alone holds the state again.
    giveBackSpace();
    checkpoint(database);
    return state;
}

void FakeServiceStore::giveBackSpace() const
{
    if (path_ == inMemory)
        return;
    auto database = QSqlDatabase::database(connection_, false);
    QSqlQuery mode(database);
    if (!mode.exec("PRAGMA auto_vacuum") || !mode.next() || mode.value(0).toInt() != 0) {
        giveBackFreePages(database);
        return;
    }
    // A database made before space was given back this way, or whose start was stopped as it began to, is
    // rebuilt to give it back from now on. A start stopped meanwhile leaves it as it was, for the next one.
    bool rebuilt = mode.exec("PRAGMA auto_vacuum = INCREMENTAL");
    if (rebuilt) {
        writing();
        rebuilt = mode.exec("VACUUM");
    }
    if (!rebuilt)
        qCWarning(storeLog).noquote() << QStringLiteral(
            "The local service's database %1 could not give back the space it no longer uses (%2); the next "
            "start tries again.")
                                             .arg(path_, mode.lastError().text());
}

std::runtime_error FakeServiceStore::damaged(const QString& record, const QString& problem) const
{
    return std::runtime_error(QStringLiteral("The local service's database %1 is damaged: %2 %3. %4 (the "
                                             "accounts, sign-ins and characters kept there are then gone).")
                                  .arg(path_, record, problem, remedy(path_))
                                  .toStdString());
}

void FakeServiceStore::plan(std::vector<Write>& writes, const std::string& kind, const std::string& id,
    const std::optional<stored::Row>& row) const
{
    ++compared_;
    const auto found = kept_.find({ kind, id });
    const Kept* held = found == kept_.end() ? nullptr : &found->second;
    if (!row) {
        // A store that has not read every row may hold this one without knowing it.
        if (held || !loaded_)
            writes.push_back(
                Write { kind, id, true, std::nullopt, {}, {}, !held || held->entries > 0, {}, std::nullopt });
        return;
    }
    Write write { kind, id, false, row->document.dump(), {}, {}, false, {}, Kept {} };
    // A document's row lies as many levels down in the document as its pointer names.
    const bool ofDocument = kind.starts_with(documentKind({}));
    const std::string above(ofDocument ? std::ranges::count(id, '/') : 0, '[');
    const QString record = ofDocument
        ? QStringLiteral("the document \"%1\"")
              .arg(QString::fromStdString(kind.substr(documentKind({}).size())))
        : QStringLiteral("the %1 record %2").arg(QString::fromStdString(kind), QString::fromStdString(id));
    if (platform::nestsTooDeep(above + *write.document))
        throw unreadable(record);
    write.kept->digest = platform::sha256Hex(*write.document);
    if (held && held->digest == write.kept->digest)
        write.document.reset();
    for (const auto& [digest, image] : row->images) {
        write.kept->images.insert(digest);
        if (!held || !held->images.contains(digest))
            write.added[digest] = image;
    }
    if (held) {
        for (const std::string& digest : held->images) {
            if (!write.kept->images.contains(digest))
                write.dropped.insert(digest);
        }
    }
    planEntries(write, held, *row, record);
    if (write.document || !write.added.empty() || !write.dropped.empty() || write.dropEntries
        || !write.entries.empty())
        writes.push_back(std::move(write));
}

// An entry list that only grew since it was written gets its new entries alone; one that changed otherwise is
// written afresh. Its last entry held tells the two apart without reading the entries before it.
void FakeServiceStore::planEntries(
    Write& write, const Kept* held, const stored::Row& row, const QString& record) const
{
    const auto textOf = [&](std::size_t position) {
        std::string text = row.entry(position).dump();
        if (platform::nestsTooDeep(text))
            throw unreadable(record);
        return text;
    };
    write.kept->entries = row.entries;
    std::size_t from = 0;
    if (held && held->entries <= row.entries
        && (held->entries == 0 || platform::sha256Hex(textOf(held->entries - 1)) == held->lastEntry))
        from = held->entries;
    else
        // A store that has not read every row may hold entries of this one without knowing it.
        write.dropEntries = held ? held->entries > 0 : !loaded_;
    for (std::size_t position = from; position < row.entries; ++position)
        write.entries.emplace_back(position, textOf(position));
    if (row.entries == 0)
        return;
    write.kept->lastEntry
        = write.entries.empty() ? held->lastEntry : platform::sha256Hex(write.entries.back().second);
}

std::vector<FakeServiceStore::Write> FakeServiceStore::writes(
    const FakeServiceState& state, const Documents& documents) const
{
    std::vector<Write> planned;
    for (const stored::Collection& collection : stored::collections()) {
        for (const auto& [id, row] : collection.changes(state))
            plan(planned, collection.kind, id, row);
    }
    for (const auto& [name, document] : documents) {
        const std::string kind = documentKind(name);
        const auto rows = stored::documentRows(document);
        for (const auto& [pointer, value] : rows)
            plan(planned, kind, pointer, stored::Row { value, {} });
        for (const std::string& pointer : idsOf(kind)) {
            if (!rows.contains(pointer))
                plan(planned, kind, pointer, std::nullopt);
        }
    }
    return planned;
}

std::vector<std::string> FakeServiceStore::idsOf(const std::string& kind) const
{
    std::vector<std::string> ids;
    if (loaded_) {
        for (auto held = kept_.lower_bound({ kind, "" }); held != kept_.end() && held->first.first == kind;
             ++held)
            ids.push_back(held->first.second);
        return ids;
    }
    Statement select(
        QSqlDatabase::database(connection_, false), path_, "SELECT id FROM records WHERE kind = ?");
    for (auto& row = select.run({ value(kind) }); row.next();)
        ids.push_back(text(row.value(0)));
    return ids;
}

void FakeServiceStore::writing() const
{
    if (writing_)
        writing_();
}

void FakeServiceStore::apply(const std::vector<Write>& planned)
{
    auto database = QSqlDatabase::database(connection_, false);
    Statement eraseRecord(database, path_, "DELETE FROM records WHERE kind = ? AND id = ?");
    Statement eraseImages(database, path_, "DELETE FROM images WHERE kind = ? AND id = ?");
    Statement putRecord(database, path_, "INSERT OR REPLACE INTO records VALUES (?, ?, ?)");
    Statement putImage(database, path_, "INSERT OR REPLACE INTO images VALUES (?, ?, ?, ?)");
    Statement dropImage(database, path_, "DELETE FROM images WHERE kind = ? AND id = ? AND digest = ?");
    Statement eraseEntries(database, path_, "DELETE FROM entries WHERE kind = ? AND id = ?");
    Statement putEntry(database, path_, "INSERT OR REPLACE INTO entries VALUES (?, ?, ?, ?)");
    for (const Write& write : planned) {
        const QVariantList key { value(write.kind), value(write.id) };
        if (write.dropEntries) {
            writing();
            eraseEntries.run(key);
        }
        if (write.erase) {
            writing();
            eraseRecord.run(key);
            writing();
            eraseImages.run(key);
            continue;
        }
        for (const auto& [position, entry] : write.entries) {
            writing();
            putEntry.run(key + QVariantList { static_cast<qlonglong>(position), value(entry) });
        }
        if (write.document) {
            writing();
            putRecord.run(key + QVariantList { value(*write.document) });
        }
        for (const auto& [digest, image] : write.added) {
            writing();
            putImage.run(key + QVariantList { value(digest), image() });
        }
        for (const std::string& digest : write.dropped) {
            writing();
            dropImage.run(key + QVariantList { value(digest) });
        }
    }
}

void FakeServiceStore::remember(const std::vector<Write>& written)
{
    for (const Write& write : written) {
        if (write.kept)
            kept_[{ write.kind, write.id }] = *write.kept;
        else
            kept_.erase({ write.kind, write.id });
    }
}

void FakeServiceStore::save(FakeServiceState& state, const Documents& documents)
{
    const std::vector<Write> planned = writes(state, documents);
    if (planned.empty()) {
        stored::forgetChanges(state);
        return;
    }
    auto database = QSqlDatabase::database(connection_, false);
    if (!database.transaction())
        fail(path_, "begin a transaction", database.lastError());
    try {
        apply(planned);
        if (fullDisk_)
            fail(path_, "save the state",
                QSqlError(QString(), QStringLiteral("database or disk is full"), QSqlError::StatementError));
        if (!database.commit())
            fail(path_, "save the state", database.lastError());
    } catch (...) {
        database.rollback();
        throw;
    }
    remember(planned);
    writing();
    stored::forgetChanges(state);
}

std::optional<stored::Read> FakeServiceStore::read(const std::string& kind, const std::string& id) const
{
    auto database = QSqlDatabase::database(connection_, false);
    Statement record(database, path_, "SELECT document FROM records WHERE kind = ? AND id = ?");
    auto& found = record.run({ value(kind), value(id) });
    if (!found.next())
        return std::nullopt;
    stored::Read row { Json::parse(text(found.value(0))), {} };
    Statement images(database, path_, "SELECT digest, image FROM images WHERE kind = ? AND id = ?");
    for (auto& image = images.run({ value(kind), value(id) }); image.next();)
        row.images[text(image.value(0))] = image.value(1).toByteArray();
    Statement entries(
        database, path_, "SELECT document FROM entries WHERE kind = ? AND id = ? ORDER BY position");
    for (auto& entry = entries.run({ value(kind), value(id) }); entry.next();)
        row.entries.push_back(Json::parse(text(entry.value(0))));
    return row;
}

void FakeServiceStore::revert(FakeServiceState& state) const
{
    for (const stored::Collection& collection : stored::collections()) {
        for (const std::string& id : collection.takeChanges(state))
            collection.put(state, id, read(collection.kind, id));
    }
    stored::forgetChanges(state);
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

std::optional<nlohmann::json> FakeServiceStore::document(const QString& name) const
{
    Statement statement(
        QSqlDatabase::database(connection_, false), path_, "SELECT id, document FROM records WHERE kind = ?");
    std::map<std::string, Json> rows;
    for (auto& query = statement.run({ value(documentKind(name)) }); query.next();) {
        auto parsed = platform::parseJson(text(query.value(1)));
        if (parsed.is_discarded())
            throw damaged(QStringLiteral("the document \"%1\" (table records)").arg(name),
                QStringLiteral("is not JSON at \"%1\"").arg(query.value(0).toString()));
        rows[text(query.value(0))] = std::move(parsed);
    }
    if (rows.empty())
        return std::nullopt;
    try {
        return stored::documentOf(rows);
    } catch (const std::exception& failure) {
        throw damaged(QStringLiteral("the document \"%1\" (table records)").arg(name),
            QStringLiteral("cannot be read (%1)").arg(failure.what()));
    }
}

void FakeServiceStore::setPort(std::uint16_t port)
{
    Statement(QSqlDatabase::database(connection_, false), path_,
        "INSERT OR REPLACE INTO settings VALUES ('port', ?)")
        .run({ QString::number(port) });
}

} // namespace fakeservice
