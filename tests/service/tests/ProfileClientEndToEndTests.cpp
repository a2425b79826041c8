/*
 * Takes the profile client through accounts, characters, joins, friends, messages and boards
 * against the fake service over a real TLS connection. Requests go out as typed actions whose
 * reply or error the fixture's helpers unwrap, while some tests post raw bodies to send what the
 * client would not. State lives in the fake and lasts through a test, so later expectations depend
 * on the calls before them. The fake also lets a test move a character, revoke sessions, set
 * lifetimes and read the requests it received.
 */
#include "ProfileClientFixture.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/ServicePolicyReview.hpp"
#include "PrylServices/ServiceProfileClient.hpp"
#include "PrylServices/ServiceProfileReply.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace fakeservice {
namespace {

using namespace prylservices;
using A = ServiceProfileAction;
using Case = ServiceProfileError::Case;

TEST_F(ProfileClientEndToEndTest, AccountCharactersAndJoin)
{
    auto client = signedIn("ash_k");
    auto red = create(*client, "red");
    auto misty = create(*client, "misty", ServiceGameRegion::johtoRedux, true);
    EXPECT_TRUE(misty.nuzlocke());

    auto profiles = expect<ServiceProfileReply::Profiles>(*client, A::Profiles {}).profiles;
    EXPECT_EQ(profiles.size(), 2u);

    auto join = expect<ServiceProfileReply::Joined>(*client, A::Join { red.id, std::nullopt }).join;
    auto provisioning = join.provisioning(fake.serverProfile());
    EXPECT_EQ(provisioning.profile.playerID, red.id);

    // A nuzlocke character joins only under the modes of its cartridge.
    EXPECT_EQ(expectError(*client, A::Join { misty.id, std::nullopt }).kind(), Case::invalidResponse);
    expect<ServiceProfileReply::Joined>(*client, A::Join { misty.id, "nuzlocke-replacement-v1" });

    // Names are compared without regard to case and across regions: "RED" in Hoenn clashes with
    // the "red" made above, even for the same account.
    EXPECT_EQ(expectError(*client, A::CreateProfile { "RED", ServiceGameRegion::hoenn, false }).code(),
        "name_unavailable");
    auto deleted = expect<ServiceProfileReply::ProfileDeleted>(*client, A::DeleteProfile { red.id, "red" });
    EXPECT_EQ(deleted.username, "red");
    // Misty is the one character left of the two.
    EXPECT_EQ(expect<ServiceProfileReply::Profiles>(*client, A::Profiles {}).profiles.size(), 1u);
}

// A deleted character's user name stays reserved for its account, as the deletion tells the player: another
// account is refused it in any case, and its own account may give it to a new character.
TEST_F(ProfileClientEndToEndTest, ADeletedCharactersUsernameStaysReservedForItsAccount)
{
    auto ash = signedIn("ash_k");
    auto gary = signedIn("gary_o");
    const auto red = create(*ash, "red");
    expect<ServiceProfileReply::ProfileDeleted>(*ash, A::DeleteProfile { red.id, "red" });
    for (const char* name : { "red", "Red" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(expectError(*gary, A::CreateProfile { name, ServiceGameRegion::hoenn, false }).code(),
            "name_unavailable");
    }
    // The new character takes the spelling it was given, not that of the deleted one.
    EXPECT_EQ(create(*ash, "Red").username, "Red");
}

// A desktop sign-in stays for weeks and a join for as long as its sign-in, unless the fake is told to make
// them short, as tests of a lapsing credential do.
TEST_F(ProfileClientEndToEndTest, SignInsAndJoinsLastAsLongAsTheFakeIsTold)
{
    // One case: the lifetimes to set, the session's first and then the join's, and the seconds
    // each should then last. Without a set value the fake keeps its defaults; without a join value
    // the join lasts as long as the session.
    struct Lifetimes {
        std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>> set;
        std::int64_t session;
        std::int64_t join;
    };
    // The default case has to come first, because lifetimes set on the fake stay set for the cases
    // after it. The last case asks for a join of 40 seconds under a session of 30 and gets 30, as
    // a join doesn't outlast its sign-in.
    const Lifetimes cases[] { { std::nullopt, FakeProfileService::defaultSessionLifetime,
                                  FakeProfileService::defaultSessionLifetime },
        { std::pair { 300, std::nullopt }, 300, 300 }, { std::pair { 300, 40 }, 300, 40 },
        { std::pair { 30, 40 }, 30, 30 } };
    // Gives each case a login of its own, as they all share one fake.
    int account = 0;
    for (const auto& lifetimes : cases) {
        SCOPED_TRACE(lifetimes.session);
        if (lifetimes.set)
            fake.setLifetimes(lifetimes.set->first, lifetimes.set->second);
        const auto login = "lifetime" + std::to_string(++account);
        auto client = makeClient(fake.serverProfile());
        // The service stamps the expiry somewhere between the two clock readings, so it must lie
        // between the earlier and the later reading plus the lifetime. An exact comparison would
        // fail whenever a second passes during the request.
        const auto before = std::time(nullptr);
        const auto session = expect<ServiceLoginSession>(
            *client, A::Signup { login, "a long password", std::nullopt, std::nullopt });
        const auto after = std::time(nullptr);
        EXPECT_GE(session.expiresAt, before + lifetimes.session);
        EXPECT_LE(session.expiresAt, after + lifetimes.session);
        // The join is measured on a second account, whose login gets an "x" because the plain one
        // was just signed up.
        client = signedIn(login + "x");
        const auto character = create(*client, login);
        const auto joinedAt = std::time(nullptr);
        const auto join
            = expect<ServiceProfileReply::Joined>(*client, A::Join { character.id, std::nullopt }).join;
        // A join bounded by its sign-in counts from when that began, which is before the clock
        // reading above. If the sign-in of 30 seconds is 2 seconds old, the join ends 28 seconds
        // from now, so 5 seconds of slack are allowed.
        EXPECT_GE(join.expiresAt, joinedAt + lifetimes.join - 5);
        EXPECT_LE(join.expiresAt, std::time(nullptr) + lifetimes.join);
    }
}

TEST_F(ProfileClientEndToEndTest, SendsTheSharedHeadersAndTheBearerOnlyWhereNeeded)
{
    auto client = signedIn("brock");
    const auto& requests = fake.requests();
    // Signing in takes three requests, and the list is checked for that size before it is indexed.
    // The first two go out without a credential; the third carries the session's token.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/quor/v3/account");
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("X-Quor-Regions"), "replacement-v1");
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_FALSE(requests[1].header("Authorization"));
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer " + client->session()->token);
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// One test below leaves these out one at a time, so the list should hold just what the service
// insists on: an optional header here would fail it.
const Headers sharedHeaders { { "Content-Type", "application/json" }, { "Accept", "application/json" },
    { "Accept-Encoding", "identity" }, { "X-Quor-Regions", "replacement-v1" } };

// The status the service answers a request of its own making with.
std::optional<int> postStatus(const ServiceProfile& server, prylnetwork::URLSessionHTTPClient& http,
    const char* path, const Headers& headers, const std::string& body)
{
    auto endpoint = server.endpoint();
    prylnetwork::HTTPRequest request;
    request.url = endpoint.url();
    request.url.setPath(QString::fromLatin1(path));
    request.method = "POST";
    request.headers = headers;
    request.body.assign(body.begin(), body.end());
    // Stays empty if the request ends without a response, which then compares unequal to any
    // expected status.
    std::optional<int> status;
    bool completed = false;
    auto token = http.start(request, endpoint.tls(), [&](const prylnetwork::HTTPEvent& event) {
        if (const auto* response = std::get_if<prylnetwork::HTTPEvent::Response>(&event.value))
            status = response->head.status();
        completed = completed || std::holds_alternative<prylnetwork::HTTPEvent::Completed>(event.value);
    });
    // The callback writes to this function's local variables, so the function waits for the
    // completion before it returns. The status arrives in an earlier event and is not by itself
    // the end of the request.
    EXPECT_TRUE(testsupport::waitUntil([&] { return completed; }));
    return status;
}

// The service refuses a request that lacks any of the headers the client always sends.
TEST_F(ProfileClientEndToEndTest, TheServiceInsistsOnTheSharedHeaders)
{
    // The loop goes one past the last index. With four headers, rounds 0 to 3 each leave one out
    // and expect 400; round 4 leaves none out and expects 200, which shows that the body is good
    // and the missing header caused the refusals.
    for (std::size_t left = 0; left <= sharedHeaders.size(); ++left) {
        Headers headers;
        for (std::size_t index = 0; index < sharedHeaders.size(); ++index) {
            if (index != left)
                headers.push_back(sharedHeaders[index]);
        }
        auto missing = left < sharedHeaders.size() ? sharedHeaders[left].first : std::string("nothing");
        EXPECT_EQ(postStatus(fake.serverProfile(), *http, "/quor/v3/account", headers,
                      R"({"action":"capabilities"})"),
            left < sharedHeaders.size() ? 400 : 200)
            << "missing " << missing;
    }
}

// A number that is no integer of its field is a malformed request, never a crash of the service.
TEST_F(ProfileClientEndToEndTest, TheServiceRefusesANumberThatIsNoInteger)
{
    auto client = signedIn("erika");
    Headers headers = sharedHeaders;
    headers.emplace_back("Authorization", "Bearer " + client->session()->token);
    // The first body is the good one the others vary by a single field, so a 400 comes from that
    // field. 1e20 is beyond a 64-bit integer, 1.5 has a fraction, and 1.0 is refused for being
    // written as a floating-point number though its value is whole.
    const std::pair<std::string, int> bodies[] = {
        { R"({"v":1,"limit":10,"offset":0})", 200 },
        { R"({"v":1,"limit":1e20,"offset":0})", 400 },
        { R"({"v":1,"limit":10,"offset":1.5})", 400 },
        { R"({"v":1.0,"limit":10,"offset":0})", 400 },
    };
    for (const auto& [body, status] : bodies)
        EXPECT_EQ(postStatus(fake.serverProfile(), *http, "/quor/v3/rankings", headers, body), status)
            << body;
}

TEST_F(ProfileClientEndToEndTest, FriendsAndPrivateMessages)
{
    auto ash = signedIn("ash_k");
    auto gary = signedIn("gary_o");
    auto red = create(*ash, "red");
    auto blue = create(*gary, "blue");

    auto outgoing = expect<ServiceFriendsSnapshot>(*ash, A::FriendRequest { red.id, "blue" });
    ASSERT_EQ(outgoing.outgoing.size(), 1u);
    // The accepting character comes first and the one who asked second, the reverse of who sent
    // the request.
    auto accepted = expect<ServiceFriendsSnapshot>(*gary, A::FriendAccept { blue.id, red.id });
    ASSERT_EQ(accepted.friends.size(), 1u);
    EXPECT_EQ(accepted.friends[0].username, "red");

    expect<ServiceDirectMessages>(*ash, A::DirectMessage { red.id, blue.id, "smell ya later", "n-1" });
    auto seen = expect<ServiceDirectMessages>(*gary, A::DirectMessages { blue.id, red.id });
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0].text, "smell ya later");
    // The nonce belongs to the sender's request, so the receiver's copy of the message comes
    // without it.
    EXPECT_FALSE(seen.messages[0].nonce);

