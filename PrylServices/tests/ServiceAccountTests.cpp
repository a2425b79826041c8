/*
 * Drives ServiceAccount through restoring, applying, clearing and disconnecting over a storage
 * double whose operations can be held back or made to fail by turn number. AccountFixture records
 * each callback with the state seen at that moment, so the tests can check order as well as
 * result. The recurring checks are the state, the credential revision, the token handed out and
 * the record left in storage. An account has to be restored before it accepts other operations,
 * and fixture.connect() does that and then applies a first token. Creating a second account over
 * the same storage plays the part of a later launch.
 */
#include "PrylServices/ServiceAccount.hpp"

#include "CredentialStorageDoubles.hpp"
#include "PrylServices/ServiceAccountError.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace prylservices {
namespace {

using doubles::ScriptedCredentialStorage;
using AccountState = ServiceAccount::State;
using testsupport::runTask;
using testsupport::waitUntil;
using AccountBytes = std::vector<std::uint8_t>;

// The two tokens differ so that a test can tell which credential survived.
const std::string firstToken = "first-token-0123456789";
const std::string secondToken = "second-token-0123456789";

// The prefix reappears in the presence and relay addresses checked further down.
ServiceProfile accountProfile(std::optional<std::string> pathPrefix = "/quor")
{
    return ServiceProfile::make("Tellurim", "https://play.example.org", "player-1",
        ServiceProfile::Trust::systemTrust, {}, "af_heart", std::move(pathPrefix));
}

AccountBytes recordBytes(const std::string& text)
{
    return AccountBytes(text.begin(), text.end());
}

// Builds the record by hand instead of through ServiceAccount, so restoring is tested against the
// stored format itself. No token means the member is absent, not null. The padding member is
// unknown to the account and serves only to make the record longer.
AccountBytes storedBytes(std::optional<std::string> token, std::string extra = {})
{
    nlohmann::json json { { "profile", accountProfile().toJson() } };
    if (token)
        json["token"] = *token;
    if (!extra.empty())
        json["padding"] = extra;
    return recordBytes(json.dump());
}

ServiceAccountError::Case accountFailure(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const ServiceAccountError& error) {
        return error.errorCase();
    }
    // Reached only when nothing was thrown. The busy below just satisfies the return type and
    // could equal the expected value, so it is this recorded failure that makes the test fail.
    ADD_FAILURE() << "the account operation did not fail";
    return ServiceAccountError::busy;
}

// An account over a scripted storage, counting its callbacks in order.
struct AccountFixture {
    // Must be declared before account, whose initializer uses it.
    std::shared_ptr<ScriptedCredentialStorage> storage = std::make_shared<ScriptedCredentialStorage>();
    std::shared_ptr<ServiceAccount> account = ServiceAccount::create(storage);
    std::vector<std::string> calls;

    // Both callbacks capture this, so a fixture must not be copied or moved once it is built.
    AccountFixture()
    {
        account->onSessionWillChange = [this] { calls.push_back("willChange"); };
        account->onChange = [this] { calls.push_back(std::string("change:") + stateName(account->state())); };
    }

    static const char* stateName(AccountState state)
    {
        switch (state) {
        case AccountState::loading:
            return "loading";
        case AccountState::disconnected:
            return "disconnected";
        case AccountState::connected:
            return "connected";
        case AccountState::needsCredential:
            return "needsCredential";
        case AccountState::updating:
            return "updating";
        }
        return "?";
    }

    // Uses up two storage turns, 0 for the load and 1 for the store, so the next operation is turn
    // 2 in the tests that make one fail. It leaves the revision at 1 and the list of calls empty.
    void connect(const std::string& token = firstToken)
    {
        runTask(account->restore());
        runTask(account->apply(ServiceProvisioning::make(accountProfile(), token)));
        calls.clear();
    }
};

struct RestoreCase {
    const char* name;
    std::optional<AccountBytes> stored;
    AccountState state;
    bool storageFailed;
};

