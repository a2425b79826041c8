#include "Platform/Keychain.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::runTask;

// The same behaviour from every keychain: a missing item reads as nothing, a write replaces, a removal
// of nothing succeeds, and items of different accounts stay apart.
void checkItemLifeCycle(platform::Keychain& keychain)
{
    const std::string service = "app.tellurim.test.services";
    EXPECT_EQ(runTask(keychain.read(service, "service-profile-v1")), std::nullopt);
    runTask(keychain.remove(service, "service-profile-v1"));

    runTask(keychain.write(service, "service-profile-v1", Bytes { 1, 2, 3 }));
    runTask(keychain.write(service, "service-profile-v1", Bytes { 4, 5 }));
    runTask(keychain.write(service, "game-profile-c1", Bytes { 9 }));
    EXPECT_EQ(runTask(keychain.read(service, "service-profile-v1")), (Bytes { 4, 5 }));
    EXPECT_EQ(runTask(keychain.read(service, "game-profile-c1")), (Bytes { 9 }));
    EXPECT_EQ(runTask(keychain.read("other.services", "game-profile-c1")), std::nullopt);

    runTask(keychain.remove(service, "service-profile-v1"));
    EXPECT_EQ(runTask(keychain.read(service, "service-profile-v1")), std::nullopt);
    EXPECT_EQ(runTask(keychain.read(service, "game-profile-c1")), (Bytes { 9 }));
}

TEST(KeychainTests, InMemoryItemsFollowTheKeychainRules)
{
    platform::InMemoryKeychain keychain;
    checkItemLifeCycle(keychain);
    EXPECT_TRUE(keychain.sessionOnly());
}

// With no D-Bus session there is no secret store: the system keychain keeps the items for the session and
// says so, and never writes them to a plain file.
TEST(KeychainTests, WithoutASecretServiceItemsLiveForTheSessionOnly)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tellurim-test-bus", 1);
    platform::SystemKeychain keychain;
    EXPECT_FALSE(keychain.sessionOnly());
    checkItemLifeCycle(keychain);
    EXPECT_TRUE(keychain.sessionOnly());
}

} // namespace
