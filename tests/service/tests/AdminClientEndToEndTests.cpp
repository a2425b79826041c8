/*
 * Sends operator requests through the admin client to the service fake: moderation, roster, audit,
 * native authorizations, gifts and announcements. The first fixture signs in an operator and a
 * player; its tests pass requests through `send` and read the outcome as a typed reply or, with
 * `refusal`, as text. The second fixture keeps the service's store in a file, so that a test can
 * end the service and start another on the same data, or make the store fail. Answers come by
 * callback, so the helpers wait for them up to `answerDeadline`.
 */
#include "PrylServices/admin/ServiceAdminClient.hpp"

#include "ProfileClientFixture.hpp"
#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"
#include "PrylRuntime/session/OperatorControls.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fakeservice {
namespace adminendtoend {

using prylservices::ServiceAdminAction;
using prylservices::ServiceAdminNativeRequest;
using prylservices::ServiceAdminResult;
using prylservices::ServiceProfileError;
using A = ServiceAdminAction;

// An id of 32 equal characters. Requests with different digits are different operations, and using
// a digit again means a retry or a reuse of its id.
std::string operation(char digit)
{
    return std::string(32, digit);
}

// An operator and a player, each signed in with a character of their own and an admin client.
class AdminClientEndToEndTest : public ProfileClientEndToEndTest {
protected:
    // The role is given to the account, whose id comes from the login session, so signing in has
    // to come first. The player is set up in the same way but without the grant, which leaves the
    // role as the difference the tests look at.
    void SetUp() override
    {
        auto operatorProfiles = signedIn("olga_op");
        operatorCharacter = create(*operatorProfiles, "olga");
        fake.admin().grantOperator(operatorProfiles->session()->account);
        operatorClient = adminClient(*operatorProfiles);
        auto playerProfiles = signedIn("pete_pl");
        playerCharacter = create(*playerProfiles, "pete");
        playerClient = adminClient(*playerProfiles);
    }

    // The clients are shut down while the fixture members they were made with, such as `http` and
    // `clock`, still exist.
    void TearDown() override
    {
        operatorClient->shutdown();
        playerClient->shutdown();
    }

    // The admin client takes over the login session of `profiles` instead of signing in itself,
    // and gets it before it is made active.
    std::shared_ptr<prylservices::ServiceAdminClient> adminClient(
        prylservices::ServiceProfileClient& profiles)
    {
        auto client = prylservices::ServiceAdminClient::create(fake.serverProfile(), http, clock);
        client->setSession(profiles.session());
        client->setActive(true);
        return client;
    }

    // Starts one request and waits for its outcome. `actor` is the character the request acts as
    // and need not belong to the client's account, which the test of refusals relies on. When no
    // answer comes in time, the test is marked as failed and a `timedOut` error is returned, so
    // the caller still has a result to read.
    ServiceAdminResult send(prylservices::ServiceAdminClient& client, A::Kind kind, const std::string& actor)
    {
        std::optional<ServiceAdminResult> result;
        client.start(
            A { actor, std::move(kind) }, [&](ServiceAdminResult outcome) { result = std::move(outcome); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, answerDeadline));
        return result.value_or(ServiceProfileError(ServiceProfileError::Case::timedOut));
    }

    template <typename Reply> Reply asOperator(A::Kind kind)
    {
        return expectReply<Reply>(send(*operatorClient, std::move(kind), operatorCharacter.id));
    }

    template <typename Reply> Reply asPlayer(A::Kind kind)
    {
        return expectReply<Reply>(send(*playerClient, std::move(kind), playerCharacter.id));
    }

    // Takes the expected reply out of the two nested variants. An error is first recorded with its
    // text and code, then the throw ends the test, since there is no `Reply` to return.
    template <typename Reply> static Reply expectReply(const ServiceAdminResult& result)
    {
        if (const auto* error = std::get_if<ServiceProfileError>(&result))
            ADD_FAILURE() << error->what() << " " << error->code();
        const auto* reply = std::get_if<prylservices::ServiceAdminReply>(&result);
        const Reply* value = reply ? std::get_if<Reply>(reply) : nullptr;
        if (!value)
            throw std::runtime_error("The service gave another reply.");
        return *value;
    }