TEST(ServiceAccountTests, RestoresTheStoredRecordOnceAndValidatesIt)
{
    auto atLimit = storedBytes(firstToken);
    // The padding member costs 13 characters besides its content: a comma, the quoted name, a
    // colon and two quotes. Filling the rest with x brings the record to exactly 16384 bytes.
    atLimit = storedBytes(
        firstToken, std::string(16384 - atLimit.size() - std::string(R"(,"padding":"")").size(), 'x'));
    ASSERT_EQ(atLimit.size(), 16384u);
    auto overLimit = atLimit;
    // A trailing space is still valid JSON, so the size alone can be the reason for refusing this
    // record.
    overLimit.push_back(' ');
    auto badProfile = nlohmann::json { { "profile", accountProfile().toJson() }, { "token", firstToken } };
    badProfile["profile"]["schemaVersion"] = 2;
    // A record that cannot be used ends as disconnected with storageFailed set, which separates it
    // from an empty storage. A missing token is no failure: the profile stays usable and the
    // account waits for a credential.
    const RestoreCase cases[] = {
        { "nothing stored", std::nullopt, AccountState::disconnected, false },
        { "with token", storedBytes(firstToken), AccountState::connected, false },
        { "without token", storedBytes(std::nullopt), AccountState::needsCredential, false },
        { "16,384 bytes", atLimit, AccountState::connected, false },
        { "16,385 bytes", overLimit, AccountState::disconnected, true },
        { "15-character token", storedBytes("abcdefghijklmno"), AccountState::disconnected, true },
        { "token with a space", storedBytes("abcdefgh ijklmnopq"), AccountState::disconnected, true },
        { "not JSON", recordBytes("{\"profile\":"), AccountState::disconnected, true },
        { "array", recordBytes("[]"), AccountState::disconnected, true },
        { "token not text",
            recordBytes(R"({"profile":)" + accountProfile().toJson().dump() + R"(,"token":5})"),
            AccountState::disconnected, true },
        { "invalid profile", recordBytes(badProfile.dump()), AccountState::disconnected, true },
    };
    for (const auto& entry : cases) {
        AccountFixture fixture;
        fixture.storage->record = entry.stored;
        runTask(fixture.account->restore());
        EXPECT_EQ(fixture.account->state(), entry.state) << entry.name;
        EXPECT_EQ(fixture.account->storageFailed(), entry.storageFailed) << entry.name;
        // Restoring makes a single callback, after the state is settled, and does not announce a
        // session change.
        EXPECT_EQ(fixture.calls,
            std::vector<std::string> { std::string("change:") + AccountFixture::stateName(entry.state) })
            << entry.name;
        // The revision counts changes made while running; a restored credential starts at 0.
        EXPECT_EQ(fixture.account->credentialRevision(), 0u) << entry.name;
        EXPECT_EQ(fixture.account->profile().has_value(), entry.state != AccountState::disconnected)
            << entry.name;
        // A second restore must not read the storage again, so the log still holds one entry.
        runTask(fixture.account->restore());
        EXPECT_EQ(fixture.storage->log.size(), 1u) << entry.name;
    }

    AccountFixture unreadable;
    unreadable.storage->record = storedBytes(firstToken);
    // Turn 0 is the load itself. A good record that cannot be read looks the same to the account
    // as a damaged one.
    unreadable.storage->failingTurns = { 0 };
    runTask(unreadable.account->restore());
    EXPECT_EQ(unreadable.account->state(), AccountState::disconnected);
    EXPECT_TRUE(unreadable.account->storageFailed());
    EXPECT_FALSE(unreadable.account->profile());
}