    // Marks the character online directly in the fake, with no game connected.
    fake.setOnline(red.id, true);
    auto community = expect<ServiceCommunitySnapshot>(*gary, A::Community {});
    EXPECT_EQ(community.online.total, 1);
    ASSERT_EQ(community.online.players.size(), 1u);
    EXPECT_EQ(community.online.players[0].username, "red");
}

TEST_F(ProfileClientEndToEndTest, ADeletedCharacterLeavesNoFriendOrRequestBehind)
{
    auto ash = signedIn("ash_k");
    auto gary = signedIn("gary_o");
    auto red = create(*ash, "red");
    auto green = create(*ash, "green");
    auto blue = create(*gary, "blue");
    // Blue is left with one friend, red, and one request still waiting with green, so the deletion
    // has both kinds of tie to clear.
    expect<ServiceFriendsSnapshot>(*ash, A::FriendRequest { red.id, "blue" });
    expect<ServiceFriendsSnapshot>(*gary, A::FriendAccept { blue.id, red.id });
    expect<ServiceFriendsSnapshot>(*gary, A::FriendRequest { blue.id, "green" });

    expect<ServiceProfileReply::ProfileDeleted>(*gary, A::DeleteProfile { blue.id, "blue" });
    // Both remaining characters are checked on all three lists, as red would keep a friend and
    // green an incoming request if the deletion cleared just blue's side.
    for (const auto& character : { red, green }) {
        SCOPED_TRACE(character.username);
        const auto friends = expect<ServiceFriendsSnapshot>(*ash, A::Friends { character.id });
        EXPECT_TRUE(friends.friends.empty());
        EXPECT_TRUE(friends.incoming.empty());
        EXPECT_TRUE(friends.outgoing.empty());
    }
}