    // Gives the error's text, a space and its code, so that one string comparison checks both. An
    // error without a code ends in the space, which is why some expectations add " " alone. A
    // reply of whatever type gives "a reply".
    static std::string refusal(const ServiceAdminResult& result)
    {
        const auto* error = std::get_if<ServiceProfileError>(&result);
        return error ? std::string(ServiceProfileError::text(error->kind())) + " " + error->code()
                     : "a reply";
    }

    // Only the operation id varies, so two calls with one id make equal requests and calls with
    // different ids make separate operations.
    ServiceAdminNativeRequest nextCatch(const std::string& id) const
    {
        return ServiceAdminNativeRequest { id, ServiceAdminNativeRequest::Purpose::nextCatch,
            operatorCharacter.rom, 7, "396e7ccac6f322d6cf76d38a1f84844d815c14fd77e8556e1d15c1b566a73d45", {},
            {}, {}, {}, {}, {} };
    }

    prylservices::ServiceGameProfile operatorCharacter;
    prylservices::ServiceGameProfile playerCharacter;
    std::shared_ptr<prylservices::ServiceAdminClient> operatorClient;
    std::shared_ptr<prylservices::ServiceAdminClient> playerClient;
};

// The ban at the start is what the later steps look for: the roster must show it on the player
// alone, and the audit must hold it once.
TEST_F(AdminClientEndToEndTest, AnOperatorModeratesAndReadsTheRosterAndAudit)
{
    const auto status = asOperator<prylservices::ServiceAdminStatus>(A::Status {});
    EXPECT_TRUE(status.eligible);
    EXPECT_EQ(status.role, "admin");

    // The slash in the reason must come back unchanged in the audit below.
    const A::Moderate ban { A::Moderation::ban, operation('1'), A::Scope::profile, playerCharacter.id,
        "spam/links" };
    const auto change = asOperator<prylservices::ServiceAdminChange>(ban);
    EXPECT_TRUE(change.active);
    EXPECT_EQ(change.affectedProfiles, std::vector<std::string> { playerCharacter.id });
    // A retry of the same operation is the same change; another request under its id is refused.
    EXPECT_EQ(asOperator<prylservices::ServiceAdminChange>(ban), change);
    // Changes the reason and keeps the id, so the refusal shows that the service compares the
    // content of a request and not just its id.
    auto other = ban;
    other.reason = "another reason";
    EXPECT_EQ(refusal(send(*operatorClient, other, operatorCharacter.id)),
        std::string(ServiceProfileError::text(ServiceProfileError::Case::server)) + " operation_reused");

    // A limit of one forces a second page: with two characters known, the first page holds one of
    // them and its `next` leads to the other.
    const auto first = asOperator<prylservices::ServiceAdminRoster>(A::Roster { std::nullopt, 1 });
    ASSERT_EQ(first.players.size(), 1u);
    ASSERT_TRUE(first.next);
    const auto second = asOperator<prylservices::ServiceAdminRoster>(A::Roster { first.next, 100 });
    // Keyed by profile, so the checks do not depend on which character comes on which page.
    std::map<std::string, prylservices::ServiceAdminPlayer> rows;
    for (const auto& page : { first, second })
        for (const auto& row : page.players)
            rows[row.profile] = row;
    EXPECT_TRUE(rows.at(playerCharacter.id).banned);
    EXPECT_EQ(rows.at(playerCharacter.id).role, "player");
    EXPECT_FALSE(rows.at(operatorCharacter.id).banned);
    EXPECT_EQ(rows.at(operatorCharacter.id).role, "admin");

    const auto audit = asOperator<prylservices::ServiceAdminAudit>(A::Audit { std::nullopt, 10 });
    // Three moderation requests were sent, but only the first left an event: neither the retry nor
    // the refused reuse added one.
    ASSERT_EQ(audit.events.size(), 1u);
    EXPECT_EQ(audit.events[0].id, change.auditID);
    EXPECT_EQ(audit.events[0].reason, "spam/links");
    EXPECT_EQ(audit.events[0].actorProfile, operatorCharacter.id);
}

TEST_F(AdminClientEndToEndTest, APlayerLearnsTheStatusButIsRefusedTheOperatorTools)
{
    EXPECT_FALSE(asPlayer<prylservices::ServiceAdminStatus>(A::Status {}).eligible);
    const std::string required
        = std::string(ServiceProfileError::text(ServiceProfileError::Case::server)) + " admin_required";
    // The player acts as a character of its own in these three requests, so it is the missing role
    // that refuses them.
    EXPECT_EQ(refusal(send(*playerClient, A::Roster { std::nullopt, 10 }, playerCharacter.id)), required);
    EXPECT_EQ(
        refusal(send(*playerClient,
            A::Moderate { A::Moderation::ban, operation('2'), A::Scope::profile, operatorCharacter.id, "no" },
            playerCharacter.id)),
        required);
    EXPECT_EQ(
        refusal(send(*playerClient, A::Native { nextCatch(operation('3')), false }, playerCharacter.id)),
        required);
    // Nor may anyone act through another account's character.
    EXPECT_EQ(refusal(send(*playerClient, A::Status {}, operatorCharacter.id)),
        std::string(ServiceProfileError::text(ServiceProfileError::Case::server)) + " forbidden");

    // An ended session is told apart from a missing right: even the operator now gets
    // `credentialRejected`, with no code after the space.
    fake.revokeSessions();
    EXPECT_EQ(refusal(send(*operatorClient, A::Status {}, operatorCharacter.id)),
        std::string(ServiceProfileError::text(ServiceProfileError::Case::credentialRejected)) + " ");
}

TEST_F(AdminClientEndToEndTest, AGrantIsConfirmedOnlyAfterItWasGiven)
{
    // One request is sent three times. The flag beside it asks for a confirmation when true, so
    // the order is a confirmation that comes too early, the grant, and the confirmation that then
    // succeeds.
    const auto request = nextCatch(operation('4'));
    EXPECT_EQ(refusal(send(*operatorClient, A::Native { request, true }, operatorCharacter.id)),
        std::string(ServiceProfileError::text(ServiceProfileError::Case::server)) + " not_authorized");
    const auto granted
        = asOperator<prylservices::ServiceAdminNativeAuthorization>(A::Native { request, false });
    // Checked as a lower bound, because time runs on between the grant and this line.
    EXPECT_GT(granted.remainingSeconds(), 290);
    const auto confirmed
        = asOperator<prylservices::ServiceAdminNativeAuthorization>(A::Native { request, true });
    // The confirmation has an audit entry of its own, numbered after the one of the grant.
    EXPECT_GT(confirmed.auditID, granted.auditID);
}

// Follows one gift through its life: the operator creates it, the player's poll finds it, a claim
// uses it up, and a second claim is refused.
TEST_F(AdminClientEndToEndTest, AGiftReachesItsPlayerOnce)
{
    const auto created = asOperator<prylservices::ServiceEncounterGiftReply>(
        A::GiftCreate { operation('5'), playerCharacter.id });
    ASSERT_TRUE(created.gift);
    // The operator created the gift but is not its receiver, so its own poll finds nothing.
    EXPECT_FALSE(asOperator<prylservices::ServiceEncounterGiftReply>(A::GiftPoll {}).gift);
    const auto polled = asPlayer<prylservices::ServiceEncounterGiftReply>(A::GiftPoll {});
    ASSERT_TRUE(polled.gift);
    EXPECT_EQ(polled.gift->id, created.gift->id);

    // The entropy comes from the gift and goes into both the digest and the request. The other
    // encounter values, 0, 0 and true, are also the same in both, so the digest describes the very
    // encounter that is requested.
    const auto entropy = polled.gift->personalityEntropy;
    const auto digest = prylruntime::NextWildEncounterRequest(0, 0, true, entropy).authorizationDigest();
    const ServiceAdminNativeRequest shiny { operation('6'),
        ServiceAdminNativeRequest::Purpose::nextWildEncounter, playerCharacter.rom, 3, digest, {}, {}, 0, 0,
        true, entropy };
    const auto claimed = asPlayer<prylservices::ServiceAdminNativeAuthorization>(
        A::GiftNative { polled.gift->id, shiny, false });
    EXPECT_EQ(claimed.giftID, polled.gift->id);
    EXPECT_FALSE(asPlayer<prylservices::ServiceEncounterGiftReply>(A::GiftPoll {}).gift);
    // With a new operation id this is no retry of the first claim, so the refusal comes from the
    // gift having been claimed.
    auto another = shiny;
    another.operation = operation('7');
    EXPECT_EQ(
        refusal(send(*playerClient, A::GiftNative { polled.gift->id, another, false }, playerCharacter.id)),
        std::string(ServiceProfileError::text(ServiceProfileError::Case::server)) + " gift_claimed");
}

TEST_F(AdminClientEndToEndTest, OneRequestAtATime)
{
    std::vector<std::string> outcomes;
    const auto collect = [&](ServiceAdminResult result) { outcomes.push_back(refusal(result)); };
    operatorClient->start(A { operatorCharacter.id, A::Status {} }, collect);
    operatorClient->start(A { operatorCharacter.id, A::GiftPoll {} }, collect);
    // The second request is turned down inside `start`, before the event loop is waited on, so its
    // outcome is the first to be collected although it was started last.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], std::string(ServiceProfileError::text(ServiceProfileError::Case::busy)) + " ");
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.size() == 2; }, answerDeadline));
    EXPECT_EQ(outcomes[1], "a reply");
    // The busy state ends with the answer: a further request on the same client goes through.
    EXPECT_TRUE(
        asOperator<prylservices::ServiceEncounterGiftReply>(A::GiftPoll {}).state == "encounter_gift");
}