TEST(ServiceAccountTests, ApplyAndDisconnectAreRefusedWhileBusy)
{
    AccountFixture fixture;
    auto provisioning = ServiceProvisioning::make(accountProfile(), firstToken);
    // Nothing has been restored yet, and accepting a new credential now could conflict with the
    // record still to be loaded.
    EXPECT_EQ(accountFailure(fixture.account->apply(provisioning)), ServiceAccountError::busy);
    EXPECT_EQ(accountFailure(fixture.account->disconnect()), ServiceAccountError::busy);

    fixture.storage->hold();
    // A QCoro task starts running when it is called, so the load is already waiting before runTask
    // is used.
    auto restoring = fixture.account->restore();
    ASSERT_EQ(fixture.storage->waiting(), 1u);
    EXPECT_EQ(fixture.account->state(), AccountState::loading);
    EXPECT_EQ(accountFailure(fixture.account->apply(provisioning)), ServiceAccountError::busy);
    fixture.storage->release();
    runTask(std::move(restoring));

    auto applying = fixture.account->apply(provisioning);
    ASSERT_TRUE(waitUntil([&] { return fixture.storage->waiting() == 1; }));
    EXPECT_EQ(fixture.account->state(), AccountState::updating);
    // No token is handed out during the update, neither an old one nor the one being stored.
    EXPECT_EQ(fixture.account->token(ServiceAccount::credentialID), std::nullopt);
    EXPECT_EQ(accountFailure(fixture.account->apply(provisioning)), ServiceAccountError::busy);
    EXPECT_EQ(accountFailure(fixture.account->disconnect()), ServiceAccountError::busy);
    // The revision has already risen although the store has not finished.
    EXPECT_EQ(fixture.account->credentialRevision(), 1u);
    fixture.storage->release();
    runTask(std::move(applying));
    EXPECT_EQ(fixture.account->state(), AccountState::connected);
    // The refused calls never reached the storage.
    EXPECT_EQ(fixture.storage->log, (std::vector<std::string> { "load", "store" }));
}

TEST(ServiceAccountTests, ApplyChecksTheCredentialBeforeChangingAnything)
{
    AccountFixture fixture;
    runTask(fixture.account->restore());
    fixture.calls.clear();
    auto badProfile = accountProfile();
    badProfile.voice = "bad voice";
    // The provisioning is filled in directly rather than through make, so these refusals come from
    // apply itself.
    EXPECT_EQ(accountFailure(fixture.account->apply(ServiceProvisioning { badProfile, firstToken })),
        ServiceAccountError::invalidProfile);
    EXPECT_EQ(accountFailure(fixture.account->apply(ServiceProvisioning { accountProfile(), "short" })),
        ServiceAccountError::invalidCredential);
    // A refused credential leaves no trace: no callback, no new revision and no write.
    EXPECT_TRUE(fixture.calls.empty());
    EXPECT_EQ(fixture.account->credentialRevision(), 0u);
    EXPECT_EQ(fixture.storage->log, std::vector<std::string> { "load" });
}

TEST(ServiceAccountTests, AppliedCredentialIsStoredAndServedOnlyForTheDeviceCredential)
{
    AccountFixture fixture;
    runTask(fixture.account->restore());
    fixture.calls.clear();
    runTask(fixture.account->apply(ServiceProvisioning::make(accountProfile(), firstToken)));
    // The warning comes before the state changes, so a listener can still act on the old session.
    EXPECT_EQ(
        fixture.calls, (std::vector<std::string> { "willChange", "change:updating", "change:connected" }));
    EXPECT_EQ(fixture.account->credentialRevision(), 1u);
    EXPECT_EQ(fixture.account->token("quor-device"), firstToken);
    // The relay's identifier is not a credential identifier, so asking with it yields nothing.
    EXPECT_EQ(fixture.account->token("quor-relay"), std::nullopt);
    ASSERT_TRUE(fixture.storage->record);
    auto stored = ServiceAccount::Stored::decode(*fixture.storage->record);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (ServiceAccount::Stored { accountProfile(), firstToken }));

    // A later launch restores the same credential.
    auto relaunched = ServiceAccount::create(fixture.storage);
    runTask(relaunched->restore());
    EXPECT_EQ(relaunched->state(), AccountState::connected);
    EXPECT_EQ(relaunched->token("quor-device"), firstToken);
}