TEST_F(ProfileClientEndToEndTest, CapabilitiesAndBoards)
{
    auto client = signedIn("sabrina");
    auto security = expect<ServiceAccountSecurity>(*client, A::SecurityStatus {});
    // A new account has accepted the policies but still needs an email address before it can join.
    EXPECT_TRUE(security.requiresEmailBeforeJoining());
    EXPECT_TRUE(
        security.hasAcceptedPolicies(expect<ServiceAccountCapabilities>(*client, A::Capabilities {})));
    expect<ServiceProfileReply::VerificationRequested>(
        *client, A::RequestEmailVerification { "a long password", "sabrina@example.org" });
    // Asking for the verification is enough for the fake to lift the requirement; no code is
    // confirmed in between.
    EXPECT_FALSE(expect<ServiceAccountSecurity>(*client, A::SecurityStatus {}).requiresEmailBeforeJoining());

    EXPECT_FALSE(expect<ServiceFerryCapabilities>(*client, A::FerryCapabilities {}).permitsNewTravel());
    EXPECT_EQ(expect<ServiceTradeCapabilities>(*client, A::TradeCapabilities {}).evolutionPolicy,
        "gen3-trade-evolution-v1");
    EXPECT_TRUE(
        expect<ServiceNuzlockeLeaderboard>(*client, A::NuzlockeLeaderboard { 10, 0 }).players.empty());
    auto rankings = expect<ServiceBattleRankings>(
        *client, A::BattleRankings { ServiceGameRegion::hoenn, 50, 0, std::nullopt });
    EXPECT_EQ(rankings.region, "hoenn");
    expect<ServiceProfileReply::LoggedOut>(*client, A::Logout {});
    // The same client is used after logging out, and its request is refused for want of a good
    // credential.
    EXPECT_EQ(expectError(*client, A::Profiles {}).kind(), Case::credentialRejected);
}