// The operator service's state is kept by the fake's store with the rest.
class AdminServiceRestartTest : public ProfileClientTest {
protected:
    // Each call opens the same database file and uses the same certificate, so a service started
    // after another has ended finds the state it left.
    std::unique_ptr<FakeProfileService> startService()
    {
        return std::make_unique<FakeProfileService>(
            std::make_unique<FakeServiceStore>(folder.filePath("service.sqlite")), certificate);
    }

    // `kind` asked of `service` as `character`, by the holder of `profiles`' login session.
    ServiceAdminResult ask(FakeProfileService& service, prylservices::ServiceProfileClient& profiles,
        const prylservices::ServiceGameProfile& character, A::Kind kind)
    {
        // A client is made for each request because the server profile belongs to the service
        // asked, and that service may be a new one after a restart.
        auto client = prylservices::ServiceAdminClient::create(service.serverProfile(), http, clock);
        client->setSession(profiles.session());
        client->setActive(true);
        std::optional<ServiceAdminResult> result;
        client->start(
            A { character.id, std::move(kind) }, [&](ServiceAdminResult outcome) { result = outcome; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, answerDeadline));
        client->shutdown();
        return result.value_or(ServiceProfileError(ServiceProfileError::Case::timedOut));
    }

    // Held by the fixture, so the folder and certificate outlast the services, which the tests
    // create as local variables.
    QTemporaryDir folder;
    networktest::TestCertificate certificate = networktest::TestCertificate::generate();
};

