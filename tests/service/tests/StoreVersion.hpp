#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace fakeservice {

// The schema version of the database at `path`, once set to `set` when one is given. The database must not
// be open elsewhere in the process under the same connection name.
inline int storeVersion(const QString& path, std::optional<int> set = std::nullopt)
{
    int found = -1;
    {
        auto database = QSqlDatabase::addDatabase("QSQLITE", "store-version");
        database.setDatabaseName(path);
        EXPECT_TRUE(database.open());
        QSqlQuery query(database);
        if (set)
            EXPECT_TRUE(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(*set)));
        EXPECT_TRUE(query.exec("PRAGMA user_version") && query.next());
        found = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("store-version");
    return found;
}

} // namespace fakeservice
