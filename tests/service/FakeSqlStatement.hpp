#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <stdexcept>

// The SQL statements of the service fake's store.
namespace fakeservice {

// The error that the database at `path` could not `step`, for `error`.
[[noreturn]] inline void failStoreStep(const QString& path, const QString& step, const QSqlError& error)
{
    throw std::runtime_error(QStringLiteral("The local service's database %1 could not %2: %3")
                                 .arg(path, step, error.text())
                                 .toStdString());
}

// One statement of a store, prepared once and run with values in order.
class FakeSqlStatement {
public:
    FakeSqlStatement(const QSqlDatabase& database, const QString& path, const QString& sql)
        : query_(database)
        , path_(path)
    {
        query_.setForwardOnly(true);
        if (!query_.prepare(sql))
            failStoreStep(path_, "prepare \"" + sql + "\"", query_.lastError());
    }

    QSqlQuery& run(const QVariantList& values = {})
    {
        for (int index = 0; index < values.size(); ++index)
            query_.bindValue(index, values[index]);
        if (!query_.exec())
            failStoreStep(path_, "run \"" + query_.lastQuery() + "\"", query_.lastError());
        return query_;
    }

private:
    QSqlQuery query_;
    QString path_;
};

} // namespace fakeservice
