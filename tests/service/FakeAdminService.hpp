#pragma once

#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// The operator service of the fake, "/v3/admin". A signed-in account acts through one of its own characters.
// Every player may ask for their status and poll and claim the encounter gifts addressed to them; the rest
// (roster, audit log, moderation, announcements, gifts for others, private-edit grants) is for operators
// only, and others are refused with "admin_required". A request that changes state answers the same to a
// retry of its operation id, and refuses another request under that id. Main thread only.
namespace fakeservice {

class FakeAdminService {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    explicit FakeAdminService(const FakeServiceState& state)
        : state_(state)
    {
    }

    // The account holds operator rights from now on.
    void grantOperator(const std::string& account) { operators_.insert(account); }
    // The account that signs in as `login`, now or once it is made, holds operator rights: the local
    // service's way to an operator, as no account exists before its owner signs up.
    void grantOperatorLogin(const std::string& login) { operatorLogins_.insert(login); }

    // Told each new announcement (not its retries): its operation, text and the countdown's end, if any.
    using Announcer = std::function<void(
        const std::string& operation, const std::string& text, std::optional<std::int64_t> shutdownAt)>;
    void onAnnouncement(Announcer announcer) { announcer_ = std::move(announcer); }

    // The answer to `body` from the holder of `caller`'s login session (none without a live one).
    Answer handle(const std::string& body, const FakeServiceState::Session* caller);

    nlohmann::json state() const;
    void restore(const nlohmann::json& state);

private:
    using Json = nlohmann::json;
    // Restriction ("ban" or "mute"), target kind ("account" or "profile"), target id.
    using Restriction = std::tuple<std::string, std::string, std::string>;
    struct Gift {
        std::string target;
        std::uint32_t personalityEntropy = 0;
        std::int64_t expiresAt = 0;
        // The operation of the grant that claimed it.
        std::optional<std::string> claimedBy;
    };

    Json dispatch(const Json& body, const std::string& account);
    Json status(const Json& body, const std::string& account) const;
    Json roster(const Json& body) const;
    Json audit(const Json& body) const;
    Json moderate(const Json& body, const std::string& account);
    Json announce(const Json& body, const std::string& account);
    Json giftCreate(const Json& body, const std::string& account);
    Json giftPoll(const Json& body) const;
    Json native(const Json& body, const std::string& account, const std::string& action);
    // The service's answer to a state-changing request, kept by its operation id.
    template <typename Change> Json once(const Json& body, Change change);
    std::int64_t record(const std::string& account, const Json& body, const std::string& action,
        const std::string& targetKind, const std::string& targetID, bool previous, bool active);
    bool restricted(const std::string& restriction, const FakeServiceState::Character& character) const;
    bool isOperator(const std::string& account) const;

    const FakeServiceState& state_;
    std::set<std::string> operators_;
    std::set<std::string> operatorLogins_;
    std::set<Restriction> restrictions_;
    // Oldest first; an entry's id is its position plus one.
    std::vector<Json> events_;
    // By operation id: the request and its answer.
    std::map<std::string, std::pair<Json, Json>> operations_;
    // By operation id: the private-edit request granted under it, without its action.
    std::map<std::string, Json> grants_;
    // By gift id.
    std::map<std::string, Gift> gifts_;
    std::optional<std::int64_t> shutdownAt_;
    Announcer announcer_;
};

} // namespace fakeservice
