#pragma once

#include "tests/service/FakeServiceState.hpp"

#include <QString>

#include <cstdint>
#include <optional>

// The service fake's state in an SQLite database, so the local service that tools/run starts keeps its
// accounts, sign-ins and characters from one run to the next. Every save replaces the whole state in
// one transaction: the state is small and a killed service never leaves half of a change behind.
// Main thread only.
namespace fakeservice {

class FakeServiceStore {
public:
    // A database of version 1 is brought up to this one when it is opened.
    static constexpr int schemaVersion = 2;

    // Opens the database at `path` (":memory:" for one that lives as long as the store), creating its
    // tables when it has none. Throws std::runtime_error saying what went wrong, also for a database of
    // another schema version, which is left untouched.
    explicit FakeServiceStore(const QString& path);
    ~FakeServiceStore();
    FakeServiceStore(const FakeServiceStore&) = delete;
    FakeServiceStore& operator=(const FakeServiceStore&) = delete;

    FakeServiceState load() const;
    void save(const FakeServiceState& state);

    // The port the service listened on last, which stored sign-ins name.
    std::optional<std::uint16_t> port() const;
    void setPort(std::uint16_t port);

    // A JSON document kept under `name` beside the state, for the parts of the fake with state of their own.
    std::optional<std::string> document(const QString& name) const;
    void setDocument(const QString& name, const std::string& text);

private:
    QString path_;
    QString connection_;
};

} // namespace fakeservice
