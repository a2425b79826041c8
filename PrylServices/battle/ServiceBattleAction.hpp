#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylservices {

// One link battle step sent to "/v3/battle". Each step carries the fields its action needs (the
// battle controller fills them in); the rest stay absent and are not written.
struct ServiceBattleAction {
    // Version 2 and a fresh nonce, so that each reply can be matched to the one step it answers.
    ServiceBattleAction(std::string action, std::string profile);

    std::int64_t v = 2;
    std::string action;
    std::string profile;
    std::string nonce;
    std::optional<std::string> peer;
    std::optional<std::string> operation;
    std::optional<std::string> match;
    std::optional<std::int64_t> from;
    std::optional<std::vector<std::int64_t>> keys;
    std::optional<std::int64_t> want;
    std::optional<std::int64_t> of;
    std::optional<std::int64_t> frame;
    // The 64-bit battle state hash as 16 lower-case hexadecimal digits.
    std::optional<std::string> hash;
    // "draw", or the winning slot ("0" or "1").
    std::optional<std::string> result;

    // Every battle step needs a signed-in login session.
    bool requiresAccount() const { return true; }

    // The compact JSON body, keys sorted, slashes as they are, absent fields left out.
    std::vector<std::uint8_t> encoded() const;

    bool operator==(const ServiceBattleAction&) const = default;
};

} // namespace prylservices
