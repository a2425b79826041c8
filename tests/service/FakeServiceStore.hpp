#pragma once

#include "tests/service/FakeServiceState.hpp"
#include "tests/service/FakeStoredRecords.hpp"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

// The service fake's state in an SQLite database, so the local service that tools/run starts keeps its
// accounts, sign-ins and characters from one run to the next. Each record is a row of its own
// (FakeStoredRecords), and a save writes, in one transaction, the rows of the records that changed and
// nothing else, committed to the write-ahead log and on the disk before it returns: a killed service never
// leaves half of a change behind, and a request that changed nothing writes nothing. A new database is made
// under another name and renamed into place once it holds its tables, so an empty database file is never one
// this store made: it is refused as lost data; nor does it take the log or journal of a database that was
// there before. Closed, the store leaves the whole state in the database file (where a full disk keeps it
// from folding its log in, it says so, and the next start that reads the state folds it in). Main thread
// only.
namespace fakeservice {

class FakeServiceStore {
public:
    // A database of version 1 to 5 is brought up to this one when it is opened. Version 5 keeps the nuzlocke
    // rule runs as records of their own, which an earlier one kept in the document of the device services
    // (the service takes them in from there as it starts): a build of version 4 would not see them.
    // Version 6 keeps each applied trade step in the request or trade it changed, which an earlier one kept
    // as an operation record (the service takes them in as it starts): a build of version 5 would answer
    // them as unknown, and a device that asked would prove aborted a step that was applied.
    static constexpr int schemaVersion = 6;

    // A save refused before it was made: a JSON value in it nests deeper than the store reads back, so
    // keeping it would leave a database that no later start can read.
    struct Unreadable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // The JSON documents kept beside the state, by name, for the parts of the fake with state of their own.
    using Documents = std::map<QString, nlohmann::json>;

    // Opens the database at `path` (":memory:" for one that lives as long as the store), making it when
    // there is none. Throws std::runtime_error saying what went wrong, also for a database of another
    // schema version or an empty file, which are left untouched.
    explicit FakeServiceStore(const QString& path);
    ~FakeServiceStore();
    FakeServiceStore(const FakeServiceStore&) = delete;
    FakeServiceStore& operator=(const FakeServiceStore&) = delete;

    // The whole state, none of it marked as changed. Throws std::runtime_error naming the first damaged
    // record: one that is not JSON or not of its kind's form, or one naming an account or a region that is
    // not there.
    FakeServiceState load() const;
    // Keeps what changed in `state` since its marks were last taken, and of the documents given those rows
    // that differ from the ones kept, in one transaction; then forgets the marks. Throws Unreadable for a
    // record or document that nests deeper than `platform::deepestJson`, and std::runtime_error when the
    // database cannot keep the change; either way the database keeps what it held and the marks stay, for
    // `revert`.
    void save(FakeServiceState& state, const Documents& documents);
    // Gives the space of what the database no longer holds back to the file system, as `load` does once it
    // read the state: the service asks again once its start let go of what no request can ask for.
    void giveBackSpace() const;
    // Puts every record of `state` changed since its marks were last taken back as the database holds it,
    // and forgets the marks.
    void revert(FakeServiceState& state) const;

    // The error that says `record` of this database is damaged (what `problem` says) and what to do.
    std::runtime_error damaged(const QString& record, const QString& problem) const;

    // The port the service listened on last, which stored sign-ins name.
    std::optional<std::uint16_t> port() const;
    void setPort(std::uint16_t port);

    // The document saved under `name`, if one was; throws std::runtime_error naming a damaged row of it.
    std::optional<nlohmann::json> document(const QString& name) const;

    // What the user should hear at start about how the database is kept; empty when nothing.
    const std::string& notice() const { return notice_; }

    // Tests' stand-in for a full disk: while set, every save fails as SQLite fails one on a full disk, once
    // the transaction has written its changes, and the database keeps what it held.
    void simulateFullDisk(bool full) { fullDisk_ = full; }
    // Tests' kill points: `writing` is told before each statement of a save that writes, once more when its
    // commit is made, and before the database is rebuilt to give back space.
    void onWriting(std::function<void()> writing) { writing_ = std::move(writing); }
    // Tests' measure of a save's work: the rows the saves so far compared with those the database holds.
    std::size_t compared() const { return compared_; }

private:
    // What the database holds of one row: its document's digest, its images, how many entries it holds and
    // the digest of the last of them.
    struct Kept {
        std::string digest;
        std::set<std::string> images;
        std::size_t entries = 0;
        std::string lastEntry {};
    };
    using Key = std::pair<std::string, std::string>;
    struct Write;

    void upgrade(int version);
    // The writes that keep `state`'s marked records and `documents`.
    std::vector<Write> writes(const FakeServiceState& state, const Documents& documents) const;
    void plan(std::vector<Write>& writes, const std::string& kind, const std::string& id,
        const std::optional<storedrecords::Row>& row) const;
    void planEntries(
        Write& write, const Kept* held, const storedrecords::Row& row, const QString& record) const;
    void apply(const std::vector<Write>& writes);
    // What the database holds once `written` is committed.
    void remember(const std::vector<Write>& written);
    // The ids of the rows of `kind` the database holds.
    std::vector<std::string> idsOf(const std::string& kind) const;
    void writing() const;
    // The row `id` of `kind`, with its images; none when there is none.
    std::optional<storedrecords::Read> read(const std::string& kind, const std::string& id) const;
    // The refusal of `record`, which nests too deep to be read back.
    Unreadable unreadable(const QString& record) const;

    QString path_;
    QString connection_;
    std::string notice_;
    bool fullDisk_ = false;
    std::function<void()> writing_;
    mutable std::size_t compared_ = 0;
    // What the database holds, by kind and id; every row once the state was loaded.
    mutable std::map<Key, Kept> kept_;
    mutable bool loaded_ = false;
};

} // namespace fakeservice