TEST(ServiceAccountTests, AFailedStoreKeepsTheEarlierCredential)
{
    AccountFixture fixture;
    fixture.connect();
    // Turn 2 is the second apply's store, after the load and the store made by connect().
    fixture.storage->failingTurns = { 2 };
    EXPECT_EQ(
        accountFailure(fixture.account->apply(ServiceProvisioning::make(accountProfile(), secondToken))),
        ServiceAccountError::storageUnavailable);
    EXPECT_EQ(fixture.account->state(), AccountState::connected);
    EXPECT_EQ(fixture.account->token("quor-device"), firstToken);
    // The revision is not taken back with the credential: it rose from 1 to 2 when the update
    // began and stays there, although the first token is in use again.
    EXPECT_EQ(fixture.account->credentialRevision(), 2u);
    EXPECT_TRUE(fixture.account->storageFailed());
    EXPECT_EQ(
        fixture.calls, (std::vector<std::string> { "willChange", "change:updating", "change:connected" }));

    runTask(fixture.account->apply(ServiceProvisioning::make(accountProfile(), secondToken)));
    // A later successful write clears the failure mark.
    EXPECT_FALSE(fixture.account->storageFailed());
    EXPECT_EQ(fixture.account->token("quor-device"), secondToken);
}

TEST(ServiceAccountTests, ClearingARejectedTokenKeepsTheProfileAndPersistsInTheBackground)
{
    AccountFixture fixture;
    fixture.connect(secondToken);
    // Both the credential identifier and the token have to match. A late rejection of an older
    // token therefore cannot remove a newer one, and the two calls here change nothing.
    fixture.account->clearToken("quor-device", firstToken);
    fixture.account->clearToken("quor-relay", secondToken);
    EXPECT_TRUE(fixture.calls.empty());
    EXPECT_EQ(fixture.account->state(), AccountState::connected);

    fixture.account->clearToken("quor-device", secondToken);
    // The token is gone as soon as clearToken returns; only the write to storage is left for
    // later.
    EXPECT_EQ(fixture.account->state(), AccountState::needsCredential);
    EXPECT_EQ(fixture.account->credentialRevision(), 2u);
    EXPECT_EQ(fixture.account->profile(), accountProfile());
    EXPECT_EQ(fixture.account->token("quor-device"), std::nullopt);
    EXPECT_EQ(fixture.calls, (std::vector<std::string> { "willChange", "change:needsCredential" }));
    // The third callback marks the end of the background write. The state does not change again,
    // so it repeats needsCredential.
    ASSERT_TRUE(waitUntil([&] { return fixture.calls.size() == 3; }));
    EXPECT_EQ(fixture.calls.back(), "change:needsCredential");
    EXPECT_EQ(ServiceAccount::Stored::decode(*fixture.storage->record),
        (ServiceAccount::Stored { accountProfile(), std::nullopt }));

    // A later launch knows the profile but has no token to hand out.
    auto relaunched = ServiceAccount::create(fixture.storage);
    runTask(relaunched->restore());
    EXPECT_EQ(relaunched->state(), AccountState::needsCredential);
    EXPECT_EQ(relaunched->token("quor-device"), std::nullopt);
}

TEST(ServiceAccountTests, WritesRunInOrderAndOnlyTheLatestReports)
{
    AccountFixture fixture;
    fixture.connect();
    // Clearing the log also restarts the turn count. The three stores below are turns 0, 1 and 2,
    // so only the last one fails.
    fixture.storage->log.clear();
    fixture.storage->hold();
    fixture.storage->failingTurns = { 2 };

    fixture.account->clearToken("quor-device", firstToken);
    ASSERT_TRUE(waitUntil([&] { return fixture.storage->waiting() == 1; }));
    // The account is not busy during a background write, so the apply is accepted, but its own
    // store has to queue behind the first. Otherwise the older record without a token could be
    // written last and win.
    auto applying = fixture.account->apply(ServiceProvisioning::make(accountProfile(), secondToken));
    ASSERT_EQ(fixture.storage->waiting(), 1u) << "the apply waits for the background write";
    fixture.storage->release();
    ASSERT_TRUE(waitUntil([&] { return fixture.storage->waiting() == 1; }));
    fixture.storage->release();
    runTask(std::move(applying));
    fixture.calls.clear();

    fixture.account->clearToken("quor-device", secondToken);
    ASSERT_TRUE(waitUntil([&] { return fixture.storage->waiting() == 1; }));
    EXPECT_EQ(fixture.storage->log, (std::vector<std::string> { "store", "store", "store" }));
    // While its write is held back, the clearing has reported only its immediate change; the
    // result follows after the release.
    EXPECT_EQ(fixture.calls, (std::vector<std::string> { "willChange", "change:needsCredential" }));
    fixture.storage->release();
    ASSERT_TRUE(waitUntil([&] { return fixture.calls.size() == 3; }));
    EXPECT_TRUE(fixture.account->storageFailed());
    // The failed write was meant to remove the token, so the storage still holds the second one
    // while the account in memory has none.
    EXPECT_EQ(ServiceAccount::Stored::decode(*fixture.storage->record),
        (ServiceAccount::Stored { accountProfile(), secondToken }))
        << "the failed write left the applied record";
}

