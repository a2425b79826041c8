#pragma once

#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The link battle service of the fake, "/v3/battle". A signed-in account acts through one of its own
// characters: it challenges another character of the same region, the other accepts (or declines, or the
// challenger cancels), and while the match runs both relay their key words through it and report (frame,
// hash) checkpoints; checkpoints that disagree end the match as aborted. The match is settled finished when
// both sides report the same result, frame and hash, aborted when they differ, and with the one result it has
// when the other side stayed silent for `peerTimeout`. A step that changes a match answers the same to a
// retry of its operation id. Main thread only.
namespace fakeservice {

class FakeBattleService {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };
    // What "setup" hands out for a match between two characters, the sender first.
    struct Setup {
        std::string rom;
        std::vector<std::uint8_t> packet;
        std::int64_t inputDelay = 0;
        std::int64_t reportEvery = 0;
    };
    using SetupMaker = std::function<Setup(
        const FakeServiceState::Character& sender, const FakeServiceState::Character& recipient)>;

    // A finished match: its two characters, the sender first, and its result ("0", "1" or "draw").
    struct Settled {
        std::array<std::string, 2> players;
        std::string result;
    };
    static constexpr std::int64_t offerSeconds = 120;
    static constexpr std::int64_t peerTimeout = 60;

    explicit FakeBattleService(const FakeServiceState& state);

    // The battle packet, cartridge and timing of every match set up from now on.
    void setSetupMaker(SetupMaker maker) { setupMaker_ = std::move(maker); }
    // A faulty link, for tests of games that drift apart: the `match`-th match made from now on (counting
    // from 1) relays its challenger's key word `word` to the recipient with A flipped; the challenger's own
    // stream stays as sent.
    void setRelayFault(std::size_t match, std::size_t word)
    {
        relayFault_ = { order_.size() + match - 1, word };
    }
    // The service's clock in seconds; the system clock unless a test sets one.
    void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

    // The answer to `body` from the holder of `caller`'s login session (none without a live one).
    Answer handle(const std::string& body, const FakeServiceState::Session* caller);

    // The finished matches, oldest first.
    std::vector<Settled> settled() const;
    // A match between two characters that finished with `result`, as if both had played and reported it.
    void recordFinished(const std::string& sender, const std::string& recipient, const std::string& result);
    nlohmann::json state() const;
    void restore(const nlohmann::json& state);

    // The default setup: the sender's region's cartridge, both user names as display names, one party member
    // each, an input delay of 4 frames and a checkpoint every 120.
    static Setup defaultSetup(
        const FakeServiceState::Character& sender, const FakeServiceState::Character& recipient);
    // The setup the service hands out: the default one, with each player's party as the save the ledger
    // admitted last for that character holds it (a character without one keeps a blank party).
    Setup partySetup(
        const FakeServiceState::Character& sender, const FakeServiceState::Character& recipient) const;

private:
    using Json = nlohmann::json;
    struct Final {
        std::int64_t frame = 0;
        std::string hash;
        std::string result;
        bool operator==(const Final&) const = default;
    };
    struct Match {
        std::string id;
        std::string state;
        std::array<std::string, 2> players;
        std::array<std::string, 2> names;
        std::optional<std::string> result;
        std::int64_t expires = 0;
        std::optional<Setup> setup;
        std::array<std::vector<std::int64_t>, 2> keys;
        // By frame, the hash each side reported there.
        std::array<std::map<std::int64_t, std::string>, 2> reports;
        std::array<std::optional<Final>, 2> finals;
        std::array<std::int64_t, 2> lastSeen {};

        bool active() const { return state == "offered" || state == "running"; }
    };

    Json dispatch(const Json& body, const std::string& account);
    Json reply(const Json& body, const std::string& profile, const Match* match) const;
    Json matchJson(const Match& match, const std::string& profile) const;
    Json challenge(const Json& body, const std::string& profile);
    Json control(const Json& body, const std::string& profile, const std::string& action);
    Json setup(const Json& body, const std::string& profile);
    Json history(const Json& body, const std::string& profile);
    Json exchange(const Json& body, const std::string& profile);
    Json report(const Json& body, const std::string& profile);
    Json finish(const Json& body, const std::string& profile);
    // The caller's match named in the body, brought up to date with the clock; refused when it is not theirs.
    Match& named(const Json& body, const std::string& profile);
    Match& running(const Json& body, const std::string& profile);
    // Offers past their expiry expire; a running match whose one side went silent is settled.
    void age(Match& match);
    void settle(Match& match);
    // The caller's newest match, an active one first.
    const Match* newest(const std::string& profile);
    // The service's answer to a state-changing request, kept by its operation id.
    template <typename Change> Json once(const Json& body, Change change);
    std::int64_t now() const { return clock_(); }

    const FakeServiceState& state_;
    SetupMaker setupMaker_
        = [this](const auto& sender, const auto& recipient) { return partySetup(sender, recipient); };
    // The position in `order_` of the match whose relay is faulty, and the word it alters.
    std::optional<std::pair<std::size_t, std::size_t>> relayFault_;
    std::function<std::int64_t()> clock_;
    std::map<std::string, Match> matches_;
    // Match ids, oldest first.
    std::vector<std::string> order_;
    // By operation id: the request and its answer.
    std::map<std::string, std::pair<Json, Json>> operations_;
};

} // namespace fakeservice
