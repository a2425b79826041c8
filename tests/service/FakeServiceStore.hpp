#pragma once

#include "tests/service/FakeServiceState.hpp"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

// The service fake's state in an SQLite database, so the local service that tools/run starts keeps its
// accounts, sign-ins and characters from one run to the next. Every save replaces the whole state and its
// documents in one transaction: the state is small and a killed service never leaves half of a change
// behind. A new database is made under another name and renamed into place once it holds its tables, so
// an empty database file is never one this store made: it is refused as lost data; nor does it take the
// log or journal of a database that was there before. Closed, the store leaves the whole state in the
// database file. Main thread only.
namespace fakeservice {

class FakeServiceStore {
public:
    // A database of version 1 is brought up to this one when it is opened.
    static constexpr int schemaVersion = 2;

    // A save refused before it was made: a JSON value in it nests deeper than the store reads back, so
    // keeping it would leave a database that no later start can read.
    struct Unreadable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // The JSON documents kept beside the state, by name, for the parts of the fake with state of their own.
    using Documents = std::map<QString, std::string>;

    // Opens the database at `path` (":memory:" for one that lives as long as the store), making it when
    // there is none. Throws std::runtime_error saying what went wrong, also for a database of another
    // schema version or an empty file, which are left untouched.
    explicit FakeServiceStore(const QString& path);
    ~FakeServiceStore();
    FakeServiceStore(const FakeServiceStore&) = delete;
    FakeServiceStore& operator=(const FakeServiceStore&) = delete;

    // Throws std::runtime_error naming the first damaged record: a ledger record that is not JSON, or a
    // record naming an account or a region that is not there.
    FakeServiceState load() const;
    // Replaces the whole state, and of the documents only those given. Throws Unreadable, keeping what was
    // there, for a ledger record or document that nests deeper than `platform::deepestJson`.
    void save(const FakeServiceState& state, const Documents& documents);

    // The error that says `record` of this database is damaged (what `problem` says) and what to do.
    std::runtime_error damaged(const QString& record, const QString& problem) const;

    // The port the service listened on last, which stored sign-ins name.
    std::optional<std::uint16_t> port() const;
    void setPort(std::uint16_t port);

    // The document saved under `name`, if one was.
    std::optional<std::string> document(const QString& name) const;

    // What the user should hear at start about how the database is kept; empty when nothing.
    const std::string& notice() const { return notice_; }

    // Tests' stand-in for a full disk: while set, every save fails as SQLite fails one on a full disk, once
    // the transaction has written its changes, and the database keeps what it held.
    void simulateFullDisk(bool full) { fullDisk_ = full; }

private:
    // The refusal of `record`, which nests too deep to be read back.
    Unreadable unreadable(const QString& record) const;

    QString path_;
    QString connection_;
    std::string notice_;
    bool fullDisk_ = false;
};

} // namespace fakeservice
