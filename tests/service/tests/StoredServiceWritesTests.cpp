#include "ProfileClientFixture.hpp"

#include "PrylServices/ServiceCommunitySnapshot.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace fakeservice::storedservicewrites {
namespace {

using namespace prylservices;
using A = ServiceProfileAction;

// A request writes the rows of what it changed, in one transaction, and nothing when it changes nothing:
// each case's count is of the statements its save ran that write, and its commit.
TEST_F(ProfileClientTest, ARequestWritesWhatItChangedAndNothingWhenItChangesNothing)
{
    QTemporaryDir folder;
    auto owned = std::make_unique<FakeServiceStore>(folder.filePath("state.sqlite"));
    FakeServiceStore& disk = *owned;
    FakeProfileService fake(std::move(owned), networktest::TestCertificate::generate());
    auto ash = signedIn(fake.serverProfile(), "ash_k");
    const auto red = create(*ash, "red");
    auto misty = makeClient(fake.serverProfile());
    int writes = 0;
    disk.onWriting([&] { ++writes; });
    struct Case {
        const char* request;
        std::function<void()> send;
        int writes;
    };
    const Case cases[] = {
        { "the characters listed", [&] { expect<ServiceProfileReply::Profiles>(*ash, A::Profiles {}); }, 0 },
        { "a character read", [&] { expect<ServiceProfileReply::Profile>(*ash, A::Profile { red.id }); }, 0 },
        { "the community read", [&] { expect<ServiceCommunitySnapshot>(*ash, A::Community {}); }, 0 },
        { "a refused sign-in",
            [&] {
                expectError(*misty, A::Login { "misty", "a long password" });
            },
            0 },
        // The account and its sign-in.
        { "a sign-up",
            [&] {
                expect<ServiceLoginSession>(
                    *misty, A::Signup { "misty", "a long password", std::nullopt, std::nullopt });
            },
            3 },
        // The character.
        { "a character made", [&] { create(*ash, "blue"); }, 2 },
        { "a join",
            [&] {
                expect<ServiceProfileReply::Joined>(*ash, A::Join { red.id, std::nullopt });
            },
            2 },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.request);
        writes = 0;
        entry.send();
        EXPECT_EQ(writes, entry.writes);
    }
}

} // namespace
} // namespace fakeservice::storedservicewrites
