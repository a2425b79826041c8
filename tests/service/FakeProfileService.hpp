#pragma once

#include "PrylNetwork/tests/TestCertificate.hpp"
#include "PrylNetwork/tests/TestHttpsServer.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// An in-process stand-in for the account and profile service on 127.0.0.1, over TLS with a certificate
// made at start. It speaks the service's paths, headers, bodies and refusal codes and holds real state
// (accounts, login sessions, characters, friends, messages), so clients can be driven end to end. It
// never does a client's checks for it. Main thread only.
namespace fakeservice {

class FakeProfileService {
public:
    static constexpr const char* pathPrefix = "/quor";
    static constexpr std::int64_t sessionLifetime = 3600;

    FakeProfileService();

    // A server profile that pins this service's key.
    prylservices::ServiceProfile serverProfile(const std::string& playerID = "account") const;

    // A character that now lives in another region: every request naming it is refused as moved.
    void moveCharacter(const std::string& profile, const std::string& region);
    // Characters shown as online in the community snapshot.
    void setOnline(const std::string& profile, bool online);
    // Ends every login session at once, as when the service rotates its keys.
    void revokeSessions();
    // A character from before accounts, authorised on a device by the bearer `token` and played in
    // `regions`; claiming it with that token into one of them makes it the caller's. Returns its id.
    std::string addLegacyCharacter(
        const std::string& token, const std::string& username, std::vector<std::string> regions);
    // The character is on a ferry journey `transfer` (32 lowercase hexadecimal digits) to `destination`.
    void setTravelling(
        const std::string& profile, const std::string& transfer, const std::string& destination);
    // "off", "recovery" or "enabled".
    void setFerryMode(const std::string& mode) { ferryMode_ = mode; }
    // The nuzlocke run of the character ended; with `recoveryPending` its final save still waits.
    void endRun(const std::string& profile, bool recoveryPending);
    // The ended run's final save arrived: nothing waits any more.
    void settleRecovery(const std::string& profile);
    // Every request naming the character is refused as reset for a rules update.
    void resetCharacter(const std::string& profile);

    // The release manifest served at "/downloads/ios-latest.json" (not found until one is set).
    void setReleaseManifest(const nlohmann::json& manifest) { releaseManifest_ = manifest.dump(); }

    const std::vector<networktest::RecordedRequest>& requests() const { return server_->requests(); }

private:
    struct Account {
        std::string id;
        std::string login;
        std::string password;
        std::optional<std::string> email;
        bool policiesAccepted = false;
    };
    struct Character {
        std::string id;
        std::string owner;
        std::string username;
        std::string region;
        bool nuzlocke = false;
        std::optional<std::string> movedTo;
        bool reset = false;
        std::optional<std::pair<std::string, std::string>> travel = std::nullopt;
        bool runEnded = false;
        bool recoveryPending = false;
    };
    struct LegacyCharacter {
        std::string username;
        std::vector<std::string> regions;
        std::optional<std::string> claimedAs;
    };
    struct Session {
        std::string account;
        std::int64_t expiresAt;
    };
    struct Message {
        std::string id;
        std::string player;
        std::string text;
        std::int64_t sentAt;
        std::optional<std::string> nonce;
    };
    using Json = nlohmann::json;

    void handle(const QHttpServerRequest& request, QTcpSocket& socket);
    Json dispatch(const std::string& path, const Json& body, const std::optional<std::string>& bearer);
    Json account(const std::string& action, const Json& body, const Session* caller);
    Json friendsAction(const std::string& action, const Json& body, const Account& caller);
    Json messagesAction(const std::string& action, const Json& body, const Account& caller);

    Json authenticated(const Account& account);
    Json capabilities(const char* state) const;
    Json profileJson(const Character& character) const;
    Json friendsSnapshot(const Character& character) const;
    Json messagesSnapshot(const Character& character, const Character& other) const;
    Json community() const;
    Json claimLegacy(const Json& body, const Account& caller);

    Character& ownCharacter(const Account& caller, const Json& body, const char* key = "profile");
    Character& characterByID(const std::string& id);
    const Session* authorise(const std::optional<std::string>& bearer);
    static std::string text(const Json& body, const char* key);
    static std::string randomHex(int bytes);
    static std::int64_t now();

    networktest::TestCertificate certificate_;
    std::unique_ptr<networktest::TestHttpsServer> server_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, Session> sessions_;
    std::map<std::string, Character> characters_;
    std::set<std::pair<std::string, std::string>> friendRequests_;
    std::set<std::pair<std::string, std::string>> friendships_;
    std::map<std::pair<std::string, std::string>, std::vector<Message>> messages_;
    std::set<std::string> online_;
    std::map<std::string, LegacyCharacter> legacy_;
    std::string ferryMode_ = "off";
    std::optional<std::string> releaseManifest_;
};

} // namespace fakeservice
