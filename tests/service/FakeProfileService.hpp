#pragma once

#include "PrylNetwork/tests/TestCertificate.hpp"
#include "PrylNetwork/tests/TestHttpsServer.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/ServiceNuzlockeRecords.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "tests/service/FakeAdminService.hpp"
#include "tests/service/FakeBattleService.hpp"
#include "tests/service/FakeDeviceServices.hpp"
#include "tests/service/FakeDirectTrade.hpp"
#include "tests/service/FakeFerry.hpp"
#include "tests/service/FakeKeptImages.hpp"
#include "tests/service/FakeLedger.hpp"
#include "tests/service/FakePresenceService.hpp"
#include "tests/service/FakeRegionFerry.hpp"
#include "tests/service/FakeRegionalManifest.hpp"
#include "tests/service/FakeReply.hpp"
#include "tests/service/FakeSaveStatistics.hpp"
#include "tests/service/FakeServiceState.hpp"
#include "tests/service/FakeServiceStore.hpp"
#include "tests/service/FakeSocialExchange.hpp"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// An in-process stand-in for the account and profile service on 127.0.0.1, over TLS with a certificate
// made at start or kept with its state. It speaks the service's paths, headers, bodies and refusal codes,
// holds real state (accounts, login sessions, characters, friends, messages), so clients can be driven end
// to end, and applies the service's rules to what it accepts. Main thread only.
namespace fakeservice {

class FakeProfileService {
public:
    static constexpr const char* pathPrefix = "/quor";
    // A sign-in lasts as long as a desktop app's "stay signed in" one; a join, as long as its sign-in.
    static constexpr std::int64_t defaultSessionLifetime = 30 * 24 * 3600;

    // Holds its state in memory only, serving with a certificate made now on any free port.
    FakeProfileService();
    // Loads its state from `store` and saves it there after every change; serves with `certificate` on
    // the port it used last when that is free (stored sign-ins name it), else on any free port. Throws
    // std::runtime_error when the store cannot be read or holds a damaged state, saying which record.
    // A request's change that the store cannot save is undone and answered 503 ("unavailable"), or 400
    // ("bad_request") when the store refused it as too deeply nested to be read back; a request that meets
    // data it cannot use is undone and answered 500 ("internal_error"); either way the service serves on.
    FakeProfileService(std::unique_ptr<FakeServiceStore> store, networktest::TestCertificate certificate);

    std::uint16_t port() const { return server_->port(); }
    // A server profile that pins this service's key.
    prylservices::ServiceProfile serverProfile(const std::string& playerID = "account") const;

    // A character that now lives in another region: every request naming it is refused as moved.
    void moveCharacter(const std::string& profile, const std::string& region);
    // Characters shown as online in the community snapshot besides those in the presence rooms.
    void setOnline(const std::string& profile, bool online);
    // The next account, operator or device request with this action is carried out, but its connection
    // drops instead of the reply.
    void dropNextReply(const std::string& action) { droppedAction_ = action; }
    // The next request to the save service with this action is not carried out: its connection drops as it
    // arrives, as one cut while it was sent.
    void dropNextRequest(const std::string& action) { droppedRequest_ = action; }
    // The roads whose replies a test may hold.
    enum class HeldRoad { socialExchange, tradeLedger };
    // The first request of `road` with this action from the character named `username` is carried out and
    // saved, but its reply is held (FakeReply::held); `held` is told so then.
    void holdReply(HeldRoad road, std::string action, std::string username, std::function<void()> held);
    // Ends every login session at once, as when the service rotates its keys.
    void revokeSessions();
    // Ends every join's credential now, as its lifetime running out would: each is refused from then on, and
    // the character is joined again under its sign-in.
    void endJoinCredentials();
    // A character from before accounts, authorised on a device by the bearer `token` and played in
    // `regions`; claiming it with that token into one of them makes it the caller's. Returns its id.
    std::string addLegacyCharacter(
        const std::string& token, const std::string& username, std::vector<std::string> regions);
    // The device credential of the character `profile`, as the service gave one to a device before
    // characters were joined one at a time: its bearer token, which every endpoint that takes a join's
    // credential takes as the character's. It outlives any sign-in, and is kept with the state.
    std::string authoriseDevice(const std::string& profile);
    // A Kanto character of `account` made directly, as its owner would have created it; returns its id.
    std::string addCharacter(const std::string& account, const std::string& username);
    // The character is on a ferry journey `transfer` (32 lowercase hexadecimal digits) to `destination`.
    void setTravelling(
        const std::string& profile, const std::string& transfer, const std::string& destination);
    // "off", "recovery" or "enabled".
    void setFerryMode(const std::string& mode) { ferryMode_ = mode; }
    // Every character created from now on in another region than `region` already has, in the save
    // custody, `image` (131,072 bytes) as its save of that region's cartridge, as after an earlier visit.
    void setVisited(prylservices::ServiceGameRegion region, const QByteArray& image)
    {
        visited_ = { region, image };
    }
    // How long sign-ins made from now on last, and the longest a join's credential lasts (none: as long as
    // the sign-in it was asked under), in seconds: short ones let tests see a credential lapse.
    void setLifetimes(std::int64_t session, std::optional<std::int64_t> join)
    {
        sessionLifetime_ = session;
        joinLifetime_ = join;
    }
    // Whether accounts are offered recovery by e-mail, and so must verify an address before joining, as
    // the service asks (the default). A service that sends no mail offers neither.
    void offerEmailRecovery(bool offered) { emailRecovery_ = offered; }
    // Whether the service has opened the replacement regions (the default); one that has not names no region
    // catalogue, and the app offers the classic regions for new characters.
    void openReplacementRegions(bool opened) { replacementRegions_ = opened; }
    // The trade-evolution policy the service applies; none: it applies none.
    void setTradeEvolutionPolicy(std::optional<std::string> policy)
    {
        tradeEvolutionPolicy_ = std::move(policy);
    }
    // The nuzlocke run of the character ended; with `recoveryPending` its final save still waits.
    void endRun(const std::string& profile, bool recoveryPending);
    // The ended run's final save arrived: nothing waits any more.
    void settleRecovery(const std::string& profile);
    // Every request naming the character is refused as reset for a rules update.
    void resetCharacter(const std::string& profile);
    // The account of `login`, now or once it signs up, is an operator (FakeAdminService::grantOperatorLogin);
    // kept with the state.
    void grantOperatorLogin(const std::string& login);

