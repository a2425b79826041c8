/*
 * Checks that a service with its state on disk answers an error when a save fails or a record is
 * unusable, and goes on serving. The folder and certificate last for the whole test, while `fake`
 * and `disk` are replaced together by start(), which must run before either is used. Comparing
 * answers before and after a restart tells state held in memory from state that was written.
 */
#include "ProfileClientFixture.hpp"

#include "Platform/Keychain.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fakeservice::storedservicetests {
namespace {

using namespace prylservices;
using namespace pryltrade;
using A = ServiceProfileAction;

// The fake over a store in a folder, as the local service keeps its state, started again on the same
// store whenever a test asks; `disk` is the store of the service running now.
class StoredServiceTest : public ProfileClientTest {
protected:
    void start()
    {
        // Closes the old store first. Assignment alone would destroy the old service only after
        // the new one was built, leaving two stores open on one file.
        fake.reset();
        auto store = std::make_unique<FakeServiceStore>(path());
        // Taken before the move, since the service owns the store from then on. The pointer is
        // good only until `fake` is next reset.
        disk = store.get();
        fake = std::make_unique<FakeProfileService>(std::move(store), certificate);
    }

    QString path() const { return folder.filePath("state.sqlite"); }

    std::vector<std::string> characters(ServiceProfileClient& client)
    {
        // Names keep the order of the reply, so comparisons with a list depend on order as well as
        // content.
        std::vector<std::string> names;
        for (const auto& profile : expect<ServiceProfileReply::Profiles>(client, A::Profiles {}).profiles)
            names.push_back(profile.username);
        return names;
    }

    // Declared before `fake`, so the folder is removed only after the service and its store are
    // gone.
    QTemporaryDir folder;
    networktest::TestCertificate certificate = networktest::TestCertificate::generate();
    std::unique_ptr<FakeProfileService> fake;
    FakeServiceStore* disk = nullptr;
};

TEST_F(StoredServiceTest, ChangesRefusedOnAFullDiskNeverAppearAfterwards)
{
    ASSERT_TRUE(folder.isValid());
    start();
    auto ash = signedIn(fake->serverProfile(), "ash_k");
    create(*ash, "red");

    disk->simulateFullDisk(true);
    auto misty = makeClient(fake->serverProfile());
    EXPECT_EQ(
        expectError(*misty, A::Signup { "misty", "a long password", std::nullopt, std::nullopt }).code(),
        "unavailable");
    EXPECT_EQ(expectError(*ash, A::CreateProfile { "blue", ServiceGameRegion::kanto, false }).code(),
        "unavailable");
    // What changes nothing is still answered.
    EXPECT_EQ(characters(*ash), std::vector<std::string> { "red" });
    disk->simulateFullDisk(false);

    // Runs twice: first against the service that refused the changes, where a leftover could sit
    // in memory, then after a restart, where it could only come from the file.
    auto refusedChangesAreGone = [&] {
        EXPECT_EQ(characters(*ash), std::vector<std::string> { "red" });
        // Signing in to an account that does not exist gets this same code, so it shows that the
        // refused sign-up left no account.
        EXPECT_EQ(expectError(*misty, A::Login { "misty", "a long password" }).code(), "invalid_password");
    };
    refusedChangesAreGone();
    start();
    refusedChangesAreGone();
    // The refused names go through now, so neither was left reserved.
    create(*ash, "blue");
    signedIn(fake->serverProfile(), "misty");
}

TEST_F(StoredServiceTest, ASaveRefusedOnAFullDiskIsAnswered503AndTheServiceServesOn)
{
    ASSERT_TRUE(folder.isValid());
    start();
    auto profiles = signedIn(fake->serverProfile(), "ash_k");
    const auto red = create(*profiles, "red");
    auto account = ServiceAccount::create(std::make_shared<KeychainServiceCredentialStorage>(
        "app.tellurim.services", "game-profile-" + red.id, std::make_shared<platform::InMemoryKeychain>()));
    testsupport::runTask(account->restore());
    testsupport::runTask(
        account->apply(expect<ServiceProfileReply::Joined>(*profiles, A::Join { red.id, std::nullopt })
                           .join.provisioning(fake->serverProfile(red.id))));
    ServiceSaveClient saves(account, http, clock);
    saves.setActive(true);
    auto ask = [&](ServiceSaveAction action) {
        std::optional<ServiceSaveResult> result;
        saves.start(std::move(action), [&](ServiceSaveResult outcome) { result = std::move(outcome); });
        // Throws because the lambda returns a value, and the fatal gtest assertions work only in
        // functions returning void.
        if (!testsupport::waitUntil([&] { return result.has_value(); }, answerDeadline))
            throw std::runtime_error("The save service did not answer.");
        return std::move(*result);
    };
    const std::string rom = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
    const std::vector<std::uint8_t> image(ServiceSaveCodec::imageBytes, 0x5a);
    // Sent twice unchanged, as `ask` takes its own copy. The second try succeeding shows that the
    // refused one left nothing behind to conflict with it.
    const ServiceSaveAction enrol { ServiceSaveAction::Enroll { rom, std::string(32, '1'), image } };
    auto enrolled = [&] {
        const auto status = ask({ ServiceSaveAction::CampaignStatus { rom } });
        // Throws if the reply is an error or of another kind, so a failed status request cannot
        // pass for "not enrolled".
        return std::get<ServiceSaveReply::CampaignStatus>(std::get<ServiceSaveReply>(status).state).enrolled;
    };

    disk->simulateFullDisk(true);
    EXPECT_EQ(std::get<ServiceSaveError>(ask(enrol)), ServiceSaveError::httpStatus(503));
    disk->simulateFullDisk(false);
    EXPECT_FALSE(enrolled());
    EXPECT_TRUE(std::holds_alternative<ServiceSaveReply>(ask(enrol)));
    // The enrolment must now come from the file, as the service that accepted it is gone.
    start();
    EXPECT_TRUE(enrolled());
}

// Older builds left a friendship behind when they deleted one of its characters.
TEST_F(StoredServiceTest, ARequestMeetingARecordItCannotUseIsAnsweredAnErrorAndTheServiceServesOn)
{
    ASSERT_TRUE(folder.isValid());
    start();
    auto ash = signedIn(fake->serverProfile(), "ash_k");
    auto gary = signedIn(fake->serverProfile(), "gary_o");
    const auto red = create(*ash, "red");
    const auto blue = create(*gary, "blue");
    expect<ServiceFriendsSnapshot>(*ash, A::FriendRequest { red.id, "blue" });
    expect<ServiceFriendsSnapshot>(*gary, A::FriendAccept { blue.id, red.id });
    // Stops the service so that the test has the file to itself; the block below then closes its
    // own store before start() opens the file again.
    fake.reset();
    {
        FakeServiceStore store(path());
        auto state = store.load();
        // Removes the character alone. The accepted friendship stays and names an id that no
        // longer has a record.
        state.characters.erase(blue.id);
        store.save(state, {});
    }

    start();
    // The broken record does not keep the service from starting; it surfaces only when a request
    // needs it.
    EXPECT_EQ(expectError(*ash, A::Friends { red.id }).code(), "internal_error");
    // The same client is still answered, so the error ended one request and not the session.
    EXPECT_EQ(characters(*ash), std::vector<std::string> { "red" });
}

} // namespace
} // namespace fakeservice::storedservicetests