TEST_F(ProfileClientEndToEndTest, RefusalsBecomeTheirErrors)
{
    auto client = signedIn("erika");
    auto red = create(*client, "red");
    fake.moveCharacter(red.id, "johto-redux");
    auto moved = expectError(*client, A::Profile { red.id });
    // The details of a move are read below, so any other kind of error must end the test here.
    ASSERT_EQ(moved.kind(), Case::moved);
    EXPECT_EQ(regionTitle(moved.move()), "Johto");
    EXPECT_EQ(moved.move().username, "red");

    // A separate client makes the failed login, so the first client keeps its session for the
    // check that follows.
    auto stranger = makeClient(fake.serverProfile());
    EXPECT_EQ(expectError(*stranger, A::Login { "erika", "wrong password" }).code(), "invalid_password");

    fake.revokeSessions();
    // The client still holds its token; it is the service that no longer accepts it.
    EXPECT_EQ(expectError(*client, A::Profiles {}).kind(), Case::credentialRejected);
}

TEST_F(ProfileClientEndToEndTest, AServerWithAnotherKeyIsRefused)
{
    auto server = fake.serverProfile();
    // Replaces the key hash the client expects of the server, while the address stays that of the
    // running fake.
    server.spkiSHA256 = { std::string(64, '0') };
    auto client = makeClient(server);
    EXPECT_EQ(expectError(*client, A::Capabilities {}).kind(), Case::network);
    // The connection is given up before a request is sent, so the fake has recorded none and no
    // credential could have reached it.
    EXPECT_TRUE(fake.requests().empty());
}

} // namespace
} // namespace fakeservice
