/*
 * Drives the credential storage over an in-memory keychain, first directly and then through one
 * whose calls stop at a gate until the test opens it. Each gated call logs its start, waits, logs
 * its end and then either fails or passes on to the real items. A test starts several operations
 * without waiting, opens the gates one by one, and only then collects the results. The log and the
 * number of waiting gates show whether two operations overlapped.
 */
#include "PrylServices/ServiceCredentialStorage.hpp"

#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

namespace prylservices {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;
using StorageBytes = std::vector<std::uint8_t>;

const std::string itemService = "app.tellurim.services";

// A keychain whose calls wait for the test and may fail, recording when each starts and ends.
class GatedKeychain final : public platform::Keychain {
public:
    QCoro::Task<std::optional<StorageBytes>> read(std::string service, std::string account) override
    {
        // The gate comes first, so a call that is told to fail throws here and leaves the items as
        // they were.
        co_await gate("read");
        co_return co_await items.read(std::move(service), std::move(account));
    }
    QCoro::Task<> write(std::string service, std::string account, StorageBytes bytes) override
    {
        co_await gate("write");
        co_await items.write(std::move(service), std::move(account), std::move(bytes));
    }
    QCoro::Task<> remove(std::string service, std::string account) override
    {
        co_await gate("remove");
        co_await items.remove(std::move(service), std::move(account));
    }
    bool sessionOnly() const override { return false; }

    // Lets the longest waiting call go on. A call must already be waiting, since front() on an
    // empty list is undefined, so tests wait for a gate before calling this. The gate leaves the
    // list before it is finished, so the list holds only calls still held back.
    void open()
    {
        auto next = gates.front();
        gates.erase(gates.begin());
        next->finish();
    }

    std::vector<std::string> events;
    std::vector<std::shared_ptr<QPromise<void>>> gates;
    // Stays set once given, so each later gated call fails with it too.
    std::optional<platform::KeychainError> failure;

private:
    // The promise is shared between this waiting call and the list, so taking it off the list does
    // not destroy it.
    QCoro::Task<> gate(const char* call)
    {
        events.push_back(std::string("start ") + call);
        auto next = std::make_shared<QPromise<void>>();
        next->start();
        gates.push_back(next);
        co_await next->future();
        events.push_back(std::string("end ") + call);
        // Thrown after the end is logged, so a failed call still leaves a start and an end.
        if (failure)
            throw *failure;
    }

    platform::InMemoryKeychain items;
};

TEST(KeychainCredentialStorageTests, KeepsOneItemPerServiceAndAccount)
{
    auto keychain = std::make_shared<platform::InMemoryKeychain>();
    KeychainServiceCredentialStorage device(itemService, "service-profile-v1", keychain);
    KeychainServiceCredentialStorage character(itemService, "game-profile-c1", keychain);
    EXPECT_EQ(runTask(device.load()), std::nullopt);
    // Removing an item that does not exist is no error.
    runTask(device.remove());
    runTask(device.store(StorageBytes { 1 }));
    // A second store replaces the first whole: the load gives 2, 3 and not 1, 2, 3.
    runTask(device.store(StorageBytes { 2, 3 }));
    EXPECT_EQ(runTask(device.load()), (StorageBytes { 2, 3 }));
    EXPECT_EQ(runTask(character.load()), std::nullopt);
    runTask(character.store(StorageBytes { 4 }));
    // Both storages share a keychain and a service name, so only the account keeps the character's
    // item from going too.
    runTask(device.remove());
    EXPECT_EQ(runTask(device.load()), std::nullopt);
    EXPECT_EQ(runTask(character.load()), (StorageBytes { 4 }));
}

TEST(KeychainCredentialStorageTests, RunsOneOperationAtATime)
{
    auto keychain = std::make_shared<GatedKeychain>();
    KeychainServiceCredentialStorage storage(itemService, "service-profile-v1", keychain);
    auto storing = storage.store(StorageBytes { 1 });
    auto removing = storage.remove();
    auto loading = storage.load();
    // All three operations are under way, yet only the write may have reached the keychain;
    // overlapping calls would leave more gates.
    ASSERT_TRUE(waitUntil([&] { return keychain->gates.size() == 1; }));
    keychain->open();
    // Three events are the start and end of the write and the start of the remove, so the gate now
    // waiting belongs to the remove.
    ASSERT_TRUE(waitUntil([&] { return keychain->gates.size() == 1 && keychain->events.size() == 3; }));
    keychain->open();
    ASSERT_TRUE(waitUntil([&] { return keychain->gates.size() == 1 && keychain->events.size() == 5; }));
    keychain->open();
    runTask(std::move(storing));
    runTask(std::move(removing));
    // The load was asked for last, so it runs after the remove and finds nothing.
    EXPECT_EQ(runTask(std::move(loading)), std::nullopt);
    EXPECT_EQ(keychain->events,
        (std::vector<std::string> {
            "start write", "end write", "start remove", "end remove", "start read", "end read" }));
}

TEST(KeychainCredentialStorageTests, KeychainFailuresCarryTheirStatus)
{
    auto keychain = std::make_shared<GatedKeychain>();
    keychain->failure = platform::KeychainError(platform::KeychainError::Case::accessDenied, 4);
    KeychainServiceCredentialStorage storage(itemService, "service-profile-v1", keychain);
    auto storing = storage.store(StorageBytes { 1 });
    auto loading = storage.load();
    ASSERT_TRUE(waitUntil([&] { return keychain->gates.size() == 1; }));
    keychain->open();
    // Opening took the first gate away, so a gate here is the load's: the failed store did not
    // block the queue.
    ASSERT_TRUE(waitUntil([&] { return keychain->gates.size() == 1; }));
    keychain->open();
    try {
        runTask(std::move(storing));
        ADD_FAILURE() << "the store did not fail";
    } catch (const ServiceCredentialStorageError& error) {
        // The 4 given to the keychain's error must come through in the storage's error.
        EXPECT_EQ(error, ServiceCredentialStorageError(4));
        EXPECT_STREQ(error.what(), "The keychain refused access; unlock it and allow Tellurim to use it.")
            << "what the keychain said";
    }
    EXPECT_THROW(runTask(std::move(loading)), ServiceCredentialStorageError)
        << "a failure lets the next one run";
}

} // namespace
} // namespace prylservices
