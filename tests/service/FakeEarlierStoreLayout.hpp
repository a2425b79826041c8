#pragma once

#include "tests/service/FakeServiceState.hpp"

#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <stdexcept>

// The layout the store kept its state in up to schema version 2: a table of columns for each kind of the
// service's own records, the ledger's records as JSON documents in the table ledger, and each part's state as
// one JSON document in the table settings. The store reads it once, to bring such a database up to date.
namespace fakeservice::earlierlayout {

// The tables of that layout, dropped once their records are kept in the present one.
extern const char* const tables[];

// What a database of that layout holds: its state and its parts' documents by name.
struct Held {
    FakeServiceState state;
    std::map<QString, nlohmann::json> documents;
};

// Reads it; `damaged` makes the error for a record (what it is, what is wrong with it) that cannot be read.
Held read(const QSqlDatabase& database, const QString& path,
    const std::function<std::runtime_error(const QString& record, const QString& problem)>& damaged);

// The statements that bring a database of version 1 up to version 2.
extern const char* const addedInVersion2[];

// Removes the parts' documents from the table settings, once they are kept as rows.
void forgetDocuments(const QSqlDatabase& database, const QString& path);

// The table of the entries of the records' lists, added in version 4.
extern const char* const entriesTable;
// Brings the records of version 3 up to version 4: a campaign's receipts, which its record kept in one
// document, become entries, and of its images only the newest revision's stays (no request asks for another).
void moveEntries(const QSqlDatabase& database, const QString& path,
    const std::function<std::runtime_error(const QString& record, const QString& problem)>& damaged);

} // namespace fakeservice::earlierlayout
