/*
 * Runs account sign-in, sign-up, policy acceptance and recovery e-mail through the lobby model,
 * with a fake service and a test keychain behind it. Each test goes online first, and those that
 * need an existing account then sign one up. An operation is run to its end and the player-facing
 * state (message text, login, profiles) is compared with the keychain record or the requests the
 * fake logged. A request count taken before a call and unchanged after it shows that a refusal was
 * made locally.
 */
#include "LobbyFixture.hpp"

#include "QuorHost/lobby/AccountNameCheck.hpp"
#include "QuorHost/lobby/StoredLogin.hpp"

namespace quorhost::testing {
namespace {

TEST_F(LobbyTest, CreatingAnAccountSignsInStoresTheSignInAndLoadsTheCharacters)
{
    startOnline();
    run(lobby().authenticate("trainer", "a long password!", true, false, "someone@example.com"));
    ASSERT_TRUE(lobby().login()) << lobby().message();
    EXPECT_EQ(lobby().login()->login, "trainer");
    EXPECT_EQ(lobby().message(), "");
    // The client keeps a session of its own, which has to match the login the model shows.
    EXPECT_EQ(lobby().client()->session(), lobby().login());

    // The keychain holds an encoded record, so it is decoded before comparing. It ties the login
    // to the server it belongs to, and both parts are checked.
    auto stored = keychain(StoredLogin::keychainAccount)->record;
    ASSERT_TRUE(stored);
    auto record = StoredLogin::decode(*stored);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->login, *lobby().login());
    EXPECT_EQ(record->server, *lobby().server());

    // The capabilities do not require an e-mail, so none was sent; the list and security state followed.
    auto actions = accountActions();
    // Comparing the whole vector fixes the order as well as the set, so an extra, missing or
    // reordered account request fails here.
    EXPECT_EQ(
        actions, (std::vector<std::string> { "capabilities", "signup", "profiles", "security_status" }));
    // Index 1 is the signup only as long as the capabilities lookup is the single request before
    // it.
    auto signup = nlohmann::json::parse(fake.requests()[1].body);
    EXPECT_FALSE(signup.contains("email"));
    EXPECT_FALSE(signup.contains("legacy_token"));
    EXPECT_TRUE(lobby().accountSecurity());
    EXPECT_TRUE(lobby().policyAcceptancePending());