    // The release manifest served at "/downloads/ios-latest.json" (not found until one is set).
    void setReleaseManifest(const nlohmann::json& manifest) { releaseManifest_ = manifest.dump(); }

    // The trade ledger at "/v3/trade", answering the device credentials that "join" hands out. What a test
    // changes through it, or through the parts below, directly is stored with the next request.
    FakeLedger& ledger() { return ledger_; }
    // The region ferry at "/v2/region-ferry", answering login sessions.
    FakeRegionFerry& regionFerry();
    // The durable ferry at "/v2/ferry", answering login sessions.
    FakeFerry& ferry();
    // The operator service at "/v3/admin", answering login sessions.
    FakeAdminService& admin();
    // The link battle service at "/v3/battle", answering login sessions.
    FakeBattleService& battle();

    const std::vector<networktest::RecordedRequest>& requests() const { return server_->requests(); }
    // Whether requests() keeps each request; the local service keeps none, as it runs for months.
    void recordRequests(bool record) { server_->recordRequests(record); }
    // The device credentials joins hand out, and the endpoints that take them.
    FakeDeviceServices& devices();
    // The presence rooms at "/v2/presence" on this service's port, answering the tokens of live joins.
    FakePresenceService& presence() { return presence_; }

private:
    using Account = FakeServiceState::Account;
    using Character = FakeServiceState::Character;
    using Session = FakeServiceState::Session;
    using Message = FakeServiceState::Message;
    struct LegacyCharacter {
        std::string username;
        std::vector<std::string> regions;
        std::optional<std::string> claimedAs;
    };
    using Json = nlohmann::json;

    // A part of the fake with state of its own, kept by the store as the JSON document so named.
    struct Part {
        QString document;
        std::function<nlohmann::json()> state;
        std::function<void(const nlohmann::json&)> restore;
    };

    void handle(const QHttpServerRequest& request, QTcpSocket& socket);
    // The reply to the request once its change is saved, or undone (see the constructor).
    FakeReply kept(const QHttpServerRequest& request);
    // The reply of the road the request takes, its change made in memory only.
    FakeReply answer(const QHttpServerRequest& request);
    // The ledger's road, also taken by the social exchange and the direct trades.
    template <typename Service> FakeReply answerLedger(const QHttpServerRequest& request, Service& service);
    // The reply of `road`, held when it answers the request holdReply names.
    FakeReply holding(HeldRoad road, const QHttpServerRequest& request, FakeReply reply);
    // The road of the ferry and the region ferry: a login session's bearer token and no region header.
    // `answering` takes the body and the bearer token and gives the service's answer.
    template <typename Answering>
    FakeReply answerLoginSessionRoad(const QHttpServerRequest& request, Answering answering);
    // The login session a live bearer token names.
    const Session* liveSession(const std::optional<std::string>& bearer) const;
    Json dispatch(const std::string& path, const Json& body, const std::optional<std::string>& bearer);
    Json account(const std::string& action, const Json& body, const Session* caller);
    Json friendsAction(const std::string& action, const Json& body, const Account& caller);
    Json messagesAction(const std::string& action, const Json& body, const Account& caller);