TEST_F(AdminServiceRestartTest, OperatorsRestrictionsAndTheAuditLogOutliveTheService)
{
    ASSERT_TRUE(folder.isValid());
    auto fake = startService();
    auto profiles = signedIn(fake->serverProfile(), "olga_op");
    const auto character = create(*profiles, "olga");
    fake->admin().grantOperator(profiles->session()->account);
    // The lambda hides the fixture's method of the same name, so the call inside needs `this->`.
    const auto ask = [&](FakeProfileService& service, A::Kind kind) {
        return this->ask(service, *profiles, character, std::move(kind));
    };
    // The operator mutes its own character, so one character is both actor and target and the
    // roster below has a single row.
    ask(*fake, A::Moderate { A::Moderation::mute, operation('8'), A::Scope::profile, character.id, "test" });

    // The old service must be gone before the new one opens the file; the assignment alone would
    // build the new one first and have both open at once.
    fake.reset();
    fake = startService();

    // The session from before the restart is used again without signing in, so this also needs the
    // login and the operator role to have been kept.
    const auto roster = std::get<prylservices::ServiceAdminRoster>(
        std::get<prylservices::ServiceAdminReply>(ask(*fake, A::Roster { std::nullopt, 10 })));
    ASSERT_EQ(roster.players.size(), 1u);
    EXPECT_TRUE(roster.players[0].muted);
    EXPECT_EQ(roster.players[0].role, "admin");
    const auto audit = std::get<prylservices::ServiceAdminAudit>(
        std::get<prylservices::ServiceAdminReply>(ask(*fake, A::Audit { std::nullopt, 10 })));
    ASSERT_EQ(audit.events.size(), 1u);
    EXPECT_EQ(audit.events[0].action, "mute");
}

