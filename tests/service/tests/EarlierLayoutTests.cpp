#include "ProfileClientFixture.hpp"

#include "Platform/Digest.hpp"
#include "PrylServices/ServiceFriendsSnapshot.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

// The state in data/state-version-2.sqlite was made by the local service as it was at schema version 2, with
// every record a table of columns or a document holding its save images: these tests' own stories played on
// it (a save enrolled and uploaded, a social exchange, a ledger trade, a friendship with a message, link
// battles), each with its own accounts.
namespace fakeservice::earlierlayouttests {
namespace {

using namespace prylservices;
using A = ServiceProfileAction;

// What the earlier state holds: ash_k1's character red1 saved its second revision in the custody, whose image
// has this digest; ash_s_trainer2 ended a social exchange on a save of this digest.
constexpr const char* red1Save = "a5d05e14b2c15e5f80b0bf8f49b577c655fed0cc418213ee6f86bd07edd27d29";
constexpr const char* exchanged = "25b41d6d501b158b612a5d2102ee3f21868e0a023018166d06bd0e16137251ca";

class EarlierLayoutTest : public ProfileClientTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(TELLURIM_EARLIER_LAYOUT_STATE), path()));
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    }

    QString path() const { return folder.filePath("state.sqlite"); }

    std::unique_ptr<FakeProfileService> start()
    {
        return std::make_unique<FakeProfileService>(std::make_unique<FakeServiceStore>(path()), certificate);
    }

    std::string idOf(const FakeServiceState& state, const std::string& username) const
    {
        const auto found = std::ranges::find_if(
            state.characters, [&](const auto& entry) { return entry.second.username == username; });
        return found == state.characters.end() ? std::string() : found->first;
    }

    QTemporaryDir folder;
    networktest::TestCertificate certificate = networktest::TestCertificate::generate();
};

TEST_F(EarlierLayoutTest, OpensWithEveryRecordItHeldAndServesOn)
{
    const FakeServiceState held = FakeServiceStore(path()).load();
    EXPECT_EQ(held.accounts.size(), 11u);
    EXPECT_EQ(held.sessions.size(), 11u);
    EXPECT_EQ(held.devices.size(), 5u);
    EXPECT_EQ(held.characters.size(), 11u);
    EXPECT_EQ(held.friendships.size(), 1u);
    ASSERT_EQ(held.messages.size(), 1u);
    EXPECT_EQ(held.messages.begin()->second.at(0).text, "smell ya later");
    EXPECT_EQ(held.ledger.saves.size(), 4u);
    EXPECT_EQ(held.ledger.preparations.size(), 2u);
    EXPECT_EQ(held.ledger.requests.size(), 1u);
    EXPECT_EQ(held.ledger.trades.size(), 1u);
    EXPECT_EQ(held.ledger.operations.size(), 6u);
    EXPECT_EQ(held.ledger.exchanges.size(), 1u);
    const std::string red1 = idOf(held, "red1");
    const std::string trainer = idOf(held, "ash_s_trainer2");
    EXPECT_EQ(held.ledger.saves.at(trainer).at("images").count(exchanged), 1u);

    const std::string rom = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "started again");
        auto fake = start();
        const auto image = fake->devices().saves.headImage(red1, rom);
        ASSERT_TRUE(image);
        EXPECT_EQ(platform::sha256Hex(std::string_view(image->constData(), image->size())), red1Save);
        EXPECT_EQ(fake->devices().saves.headRevision(red1, rom), 2);
        EXPECT_FALSE(fake->battle().state().at("matches").empty());

        auto ash = makeClient(fake->serverProfile());
        ash->setSession(expect<ServiceLoginSession>(*ash, A::Login { "ash_k", "a long password" }));
        const auto profiles = expect<ServiceProfileReply::Profiles>(*ash, A::Profiles {}).profiles;
        ASSERT_EQ(profiles.size(), 1u);
        EXPECT_EQ(profiles[0].username, "red");
        const auto friends = expect<ServiceFriendsSnapshot>(*ash, A::Friends { profiles[0].id });
        ASSERT_EQ(friends.friends.size(), 1u);
        EXPECT_EQ(friends.friends[0].username, "blue");
        if (run == 0)
            create(*signedIn(fake->serverProfile(), "misty"), "misty_trainer");
    }
    const FakeServiceState later = FakeServiceStore(path()).load();
    EXPECT_EQ(later.accounts.size(), 12u);
    EXPECT_EQ(later.custody.cartridges.size(), 1u);
    EXPECT_FALSE(FakeServiceStore(path()).document("device-services")->contains("saves"));
}

} // namespace
} // namespace fakeservice::earlierlayouttests