    void letGoOfLapsedCredentials();
    Json authenticated(const Account& account);
    Json capabilities(const char* state) const;
    Json profileJson(const Character& character) const;
    // Whether the character's run ended, as a test ruled or its rules say, and whether it still waits for
    // its final save.
    bool runEnded(const Character& character) const;
    bool recoveryPending(const Character& character) const;
    // The statistics of the newest save the service holds of the character's game; none without one it reads.
    std::optional<FakeSaveStatistics> savedStatistics(const Character& character) const;
    static std::optional<std::string> pokedexScope(const prylservices::ServiceGameRegion& region);
    Json friendsSnapshot(const Character& character) const;
    Json messagesSnapshot(const Character& character, const Character& other) const;
    Json community() const;
    // The nuzlocke characters' runs by their cards; 400 "bad_request" for a page no client asks for.
    Json nuzlockeLeaderboard(const Json& body) const;
    // A run's card as the service knows the run: the badges of the newest save it holds of the run's game,
    // its rules' dead, whether it ended, and what ended it.
    prylservices::ServiceNuzlockeRunCard runCard(const Character& character) const;
    // Marked online by the test, or in the presence rooms.
    bool isOnline(const std::string& id) const;
    Json claimLegacy(const Json& body, const Account& caller);
    // Keeps a new character, with the save of the earlier visit it was given (see setVisited).
    void created(const Character& character);
    // A deleted character's credentials end at once, its connections to the rooms are closed, and the save
    // custody's campaigns and operations of it and the ledger's save of it go with it: nothing reaches it
    // any more. Its user name stays reserved for its account.
    void forget(const Character& character);
    // The trade ledger takes the custody's save of the cartridge of the region the player plays in.
    void admitForTrades(const std::string& player);

    Character& ownCharacter(const Account& caller, const Json& body, const char* key = "profile");
    Character& characterByID(const std::string& id);
    const Session* authorise(const std::optional<std::string>& bearer);
    static std::string text(const Json& body, const char* key);
    static std::int64_t now();
    std::vector<Part> parts();
    // The part of `document` may change: its state is stored with the next save. Only such parts are asked
    // for their state, so a request that reaches none costs nothing of theirs.
    void touch(const QString& document) { touched_.insert(document); }
    // Saves what changed since the last save, then tells what waited for it; when that fails, undoes it
    // and throws std::runtime_error.
    void persist();
    // Puts back what was last saved, and drops what waited to be told of it. Without a store nothing is
    // saved, so nothing is put back.
    void undo();

    networktest::TestCertificate certificate_;
    std::unique_ptr<networktest::TestHttpsServer> server_;
    std::unique_ptr<FakeServiceStore> store_;
    FakeServiceState state_;
    // The documents of the parts touched since the last save.
    std::set<QString> touched_;
    // The parts' states as they were made, for a part the store holds no document of yet.
    std::map<QString, Json> initialParts_;
    // What others are told of a change once it is stored (an announcement to the players), in order.
    std::vector<std::function<void()>> onceStored_;
    FakeLedger ledger_ { state_.ledger };
    FakeSocialExchange socialExchange_ { state_, ledger_ };
    FakeDirectTrade directTrade_ { state_.ledger };
    FakeRegionFerry regionFerry_ { state_ };
    FakeFerry ferry_ { state_ };
    FakeAdminService admin_ { state_ };
    FakeBattleService battle_ { state_ };
    std::set<std::string> online_;
    // By character, the statistics of its newest save as read from its image, and that save's digest: the
    // community and the leaderboard read each image once, not at every request.
    mutable std::map<std::string, std::pair<std::string, std::optional<FakeSaveStatistics>>> statistics_;
    std::optional<std::string> droppedAction_;
    std::optional<std::string> droppedRequest_;
    struct HeldReply {
        HeldRoad road;
        std::string action;
        std::string username;
        std::function<void()> told;
    };
    std::optional<HeldReply> heldReply_;
    std::map<std::string, LegacyCharacter> legacy_;
    std::string ferryMode_ = "off";
    // The region and image of setVisited.
    std::optional<std::pair<prylservices::ServiceGameRegion, QByteArray>> visited_;
    bool emailRecovery_ = true;
    std::int64_t sessionLifetime_ = defaultSessionLifetime;
    std::optional<std::int64_t> joinLifetime_;
    bool replacementRegions_ = true;
    std::optional<std::string> tradeEvolutionPolicy_ = "gen3-trade-evolution-v1";
    std::optional<std::string> releaseManifest_;
    FakeDeviceServices devices_ { state_.devices, state_.custody, state_.ledger, state_.nuzlockeRuns };
    FakeKeptImages keptImages_ { state_.ledger };
    FakeRegionalManifest regionalManifest_ { devices_.credentials, devices_.saves, ferry_ };
    FakePresenceService presence_;
};

} // namespace fakeservice