TEST(ServiceAccountTests, AnOvertakenBackgroundWriteReportsNothing)
{
    AccountFixture fixture;
    fixture.connect();
    fixture.storage->hold();
    fixture.account->clearToken("quor-device", firstToken);
    ASSERT_TRUE(waitUntil([&] { return fixture.storage->waiting() == 1; }));
    auto applying = fixture.account->apply(ServiceProvisioning::make(accountProfile(), secondToken));
    // By now apply has made its opening callbacks, willChange and change:updating. Clearing here
    // leaves only what follows the release.
    fixture.calls.clear();
    fixture.storage->release();
    ASSERT_TRUE(waitUntil([&] { return fixture.storage->waiting() == 1; }));
    EXPECT_TRUE(fixture.calls.empty()) << "the first write's revision has moved on";
    fixture.storage->release();
    runTask(std::move(applying));
    // The overtaken write adds nothing of its own, so the apply's final report stands alone.
    EXPECT_EQ(fixture.calls, std::vector<std::string> { "change:connected" });
}

TEST(ServiceAccountTests, DisconnectForgetsTheRecordEvenWhenTheKeychainKeepsIt)
{
    AccountFixture fixture;
    fixture.connect();
    runTask(fixture.account->disconnect());
    EXPECT_EQ(fixture.account->state(), AccountState::disconnected);
    EXPECT_FALSE(fixture.storage->record);
    // Disconnecting counts as a credential change too, taking the revision from 1 to 2.
    EXPECT_EQ(fixture.account->credentialRevision(), 2u);
    EXPECT_EQ(
        fixture.calls, (std::vector<std::string> { "willChange", "change:updating", "change:disconnected" }));

    AccountFixture failing;
    failing.connect();
    // Here turn 2 is the removal of the record.
    failing.storage->failingTurns = { 2 };
    EXPECT_EQ(accountFailure(failing.account->disconnect()), ServiceAccountError::storageUnavailable);
    // Unlike a failed apply, a failed disconnect does not return to the earlier credential: the
    // account forgets it in memory and reports the error.
    EXPECT_EQ(failing.account->state(), AccountState::disconnected);
    EXPECT_TRUE(failing.account->storageFailed());
    EXPECT_FALSE(failing.account->profile());
    auto relaunched = ServiceAccount::create(failing.storage);
    runTask(relaunched->restore());
    EXPECT_EQ(relaunched->state(), AccountState::connected)
        << "the next launch restores the item that stayed";
}

