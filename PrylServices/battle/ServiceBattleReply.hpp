#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records "/v3/battle" answers with. A record that ServiceBattleWire::decode returns answered the step
// that was sent and keeps every bound.
namespace prylservices {

struct ServiceBattleMatch {
    std::string id;
    // "offered", "running", "finished", "aborted", "declined" or "expired".
    std::string state;
    std::string sender;
    std::string recipient;
    // The two players' display names, the sender's first.
    std::vector<std::string> names;
    // The caller's slot: 0 for the sender, 1 for the recipient.
    std::int64_t slot = 0;
    std::optional<std::string> result;
    // The service's expiry stamp, carried as given.
    std::int64_t expires = 0;
    // Frames reached, one per slot.
    std::optional<std::vector<std::int64_t>> frames;

    // Offered or running: the match still holds its players.
    bool active() const { return state == "offered" || state == "running"; }

    bool operator==(const ServiceBattleMatch&) const = default;
};

// The opponent's key words from `from`, and how many of them the service holds.
struct ServiceBattlePeer {
    std::int64_t from = 0;
    std::vector<std::int64_t> keys;
    std::int64_t total = 0;
    bool operator==(const ServiceBattlePeer&) const = default;
};

struct ServiceBattleReply {
    std::int64_t v = 2;
    std::string nonce;
    std::string profile;
    std::string action;
    std::optional<ServiceBattleMatch> match;
    // The battle packet in base64 (setup).
    std::optional<std::string> packet;
    std::optional<std::string> rom;
    std::optional<std::int64_t> input_delay;
    std::optional<std::int64_t> report_every;
    // How many of the caller's own key words the service holds (exchange).
    std::optional<std::int64_t> mine;
    std::optional<ServiceBattlePeer> peer;
    // Echoes of a history request, the key words asked for and how many the service holds.
    std::optional<std::int64_t> of;
    std::optional<std::int64_t> from;
    std::optional<std::vector<std::int64_t>> keys;
    std::optional<std::int64_t> total;

    // The packet's bytes; none when it is absent or not strict base64.
    std::optional<std::vector<std::uint8_t>> packetBytes() const;

    bool operator==(const ServiceBattleReply&) const = default;
};

} // namespace prylservices