// An announcement the store could not keep is undone before any player reads it; the next one, kept, is
// the first the players read.
TEST_F(AdminServiceRestartTest, AnAnnouncementTheStoreRefusedReachesNoPlayer)
{
    ASSERT_TRUE(folder.isValid());
    auto store = std::make_unique<FakeServiceStore>(folder.filePath("service.sqlite"));
    // The store is moved into the service, so this pointer is the test's way to reach it and is
    // valid as long as `fake` lives.
    auto* disk = store.get();
    FakeProfileService fake(std::move(store), certificate);
    auto operatorProfiles = signedIn(fake.serverProfile(), "olga_op");
    const auto olga = create(*operatorProfiles, "olga");
    fake.admin().grantOperator(operatorProfiles->session()->account);
    auto playerProfiles = signedIn(fake.serverProfile(), "pete_pl");
    const auto pete = create(*playerProfiles, "pete");
    const auto joined = expect<prylservices::ServiceProfileReply::Joined>(
        *playerProfiles, prylservices::ServiceProfileAction::Join { pete.id, {} });
    // The player enters a presence room with the credential from its join, because the
    // announcements are read there as chat lines.
    auto credential
        = prylservices::ServiceAccount::create(std::make_shared<doubles::ScriptedCredentialStorage>());
    testsupport::runTask(credential->restore());
    testsupport::runTask(credential->apply(joined.join.provisioning(fake.serverProfile())));
    auto room = prylservices::ServicePresenceController::create(
        credential, { pete.rom }, prylpresence::tlsPresenceSessionFactory("Player", { pete.rom }));
    room->setActive(true);
    room->setGame(pete.rom, 1);
    // Without this wait, a missing line could merely mean that the player was not yet in the room
    // when the announcement was made.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.presence().inRoom(pete.id); }, answerDeadline));

    // The disk is full for the first announcement only. The two announcements have different ids,
    // so the second is a new operation and no retry.
    disk->simulateFullDisk(true);
    const auto refused
        = ask(fake, *operatorProfiles, olga, A::Announce { operation('a'), "The service stops soon.", 600 });
    ASSERT_TRUE(std::holds_alternative<ServiceProfileError>(refused));
    EXPECT_EQ(std::get<ServiceProfileError>(refused).code(), "unavailable");
    disk->simulateFullDisk(false);
    const auto kept
        = ask(fake, *operatorProfiles, olga, A::Announce { operation('b'), "Welcome back.", std::nullopt });
    ASSERT_TRUE(std::holds_alternative<prylservices::ServiceAdminReply>(kept));

    // The rooms send in order: a line of the refused one would come before the kept one's.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The message's `system` field carries the operation id of its announcement, which
            // tells the kept one from the refused one.
            const auto entries = room->chatSnapshot().entries;
            return !entries.empty() && entries.back().message.system == operation('b');
        },
        answerDeadline));
    const auto entries = room->chatSnapshot().entries;
    ASSERT_EQ(entries.size(), 1u) << entries.front().message.text;
    EXPECT_EQ(entries[0].message.text, "Welcome back.");
    // The player's room is closed before the service it is connected to is destroyed at the end of
    // the test.
    room->shutdown();
}

} // namespace adminendtoend
} // namespace fakeservice