TEST(ServiceAccountTests, PresenceAndRelayConfigurationsComeFromTheStoredProfile)
{
    AccountFixture fixture;
    runTask(fixture.account->restore());
    // Without a profile and token there is nothing to configure, and each accessor answers with an
    // empty value instead of failing.
    EXPECT_FALSE(fixture.account->presenceConfiguration());
    EXPECT_FALSE(fixture.account->configuration("quor-relay"));
    EXPECT_FALSE(fixture.account->remoteVoice());
    fixture.connect();

    auto presence = fixture.account->presenceConfiguration();
    ASSERT_TRUE(presence);
    // The address is the profile's origin with https turned into wss, followed by the path prefix
    // and the protocol path.
    EXPECT_EQ(presence->url, QUrl("wss://play.example.org/quor/v2/presence"));
    EXPECT_EQ(presence->playerID, "player-1");
    EXPECT_EQ(presence->token, firstToken);
    EXPECT_EQ(presence->credentialRevision, 1u);
    EXPECT_EQ(presence->tls, prylnetwork::SpeechTLSPolicy::systemTrust());

    auto relay = fixture.account->configuration("quor-relay");
    ASSERT_TRUE(relay && relay->relay());
    EXPECT_EQ(relay->relay()->url(), QUrl("https://play.example.org/quor/v1/audio/speech"));
    // The relay configuration does not carry the token but names the credential, and token()
    // answers to exactly this name.
    EXPECT_EQ(relay->relay()->credentialID(), "quor-device");
    EXPECT_FALSE(relay->direct());
    EXPECT_FALSE(fixture.account->configuration("quor-device"));
    EXPECT_EQ(fixture.account->remoteVoice(),
        (RemoteSpeechVoice { "quor-relay", "af_heart", "kokoro", 2.0, true }));

    // A report about another configuration is ignored and makes no callback.
    fixture.account->relayAvailabilityChanged("other", true);
    EXPECT_TRUE(fixture.calls.empty());
    EXPECT_EQ(fixture.account->relayAvailable(), std::nullopt);
    fixture.account->relayAvailabilityChanged("quor-relay", false);
    fixture.account->relayAvailabilityChanged("quor-relay", false);
    EXPECT_EQ(fixture.account->relayAvailable(), false);
    EXPECT_EQ(fixture.calls.size(), 2u);

    // A rejection counts only if the revision and the player both match the current credential.
    // Revision 0 is out of date and player-2 is someone else, so the account stays connected.
    fixture.account->rejectPresenceCredential(0, "player-1");
    fixture.account->rejectPresenceCredential(1, "player-2");
    EXPECT_EQ(fixture.account->state(), AccountState::connected);
    fixture.account->rejectPresenceCredential(1, "player-1");
    EXPECT_EQ(fixture.account->state(), AccountState::needsCredential);
    // The relay's availability was learned with the lost credential, so it becomes unknown again,
    // and later reports are ignored while there is no token.
    EXPECT_EQ(fixture.account->relayAvailable(), std::nullopt);
    EXPECT_FALSE(fixture.account->presenceConfiguration());
    fixture.account->relayAvailabilityChanged("quor-relay", true);
    EXPECT_EQ(fixture.account->relayAvailable(), std::nullopt);
    EXPECT_EQ(fixture.account->profile(), accountProfile());
    // Waits for the background write, which has to remove the token from the stored record as
    // well.
    ASSERT_TRUE(waitUntil([&] { return !ServiceAccount::Stored::decode(*fixture.storage->record)->token; }));
}

TEST(ServiceAccountTests, PresenceConfigurationRefusesWhatTheProtocolCannotUse)
{
    auto origin = QUrl("https://play.example.org");
    auto tls = prylnetwork::SpeechTLSPolicy::systemTrust();
    EXPECT_EQ(PresenceConfiguration::make(origin, tls, "p.1", firstToken, 3, "").url,
        QUrl("wss://play.example.org/v2/presence"));
    // A port is kept, and the slash at the end of the origin does not double the one that starts
    // the prefix.
    EXPECT_EQ(
        PresenceConfiguration::make(QUrl("https://play.example.org:8443/"), tls, "p", firstToken, 3, "/a")
            .url,
        QUrl("wss://play.example.org:8443/a/v2/presence"));
    // Each row breaks one rule: the origin must be https without user, query, fragment or path,
    // and the player must be non-empty without spaces. The accepted "p.1" above shows that a dot
    // is allowed.
    const std::pair<QUrl, std::string> refused[] = {
        { QUrl("http://play.example.org"), "p" },
        { QUrl("https://user@play.example.org"), "p" },
        { QUrl("https://play.example.org/?q=1"), "p" },
        { QUrl("https://play.example.org/#f"), "p" },
        { QUrl("https://play.example.org/path"), "p" },
        { origin, "bad id" },
        { origin, "" },
    };
    for (const auto& [url, player] : refused)
        EXPECT_THROW(
            PresenceConfiguration::make(url, tls, player, firstToken, 1, ""), PresenceConfigurationError)
            << url.toString().toStdString() << " " << player;
    // The origin and player are valid here, so the 15-character token is the reason for the
    // refusal, as it is when a record is restored.
    EXPECT_THROW(
        PresenceConfiguration::make(origin, tls, "p", "abcdefghijklmno", 1, ""), PresenceConfigurationError);
}

} // namespace
} // namespace prylservices