    // A later start-up restores the same sign-in.
    QuorProfileLobbyModel restarted(environment);
    run(restarted.start(false));
    EXPECT_EQ(restarted.login(), lobby().login());
}

TEST_F(LobbyTest, SigningInLoadsTheAccountsCharacters)
{
    startOnline();
    signUp("trainer");
    acceptPolicies();
    importSoulSilver();
    createOnService("Red");
    createOnService("Gold", prylservices::ServiceGameRegion::johto);

    QuorProfileLobbyModel other(environment);
    run(other.start(true));
    monitor->report(platform::NetworkPathStatus::satisfied);
    // Signing in waits until the model is both online and idle, so it does not overlap with work
    // begun by the start or the network report.
    ASSERT_TRUE(testsupport::waitUntil([&] { return other.online() && !other.busy(); }));
    run(other.authenticate("trainer", "a long password!", false, false, ""));
    std::vector<std::string> names;
    for (const auto& profile : other.profiles())
        names.push_back(profile.username);
    // Sorting keeps the check independent of list order: Red was created first, yet Gold is
    // expected first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "Gold", "Red" }));
}

TEST_F(LobbyTest, RefusedSignInsShowTheirTextAndChangeNothing)
{
    startOnline();
    signUp("trainer");
    // Login and stored record are captured before the refusals, so the loop can show that a failed
    // attempt leaves the existing sign-in intact in both places.
    auto signedIn = lobby().login();
    auto stored = keychain(StoredLogin::keychainAccount)->record;

    struct Case {
        std::string name;
        std::string login;
        bool create;
        std::string text;
    };
    const std::vector<Case> cases {
        { "wrong password", "trainer", false,
            "Check your username and password. Passwords need at least 12 characters." },
        { "login taken", "trainer", true, "That username is already in use. Choose another username." },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // This password has 16 characters, above the minimum of 12 named in the text, so the first
        // case is refused for a mismatch and not for length.
        run(lobby().authenticate(entry.login, "not the password", entry.create, false, ""));
        EXPECT_EQ(lobby().message(), entry.text);
        EXPECT_EQ(lobby().login(), signedIn);
        EXPECT_EQ(keychain(StoredLogin::keychainAccount)->record, stored);
    }

    // Legacy proof for a server whose legacy credential has no token is never sent.
    auto before = fake.requests().size();
    // The fourth argument, true only in this call, selects legacy proof. The message is the same
    // as for an expired session, so the request count is what tells the two apart.
    run(lobby().authenticate("newcomer", "a long password!", true, true, ""));
    EXPECT_EQ(lobby().message(), "Your login was not accepted or has expired. Please sign in again.");
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(LobbyTest, ANameTheServiceCouldNotGiveBackIsRefusedBeforeSendingWithTheRuleItBreaks)
{
    startOnline();
    const std::string rules = "Use 3–24 letters, numbers, underscores, dots or hyphens. Start with a letter, "
                              "number or underscore.";
    struct Case {
        std::string login;
        bool create;
        std::string problem;
    };
    // Lengths sit one step outside the limits: 2 characters against a minimum of 3, and 25 against
    // a maximum of 24. The “é” case needs the whole character quoted, although it takes several
    // bytes in UTF-8. Cases with create set to false show that the rules also hold for signing in.
    const std::vector<Case> cases {
        { "<trainer>", true, "Usernames cannot contain “<”." },
        { "ash>", false, "Usernames cannot contain “>”." },
        { "Pokémon", true, "Usernames cannot contain “é”." },
        { "red blue", true, "Usernames cannot contain spaces." },
        { "ab", true, "Usernames need at least 3 characters." },
        { std::string(25, 'a'), true, "Usernames can have at most 24 characters." },
        { ".trainer", true, "Usernames cannot start with “.”." },
        { "-trainer", false, "Usernames cannot start with “-”." },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.login);
        const auto sent = fake.requests().size();
        run(lobby().authenticate(entry.login, "a long password!", entry.create, false, ""));
        // The specific problem comes first, then one space and the general rules: "ab" gives
        // "Usernames need at least 3 characters. Use 3–24 letters, ...".
        EXPECT_EQ(lobby().message(), entry.problem + " " + rules);
        EXPECT_EQ(fake.requests().size(), sent) << "nothing is sent";
        EXPECT_FALSE(lobby().login());
        // An early refusal must also leave the busy state, or the lobby would stay blocked without
        // a request in flight.
        EXPECT_FALSE(lobby().busy());
    }

    // Every name the client accepts back passes; the longest allowed one signs up.
    for (const std::string& name :
        std::vector<std::string> { "trainer", "_under", "a.b-c_9", std::string(24, 'z') })
        EXPECT_EQ(accountNameProblem(name), std::nullopt) << name;
    run(lobby().authenticate(std::string(24, 'z'), "a long password!", true, false, ""));
    EXPECT_TRUE(lobby().login()) << lobby().message();
}

TEST_F(LobbyTest, AKeychainFailureKeepsThePlayerSignedOut)
{
    startOnline();
    keychain(StoredLogin::keychainAccount)->failingTurns = { 1 };
    run(lobby().authenticate("trainer", "a long password!", true, false, ""));
    // A sign-in that the keychain fails on is not kept in memory either, so the lobby never shows
    // a login that it could not store.
    EXPECT_FALSE(lobby().login());
    EXPECT_EQ(lobby().message(),
        "The credential could not be read or written in the keychain; check that it is unlocked.");
}

TEST_F(LobbyTest, ARejectedSessionSignsOutAndClearsTheStoredSignIn)
{
    startOnline();
    signUp("trainer");
    // Without a record present here, the later check that it was cleared would pass for nothing.
    ASSERT_TRUE(keychain(StoredLogin::keychainAccount)->record);
    auto social = lobby().socialRevision();
    // Only the service side changes; the lobby still holds its login until the refresh below is
    // rejected.
    fake.revokeSessions();

    run(lobby().refreshAccountAvailability());
    EXPECT_EQ(lobby().message(), "Your login was not accepted or has expired. Please sign in again.");
    EXPECT_FALSE(lobby().login());
    EXPECT_TRUE(lobby().profiles().empty());
    EXPECT_FALSE(lobby().accountSecurity());
    EXPECT_FALSE(keychain(StoredLogin::keychainAccount)->record);
    EXPECT_FALSE(lobby().client()->session());
    // Exactly one step is expected for the whole sign-out, not one for each piece of state
    // cleared.
    EXPECT_EQ(lobby().socialRevision(), social + 1);
}

TEST_F(LobbyTest, AWrongPasswordForTheRecoveryEmailKeepsTheAccountSignedIn)
{
    startOnline();
    signUp("trainer");
    fake.revokeSessions();
    // The fake answers a revoked session with 401; for the e-mail form that is the password's fault.
    run(lobby().requestRecoveryEmail("wrong password", "someone@example.com"));
    EXPECT_EQ(lobby().message(), "Check your current password, then try adding your recovery email again.");
    // The same revocation signs the player out when availability is refreshed; here the login has
    // to survive so the password can be entered again.
    EXPECT_TRUE(lobby().login());
}

TEST_F(LobbyTest, AcceptingThePoliciesAndAddingARecoveryEmail)
{
    startOnline();
    signUp("trainer");
    EXPECT_TRUE(lobby().accountRequirementsPending());
    acceptPolicies();
    EXPECT_EQ(lobby().securityMessage(), "Your policy acceptance has been saved.");
    EXPECT_FALSE(lobby().policyAcceptancePending());

    run(lobby().requestRecoveryEmail("a long password!", "someone@example.com"));
    EXPECT_EQ(lobby().message(), "");
    // One state at a time: verified, or waiting for the link with the way to check it.
    ASSERT_TRUE(lobby().accountSecurity());
    // Either state the fake reports is accepted, but the text must agree with it: empty once
    // verified, otherwise the instructions.
    EXPECT_EQ(lobby().securityMessage(),
        lobby().accountSecurity()->emailVerified
            ? ""
            : "Check your email for a verification link, then return here and choose Check Verification. "
              "Your characters and saves stay on this account.");
    EXPECT_FALSE(lobby().accountRequirementsPending());

    // A review of other versions than the current ones is refused before anything is sent.
    auto review = *lobby().policyReview();
    review.termsVersion = "terms-0";
    auto before = fake.requests().size();
    // Both agreements and the eligibility are given, which leaves the altered terms version as the
    // reason for refusal.
    run(lobby().acceptPolicies(true, true, prylservices::ServiceBetaEligibility::adult, review));
    EXPECT_EQ(lobby().message(),
        "The policies changed while you were reviewing them. Read the current versions and choose your "
        "agreement "
        "again.");
    EXPECT_EQ(fake.requests().size(), before);

    run(lobby().requestPasswordReset("trainer", "someone@example.com"));
    // The wording is conditional, so it does not reveal whether the account and address match.
    EXPECT_EQ(lobby().securityMessage(),
        "If the account has that verified email address, a password-reset link will arrive shortly. Check "
        "your "
        "inbox and spam folder.");
}

} // namespace
} // namespace quorhost::testing
